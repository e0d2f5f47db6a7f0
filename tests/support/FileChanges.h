#pragma once
// Changes made to a file from outside the program while one of its windows
// waits, as a shell, a browser finishing a download or a sync tool makes
// them: the file removed, renamed away, or replaced by a new file of the
// same name.
#include <QFile>
#include <QString>

#include <cstdio>

namespace dvtest {

enum class FileChange { Removed, Renamed, Replaced };

inline const char *fileChangeName(FileChange change)
{
    switch (change) {
    case FileChange::Removed: return "removed";
    case FileChange::Renamed: return "renamed";
    case FileChange::Replaced: return "replaced";
    }
    return "";
}

// Where a renamed file goes.
inline QString renamedAway(const QString &path)
{
    return path + QStringLiteral(".moved");
}

// Makes the change; false when the file system refused it. A replacement
// holds "new" and takes the name in one rename, as a finished download does.
inline bool changeFile(FileChange change, const QString &path)
{
    switch (change) {
    case FileChange::Removed: return QFile::remove(path);
    case FileChange::Renamed: return QFile::rename(path, renamedAway(path));
    case FileChange::Replaced: {
        const QString fresh = path + QStringLiteral(".part");
        QFile file(fresh);
        if (!file.open(QIODevice::WriteOnly) || file.write("new") != 3) {
            return false;
        }
        file.close();
        return std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
    }
    }
    return false;
}

} // namespace dvtest
