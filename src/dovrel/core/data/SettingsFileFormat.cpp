#include "dovrel/core/data/SettingsFileFormat.h"

#include "dovrel/core/data/IniText.h"

#include <QFileDevice>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtDebug>

#include <atomic>
#include <cctype>

#include <sys/stat.h>

namespace {

const char kOwnGeneralHeading[] = "[%general]";

bool isGeneralHeading(const QByteArray &line)
{
    return line.trimmed().compare(QByteArray(kOwnGeneralHeading), Qt::CaseInsensitive) == 0;
}

// Qt keeps the settings files of a process in tables that go at its exit,
// and a settings object left until then (the program's store) syncs once
// more when it goes. From the moment the guard below goes, which is before
// those tables go, the format reads and writes nothing: what was not synced
// before is lost (the program closes its store, writing what it holds, among
// its last shutdown steps, before then).
std::atomic<bool> g_exiting{false};

struct ExitGuard {
    ~ExitGuard() { g_exiting.store(true); }
};

void guardAgainstExit()
{
    {
        // Makes Qt's tables before the guard. The path lies under a device,
        // never a folder, so nothing can be there to read.
        const QSettings first(QStringLiteral("/dev/null/dvconfig.ini"), QSettings::IniFormat);
    }
    static ExitGuard guard;
}

// The files whose last read was refused: Qt then holds none of their keys,
// and a write would keep only the keys set since.
QMutex g_refusedMutex;
QSet<QString> g_refused;

QString fileNameOf(const QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file ? file->fileName() : QString();
}

bool readFailed(const QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file && file->error() != QFileDevice::NoError;
}

QHash<QString, int> g_keysRead;

void noteRead(const QString &path, bool readable, int keys)
{
    if (path.isEmpty()) {
        return;
    }
    const QMutexLocker lock(&g_refusedMutex);
    g_keysRead.insert(path, keys);
    if (readable) {
        g_refused.remove(path);
    } else {
        g_refused.insert(path);
    }
}

bool lastReadRefused(const QString &path)
{
    const QMutexLocker lock(&g_refusedMutex);
    return g_refused.contains(path);
}

QByteArray withoutNulTail(const QByteArray &text);

std::atomic<int> g_reads{0};
std::atomic<int> g_writes{0};

// The text a caller read of a file just before Qt opens it (primeSettingsRead).
struct Primed {
    QString path;
    QByteArray text;
    SettingsFileIdentity identity;
    bool set = false;
};
QMutex g_primedMutex;
Primed g_primed;

bool sameIdentity(const SettingsFileIdentity &a, const SettingsFileIdentity &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// The primed text of the file open on `device`, when the open file is the
// one that text was read from.
bool primedTextOf(const QIODevice &device, QByteArray &text)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    SettingsFileIdentity identity;
    if (!file || file->handle() < 0 || !settingsFileIdentity(file->handle(), identity)) {
        return false;
    }
    const QMutexLocker lock(&g_primedMutex);
    if (!g_primed.set || g_primed.path != file->fileName() || !sameIdentity(g_primed.identity, identity)) {
        return false;
    }
    text = g_primed.text;
    return true;
}

bool readFormat(QIODevice &device, QSettings::SettingsMap &map)
{
    if (g_exiting.load()) {
        return false;
    }
    QByteArray text;
    bool tooLarge = false;
    if (!primedTextOf(device, text)) {
        tooLarge = !device.isSequential() && device.size() > kSettingsFileMaxBytes;
        text = tooLarge ? QByteArray()
                        : device.isSequential() ? device.read(kSettingsFileMaxBytes + 1) : device.readAll();
        g_reads.fetch_add(1);
    }
    const bool readable = !tooLarge && !readFailed(device) && readSettingsText(text, map);
    // A file with lines that cannot be read is mended, its old bytes kept,
    // when the store opens it; until then it is not written over.
    noteRead(fileNameOf(device), readable && !withoutNulTail(text).contains('\0'), readable ? map.size() : 0);
    return readable;
}

bool writeFormat(QIODevice &device, const QSettings::SettingsMap &map)
{
    if (g_exiting.load()) {
        return false;
    }
    const QString path = fileNameOf(device);
    if (!path.isEmpty() && lastReadRefused(path)) {
        qWarning() << "settings: not written, its file could not be read:" << path;
        return false;
    }
    const QByteArray text = writeSettingsText(map);
    g_writes.fetch_add(1);
    if (!path.isEmpty()) {
        const QMutexLocker lock(&g_refusedMutex);
        g_keysRead.insert(path, map.size());
    }
    return device.write(text) == text.size();
}

// The text without the NUL bytes, blanks and line breaks that follow its
// last line when a NUL byte is among them (what an interrupted write leaves);
// the text itself otherwise.
QByteArray withoutNulTail(const QByteArray &text)
{
    int end = text.size();
    bool nul = false;
    for (; end > 0; --end) {
        const char c = text.at(end - 1);
        if (c != '\0' && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            break;
        }
        nul = nul || c == '\0';
    }
    return nul ? text.left(end) : text;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Whether one line (without its line end) reads as a key: "name=value" with
// a name that is not blank, all of it UTF-8 text without control bytes (a tab
// aside). Headings, comments and blank lines are no keys.
bool readsAsKey(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    if (begin == end || *begin == ';' || *begin == '#' || *begin == '[' || *begin == '=') {
        return false;
    }
    const char *equals = nullptr;
    for (const char *at = begin; at < end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return false;
        }
        if (c == '=' && !equals) {
            equals = at;
        }
    }
    if (!equals) {
        return false;
    }
    const QByteArray line = QByteArray::fromRawData(begin, int(end - begin));
    return QString::fromUtf8(line).toUtf8() == line;
}

} // namespace

