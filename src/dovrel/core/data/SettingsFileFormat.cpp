#include "dovrel/core/data/SettingsFileFormat.h"

#include "dovrel/core/data/DataRoot.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

const char kOwnGeneralHeading[] = "[%general]";

// The largest settings text handled (as the store's own check).
constexpr std::size_t kMaxSettingsBytes = 16u * 1024u * 1024u;

bool isGeneralHeading(const QByteArray &line)
{
    return line.trimmed().compare(QByteArray(kOwnGeneralHeading), Qt::CaseInsensitive) == 0;
}

// Every heading of the group "general", whatever its case, becomes
// "[%general]"; the other lines stay as they are.
QByteArray withOwnGeneralHeadings(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (isGeneralHeading(line)) {
            line = QByteArray(kOwnGeneralHeading) + (line.endsWith('\r') ? "\r" : "");
        }
    }
    return lines.join('\n');
}

// Qt's INI reader and writer work on files only: the text passes through a
// file in a fresh folder of this user's own runtime folder (else the data
// root), never in the shared temporary folder.
class ScratchFile {
public:
    ScratchFile()
        : dir_(QString::fromStdString(platform::runtimeDir()) + QStringLiteral("/dvconfig-XXXXXX"))
    {
        if (!dir_.isValid()) {
            fallback_ = std::make_unique<QTemporaryDir>(dataRoot() + QStringLiteral("/.dvconfig-XXXXXX"));
        }
    }
    bool isValid() const { return dir_.isValid() || (fallback_ && fallback_->isValid()); }
    QString path() const
    {
        return (dir_.isValid() ? dir_ : *fallback_).filePath(QStringLiteral("settings.ini"));
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QTemporaryDir> fallback_;
};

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
        const ScratchFile scratch;
        const QSettings first(scratch.path(), QSettings::IniFormat); // makes Qt's tables before the guard
    }
    static ExitGuard guard;
}

bool readFormat(QIODevice &device, QSettings::SettingsMap &map)
{
    if (g_exiting.load()) {
        return false;
    }
    const QByteArray text = device.read(qint64(kMaxSettingsBytes) + 1);
    return std::size_t(text.size()) <= kMaxSettingsBytes && readSettingsText(text, map);
}

bool writeFormat(QIODevice &device, const QSettings::SettingsMap &map)
{
    if (g_exiting.load()) {
        return false;
    }
    QByteArray text;
    return writeSettingsText(map, text) && device.write(text) == text.size();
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

bool readSettingsText(const QByteArray &text, QSettings::SettingsMap &map)
{
    const ScratchFile scratch;
    if (!scratch.isValid()) {
        return false;
    }
    const QByteArray own = withOwnGeneralHeadings(text);
    if (platform::writeFileAtomic(QFile::encodeName(scratch.path()).toStdString(), own.toStdString()) !=
        platform::kOk) {
        return false;
    }
    QSettings ini(scratch.path(), QSettings::IniFormat);
    for (const QString &key : ini.allKeys()) {
        map.insert(key, ini.value(key));
    }
    return ini.status() == QSettings::NoError;
}

bool writeSettingsText(const QSettings::SettingsMap &map, QByteArray &text)
{
    const ScratchFile scratch;
    if (!scratch.isValid()) {
        return false;
    }
    {
        QSettings ini(scratch.path(), QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            ini.setValue(it.key(), it.value());
        }
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            return false;
        }
    }
    std::string bytes;
    const platform::Error err =
        platform::readWholeFile(QFile::encodeName(scratch.path()).toStdString(), bytes, kMaxSettingsBytes);
    if (err != platform::kOk && !(map.isEmpty() && err == platform::kFileNotFound)) {
        return false;
    }
    text = withOwnGeneralHeadings(QByteArray::fromStdString(bytes));
    return true;
}
