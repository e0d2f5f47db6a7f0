#include "dovrel/core/data/SettingsFileFormat.h"

#include "dovrel/core/data/IniText.h"
#include "shared/ini/IniSyntax.h"

#include <QFileDevice>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtDebug>

#include <atomic>
#include <memory>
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
std::atomic<bool> g_settingsExiting{false};

struct ExitGuard {
    ~ExitGuard() { g_settingsExiting.store(true); }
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

// What the last read of each file saw of its values: its next write gives
// the values the program did not change their text as it was read.
QHash<QString, std::shared_ptr<const IniSource>> g_sources;

void noteSource(const QString &path, std::shared_ptr<const IniSource> source)
{
    if (path.isEmpty()) {
        return;
    }
    const QMutexLocker lock(&g_refusedMutex);
    g_sources.insert(path, std::move(source));
}

std::shared_ptr<const IniSource> sourceOf(const QString &path)
{
    const QMutexLocker lock(&g_refusedMutex);
    return g_sources.value(path);
}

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
    if (g_settingsExiting.load()) {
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
    auto source = std::make_shared<IniSource>();
    const bool readable = !tooLarge && !readFailed(device) && readSettingsText(text, map, source.get());
    noteSource(fileNameOf(device), readable ? std::move(source) : nullptr);
    // A file with lines that cannot be read is mended, its old bytes kept,
    // when the store opens it; until then it is not written over.
    noteRead(fileNameOf(device), readable && !withoutNulTail(text).contains('\0'), readable ? map.size() : 0);
    return readable;
}

bool writeFormat(QIODevice &device, const QSettings::SettingsMap &map)
{
    if (g_settingsExiting.load()) {
        return false;
    }
    const QString path = fileNameOf(device);
    if (!path.isEmpty() && lastReadRefused(path)) {
        qWarning() << "settings: not written, its file could not be read:" << path;
        return false;
    }
    const std::shared_ptr<const IniSource> source = sourceOf(path);
    const QByteArray text = writeSettingsText(map, source.get());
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

} // namespace

UnreadableLines dropUnreadableLines(const QByteArray &text)
{
    // The one rule of the settings file's syntax, which the updater reads by too.
    UnreadableLines out;
    ini::ReadableLines lines;
    if (!ini::findUnreadableLines(text.constData(), text.constData() + text.size(), lines)) {
        out.text = withoutNulTail(text);
        return out;
    }
    std::size_t size = 0;
    for (const auto &run : lines.kept) {
        size += run.second - run.first;
    }
    out.text.reserve(int(size));
    for (const auto &run : lines.kept) {
        out.text.append(text.constData() + run.first, int(run.second - run.first));
    }
    out.dropped.reserve(int(lines.dropped.size()));
    for (const int line : lines.dropped) {
        out.dropped.append(line);
    }
    out.holdsKey = lines.holdsKey;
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

bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map, IniSource *source)
{
    if (text.size() > kSettingsFileMaxBytes) {
        return false;
    }
    const UnreadableLines readable = dropUnreadableLines(text);
    if (!readable.dropped.isEmpty() && !readable.holdsKey) {
        return false;
    }
    const QSettings::SettingsMap read = IniText::read(readable.text, IniText::GeneralGroup::Own, source);
    if (map.isEmpty()) {
        map = read;
        return true;
    }
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    return true;
}

QByteArray writeSettingsText(const QSettings::SettingsMap &map, const IniSource *source)
{
    return IniText::write(map, source);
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
