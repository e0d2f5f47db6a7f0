#include "dovrel/core/data/SettingsFileFormat.h"

#include "dovrel/core/data/IniText.h"

#include <QFileDevice>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtDebug>

#include <atomic>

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
// before is lost, as every setter of the store syncs at once.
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

void noteRead(const QString &path, bool readable)
{
    if (path.isEmpty()) {
        return;
    }
    const QMutexLocker lock(&g_refusedMutex);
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

bool readFormat(QIODevice &device, QSettings::SettingsMap &map)
{
    if (g_exiting.load()) {
        return false;
    }
    const bool tooLarge = !device.isSequential() && device.size() > kSettingsFileMaxBytes;
    const QByteArray text =
        tooLarge ? QByteArray() : device.isSequential() ? device.read(kSettingsFileMaxBytes + 1) : device.readAll();
    const bool readable = !tooLarge && !readFailed(device) && readSettingsText(text, map);
    noteRead(fileNameOf(device), readable);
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
    for (const QByteArray &line : text.split('\n')) {
        if (isGeneralHeading(line) && line.trimmed() != kOwnGeneralHeading) {
            return true;
        }
    }
    return false;
}

bool isSettingsText(const QByteArray &text)
{
    return text.size() <= kSettingsFileMaxBytes && !withoutNulTail(text).contains('\0');
}

bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map)
{
    if (!isSettingsText(text)) {
        return false;
    }
    const QSettings::SettingsMap read = IniText::read(withoutNulTail(text), IniText::GeneralGroup::Own);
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
