// The system's own file types: the suffixes of the shared MIME database, each
// with its built-in group and the type's description as its friendly name.
#include "dovrel/items/filetypes/FileClassify.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>
#include <QStringList>

QList<FileTypeItem> FileClassify::ScanRegistryTypes()
{
    return scanSystemTypes(nullptr);
}

QList<FileTypeItem> FileClassify::scanSystemTypes(const std::atomic<bool> *stop)
{
    // The database is safe to use from any thread.
    QMimeDatabase database;
    QSet<QString> seen;
    QStringList exts;
    for (const QMimeType &type : database.allMimeTypes()) {
        for (const QString &suffix : type.suffixes()) {
            const QString ext = NormalizeExt(suffix);
            if (!ext.isEmpty() && !seen.contains(ext)) {
                seen.insert(ext);
                exts.append(ext);
            }
        }
    }
    exts.sort();
    QList<FileTypeItem> items;
    items.reserve(exts.size());
    for (const QString &ext : qAsConst(exts)) {
        if (stop && *stop) {
            break;
        }
        // The type the database prefers for the suffix names it.
        const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + ext, QMimeDatabase::MatchExtension);
        const QString name = type.isValid() && !type.isDefault() ? type.comment().trimmed() : QString();
        items.append(FileTypeItem{ext, BuiltinGroupOf(ext), name});
    }
    return items;
}
