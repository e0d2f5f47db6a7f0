/*
 * Carries an earlier settings file and autostart entry over to their current names, and picks a
 * folder for dumps that it tries to create.
 */
#include "dovrel/core/startup/StartupMigration.h"

#include "dovrel/core/base/FileUtil.h"
#include "platform/shell/Autostart.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

void migrateOldSettingsFile(const QString &oldFile, const QString &dataRoot)
{
    const QString newFile = dataRoot + QStringLiteral("/dvconfig.dat");
    // Both checks come before the copy, so the start that copies doesn't also rename; the next one
    // finds both files and does. After a failed read the new file is still absent, and the next
    // start tries again.
    const bool oldExists = QFile::exists(oldFile);
    const bool newExists = QFile::exists(newFile);
    if (oldExists && !newExists) {
        // Read as any data file: a pipe or a folder under the old name is not copied (nor waited on).
        QByteArray bytes;
        if (readWholeFile(oldFile, bytes, qint64(kDocumentMaxBytes))) {
            QDir().mkpath(dataRoot);
            atomicWriteFile(QFile::encodeName(newFile).toStdString(), bytes.constData(), std::size_t(bytes.size()));
        }
    } else if (oldExists && newExists) {
        const QString migrated = oldFile + QStringLiteral(".migrated");
        if (!QFile::exists(migrated)) {
            QFile::rename(oldFile, migrated);
        }
    }
}

QString oldSettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/dovrel64/dvconfig.dat");
}

QString chooseDumpFolder(const QString &dataRoot)
{
    const QString primary = dataRoot + QStringLiteral("/Dump");
    // An empty root would make the path "/Dump", at the top of the file system, so it goes
    // straight to the fallback.
    if (!dataRoot.isEmpty() && QDir().mkpath(primary)) {
        return primary;
    }
    const QString fallback =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Dump");
    QDir().mkpath(fallback);
    return fallback;
}

void migrateAutostartEntry()
{
    platform::Autostart::migrate("dovrel64", "Dovrel");
}
