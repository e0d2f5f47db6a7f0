/*
 * Deletes version-named folders under backup and staging, except the one to keep in each, and log
 * files past an age limit. cleanOldVersionDirs runs the three passes, and each collects the paths
 * to delete before it deletes the first. Deletion is best effort: the results of unlink and rmdir
 * are ignored, so a leftover stays until a later run.
 */
#include "shared/update/install/VersionCleanup.h"

#include "shared/update/EngineFiles.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/settings/UpdateLog.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace update_engine {

namespace {

// In seconds: 7 * 24 * 3600, or seven days.
constexpr std::time_t kLogAge = 604800;

// The names in a folder, without "." and ".."; none when it cannot be listed.
std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        // Copied because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void cleanVersionFolders(const std::string &area, const std::string &keep)
{
    // Without a version to keep, the area is left whole rather than emptied.
    if (keep.empty())
        return;
    std::vector<std::string> doomed;
    for (const std::string &name : listFolder(area)) {
        const std::string path = joinPath(area, name);
        // The comparison is textual: keeping 1.2.0 does not spare a folder named 1.2.
        if (isVersionFolderName(name) && ::strcasecmp(name.c_str(), keep.c_str()) != 0 && isExistingFolder(path))
            doomed.push_back(path);
    }
    for (const std::string &path : doomed) {
        logLine("WARN", "clean old version dir: %s", path.c_str());
        deleteDirectoryTree(path);
    }
}

} // namespace

bool isVersionFolderName(const std::string &name)
{
    int dots = 0, digits = 0;
    for (const char c : name) {
        if (c == '.')
            ++dots;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    return digits > 0 && dots >= 1 && dots <= 3;
}

void cleanOldVersionDirs(const std::string &workDir, const std::string &keepBackup, const std::string &keepStaging)
{
    cleanVersionFolders(joinPath(workDir, "backup"), keepBackup);
    cleanVersionFolders(joinPath(workDir, "staging"), keepStaging);
    cleanOldLogs(joinPath(workDir, "logs"));
}

void deleteDirectoryTree(const std::string &folder)
{
    // Children go first because rmdir removes only an empty folder; if one stays, so does this
    // folder.
    for (const std::string &name : listFolder(folder)) {
        const std::string path = joinPath(folder, name);
        if (isExistingFolder(path)) {
            deleteDirectoryTree(path);
        } else {
            setNormalAttributes(path);
            ::unlink(path.c_str());
        }
    }
    ::rmdir(folder.c_str());
}

void cleanOldLogs(const std::string &folder) { cleanOldLogs(folder, std::time(nullptr)); }

void cleanOldLogs(const std::string &folder, std::time_t now)
{
    std::vector<std::string> old;
    for (const std::string &name : listFolder(folder)) {
        const std::string path = joinPath(folder, name);
        struct stat st {};
        // lstat describes a symbolic link itself, so the link's own age counts, not its target's.
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        // A file dated in the future is kept, as is one exactly 604800 seconds old; at 604801 it
        // goes.
        if (now > st.st_mtime && now - st.st_mtime > kLogAge)
            old.push_back(path);
    }
    for (const std::string &path : old) {
        logLine("WARN", "clean old log file: %s", path.c_str());
        setNormalAttributes(path);
        ::unlink(path.c_str());
    }
}

} // namespace update_engine