UnreadableLines dropUnreadableLines(const QByteArray &text)
{
    UnreadableLines out;
    const QByteArray body = withoutNulTail(text);
    if (!body.contains('\0')) {
        out.text = body;
        return out;
    }
    out.text.reserve(body.size());
    const char *const data = body.constData();
    const int size = body.size();
    int line = 1;
    for (int start = 0; start < size;) {
        int end = start;
        bool nul = false;
        for (; end < size && !isLineEnd(data[end]); ++end) {
            nul = nul || data[end] == '\0';
        }
        int next = end;
        if (next < size) {
            next += data[next] == '\r' && next + 1 < size && data[next + 1] == '\n' ? 2 : 1;
        }
        if (nul) {
            out.dropped.append(line);
        } else {
            out.text.append(data + start, next - start);
            out.holdsKey = out.holdsKey || readsAsKey(data + start, data + end);
        }
        ++line;
        start = next;
    }
    return out;
}

QSettings::Format settingsFileFormat()
{
    static const QSettings::Format format = [] {
        guardAgainstExit();
        return QSettings::registerFormat(QStringLiteral("dat"), &readFormat, &writeFormat, Qt::CaseSensitive);
    }();
    return format;
}

bool holdsQtGeneralHeading(const QByteArray &text)
{
    // One pass over the text in place: a settings file may hold megabytes of lines.
    const char *data = text.constData();
    const int size = text.size();
    for (int start = 0; start <= size;) {
        int end = text.indexOf('\n', start);
        if (end < 0) {
            end = size;
        }
        int first = start;
        while (first < end && std::isspace(static_cast<unsigned char>(data[first]))) {
            ++first;
        }
        if (first < end && data[first] == '[') {
            const QByteArray line = QByteArray::fromRawData(data + start, end - start);
            if (isGeneralHeading(line) && line.trimmed() != kOwnGeneralHeading) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

bool isSettingsText(const QByteArray &text)
{
    if (text.size() > kSettingsFileMaxBytes) {
        return false;
    }
    if (!withoutNulTail(text).contains('\0')) {
        return true;
    }
    return dropUnreadableLines(text).holdsKey;
}

bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map)
{
    if (text.size() > kSettingsFileMaxBytes) {
        return false;
    }
    const UnreadableLines readable = dropUnreadableLines(text);
    if (!readable.dropped.isEmpty() && !readable.holdsKey) {
        return false;
    }
    const QSettings::SettingsMap read = IniText::read(readable.text, IniText::GeneralGroup::Own);
    if (map.isEmpty()) {
        map = read;
        return true;
    }
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    return true;
}

QByteArray writeSettingsText(const QSettings::SettingsMap &map)
{
    return IniText::write(map);
}

bool settingsFileIdentity(int fd, SettingsFileIdentity &identity)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    identity.device = quint64(st.st_dev);
    identity.inode = quint64(st.st_ino);
    identity.size = qint64(st.st_size);
    identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return true;
}

void primeSettingsRead(const QString &path, const QByteArray &text, const SettingsFileIdentity &identity)
{
    const QMutexLocker lock(&g_primedMutex);
    g_primed.path = path;
    g_primed.text = text;
    g_primed.identity = identity;
    g_primed.set = true;
}

QByteArray takePrimedSettingsText(const QString &path)
{
    const QMutexLocker lock(&g_primedMutex);
    if (!g_primed.set || g_primed.path != path) {
        return QByteArray();
    }
    const QByteArray text = g_primed.text;
    g_primed = Primed();
    return text;
}

void countSettingsFileRead()
{
    g_reads.fetch_add(1);
}

SettingsFileCounts settingsFileCounts()
{
    return {g_reads.load(), g_writes.load()};
}

int settingsKeysLastRead(const QString &path)
{
    const QMutexLocker lock(&g_refusedMutex);
    return g_keysRead.value(path, -1);
}
