/*
 * Removes superseded version folders of one browser and reports what went, what failed and what
 * stayed. CleanAppOldVersions resolves the app id to a folder, refuses while an updater runs,
 * lists the version folders, picks the highest and tries to delete the lower ones that no running
 * program was started from. RemoveTree deletes through SafeDeleteInRoot, bounded by the version
 * folder itself. Process snapshots go through one shared filter guarded by a mutex. A stop request
 * is looked for between versions and during a deletion, and turns the answer into an error that
 * names what is already gone.
 */
#include "service/clean/AppOldVersions.h"

#include "platform/Error.h"
#include "platform/fs/FsProbe.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "service/SvcLog.h"
#include "service/clean/CleanRun.h"
#include "service/clean/SvcCleanPaths.h"
#include "service/clean/SvcCleanRules.h"
#include "service/ops/OpReply.h"

#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

using platform::fsprobe::EntryInfo;
using platform::fsprobe::Kind;

// `variable` names the environment variable holding the base folder and `below` is joined to its
// value: with ProgramFiles=/opt, the id "chrome" gives /opt/Google/Chrome/Application.
struct BuiltinApp {
    const char *id;
    const char *variable;
    const char *below;
};

const BuiltinApp kBuiltinApps[] = {
    {"edge", "ProgramFiles(x86)", "Microsoft/Edge/Application"},
    {"edgewebview", "ProgramFiles(x86)", "Microsoft/EdgeWebView/Application"},
    {"chrome", "ProgramFiles", "Google/Chrome/Application"},
    {"brave", "ProgramFiles", "BraveSoftware/Brave-Browser/Application"},
};

const char *const kUpdaterNames[] = {"MicrosoftEdgeUpdate.exe", "edgeupdate.exe", "GoogleUpdate.exe"};

// A static inside the function is built on first use, so the lock works even if another file's
// static initialisation calls in here.
std::mutex &filterLock()
{
    static std::mutex lock;
    return lock;
}

// Hold filterLock() for every access to the returned reference; it is the shared object itself,
// not a copy.
std::function<bool(pid_t)> &processFilter()
{
    static std::function<bool(pid_t)> filter;
    return filter;
}

// The executables of the running processes the snapshot covers.
std::vector<std::string> snapshotImages()
{
    std::function<bool(pid_t)> filter;
    {
        // The filter is copied under the lock and called outside it. The mutex is not recursive,
        // so a filter that itself called SetCleanProcessFilter would otherwise deadlock.
        std::lock_guard<std::mutex> guard(filterLock());
        filter = processFilter();
    }
    std::vector<std::string> images;
    for (const pid_t pid : platform::listProcessIds()) {
        if (filter && !filter(pid)) {
            continue;
        }
        std::string image = platform::executablePathOf(pid);
        if (!image.empty()) {
            images.push_back(std::move(image));
        }
    }
    return images;
}

// A new snapshot is taken for each updater name, so the processes looked at may differ from one
// name to the next.
bool updaterRunning()
{
    for (const char *updater : kUpdaterNames) {
        const std::string wanted = LowerAscii(updater);
        for (const std::string &image : snapshotImages()) {
            if (LowerAscii(platform::fileNamePart(image)) == wanted) {
                return true;
            }
        }
    }
    return false;
}

// "1.2.3.4": four runs of decimal digits; each read as a number (saturated).
bool parseVersion(const char *name, std::int32_t parts[4])
{
    int part = 0;
    long long value = 0;
    bool digits = false;
    // The loop has no end condition because the closing zero byte is handled like a dot: it ends
    // the last number. "1.2.3" stops with part at 3 and fails; "1.2.3.4.5" fails because a fifth
    // number finds part already 4; "1..2.3" fails because the second dot has no digits before it.
    for (const char *c = name;; ++c) {
        if (*c >= '0' && *c <= '9') {
            value = value * 10 + (*c - '0');
            // Capping after each digit keeps the next multiplication by ten far inside long long,
            // however long the run of digits is. A part of 99999999999 becomes INT_MAX.
            value = value > INT_MAX ? INT_MAX : value;
            digits = true;
        } else if ((*c == '.' || *c == 0) && digits && part < 4) {
            parts[part++] = std::int32_t(value);
            value = 0;
            digits = false;
            if (*c == 0) {
                return part == 4;
            }
        } else {
            return false;
        }
    }
}

int compareVersions(const AppVersionFolder &a, const AppVersionFolder &b)
{
    for (int i = 0; i < 4; ++i) {
        if (a.parts[i] != b.parts[i]) {
            return a.parts[i] < b.parts[i] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

// The rule file's entry wins over the built-in table for the same id. `folder` may have been
// written even when the answer is false, so use it only after true.
bool ResolveBrowserAppDir(const std::string &appId, std::string &folder)
{
    if (FindCleanAppFolder(appId, folder)) {
        return true;
    }
    for (const BuiltinApp &app : kBuiltinApps) {
        if (appId != app.id) {
            continue;
        }
        const char *base = std::getenv(app.variable);
        if (!base || !platform::isAbsolutePath(base) || std::string(base).size() >= 260) {
            return false;
        }
        folder = NormalizeFullPath(platform::joinPath(base, app.below));
        return !IsRefusedCleanPath(folder);
    }
    return false;
}

std::vector<AppVersionFolder> ListVersionFolders(const std::string &appFolder)
{
    std::vector<AppVersionFolder> versions;
    platform::fsprobe::listFolder(ToLongPath(appFolder), [&](const char *name, const EntryInfo &info) {
        // Each entry needs a fresh value: parseVersion stores parts as it goes, so "7.8.x" leaves
        // 7 and 8 behind before it fails.
        AppVersionFolder v;
        if (info.kind == Kind::Dir && !info.isReparse() && parseVersion(name, v.parts)) {
            v.name = name;
            v.fullPath = platform::joinPath(appFolder, name);
            versions.push_back(v);
        }
        return true;
    });
    return versions;
}

std::vector<std::string> ListProcessImages()
{
    return snapshotImages();
}

bool IsVersionInUse(const AppVersionFolder &version, const std::vector<std::string> &images)
{
    // Executable paths may be reported with links resolved, so the folder is compared in both
    // spellings. An empty real path is left out of the comparison.
    const std::string real = platform::realPath(version.fullPath);
    for (const std::string &image : images) {
        if (IsPathUnder(image, version.fullPath) || (!real.empty() && IsPathUnder(image, real))) {
            return true;
        }
    }
    return false;
}

// Files go while the folder is being listed, subfolders afterwards, and the folder itself last
// because it must be empty by then. The counters are only added to and keep what was deleted even
// when the result is false.
bool RemoveTree(const std::string &folder, const std::string &versionRoot, std::uint64_t &bytes,
                std::uint64_t &files)
{
    std::vector<std::string> subfolders;
    bool complete = true;
    const int err = platform::fsprobe::listFolder(ToLongPath(folder), [&](const char *name, const EntryInfo &info) {
        if (CleanStopRequested()) {
            complete = false;
            return false;
        }
        const std::string path = platform::joinPath(folder, name);
        if (info.isReparse()) {
            complete = false; // left alone, so its folder cannot go
        } else if (info.kind == Kind::Dir) {
            subfolders.push_back(path);
        } else {
            bool deleted = false;
            SafeDeleteInRoot(path, versionRoot, deleted);
            if (deleted) {
                bytes += info.size;
                ++files;
            } else {
                complete = false;
            }
        }
        return true;
    });
    if (err != 0 || CleanStopRequested()) {
        return false;
    }
    for (const std::string &sub : subfolders) {
        // The recursive call stands before `&& complete` on purpose: the other way round, one
        // earlier failure would short-circuit and leave the remaining subfolders untouched.
        complete = RemoveTree(sub, versionRoot, bytes, files) && complete;
    }
    bool deleted = false;
    SafeDeleteInRoot(folder, versionRoot, deleted);
    return deleted && complete;
}

// A snapshot that has already copied the previous filter finishes with it; the new one applies
// from the next snapshot.
void SetCleanProcessFilter(std::function<bool(pid_t)> filter)
{
    std::lock_guard<std::mutex> guard(filterLock());
    processFilter() = std::move(filter);
}

namespace {

// The answer when the service's stop ends the removal: the versions removed
// until then are gone, so the caller learns which.
bool stoppedRemoval(const std::string &app, const Json::Value &data, std::uint64_t freed, std::uint32_t &err,
                    std::string &msg)
{
    std::string removed;
    for (const Json::Value &name : data["removed"]) {
        removed += (removed.empty() ? "" : ", ") + name.asString();
    }
    msg = "the service is stopping: old versions removed before the stop: " + (removed.empty() ? "none" : removed) +
          " (" + std::to_string(freed) + " bytes)";
    err = platform::kShutdownInProgress;
    WriteSvcLog(kSvcLogWarn, "clean.app.oldversions %s: %s", app.c_str(), msg.c_str());
    return false;
}

} // namespace

namespace svccmd {

bool CleanAppOldVersions(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    const Json::Value &appArg = args["app"];
    const std::string app = appArg.isNull() ? std::string() : appArg.asString();
    std::string appFolder;
    if (!ResolveBrowserAppDir(app, appFolder)) {
        return OpFail(err, msg, platform::kInvalidParameter, "unknown app");
    }
    if (updaterRunning()) {
        return OpFail(err, msg, platform::kBusy, "update process is running");
    }
    const std::vector<AppVersionFolder> versions = ListVersionFolders(appFolder);
    // All four keys are set before the early returns below, so a successful answer has the same
    // shape with no version, one version or many.
    data["removed"] = Json::Value(Json::arrayValue);
    data["failed"] = Json::Value(Json::arrayValue);
    data["kept"] = "";
    data["freed_bytes"] = Json::UInt64(0);
    if (versions.empty()) {
        return true;
    }
    // Only a strictly higher version replaces the candidate, so among equal ones the first listed
    // is reported as kept.
    std::size_t newest = 0;
    for (std::size_t i = 1; i < versions.size(); ++i) {
        if (compareVersions(versions[i], versions[newest]) > 0) {
            newest = i;
        }
    }
    data["kept"] = versions[newest].name;
    if (versions.size() == 1) {
        return true;
    }
    // One snapshot serves all versions in the loop; a program started later is not in it.
    const std::vector<std::string> images = ListProcessImages();
    std::uint64_t freed = 0;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const AppVersionFolder &v = versions[i];
        if (i == newest || compareVersions(v, versions[newest]) == 0) {
            continue;
        }
        if (CleanStopRequested()) {
            return stoppedRemoval(app, data, freed, err, msg);
        }
        std::uint64_t bytes = 0;
        std::uint64_t files = 0;
        if (!IsVersionInUse(v, images) && RemoveTree(v.fullPath, v.fullPath, bytes, files)) {
            data["removed"].append(v.name);
            freed += bytes;
            WriteSvcLog(kSvcLogInfo, "clean.app.oldversions %s: removed %s (%llu bytes, %llu files)", app.c_str(),
                        v.name.c_str(), static_cast<unsigned long long>(bytes),
                        static_cast<unsigned long long>(files));
        } else if (CleanStopRequested()) {
            // `bytes` belongs to the version the stop interrupted. It is added here because those
            // files are gone although the version is not listed as removed.
            return stoppedRemoval(app, data, freed + bytes, err, msg);
        } else {
            // Covers versions in use as well as those with something left over. Bytes deleted from
            // a partly removed version are not added to freed_bytes.
            data["failed"].append(v.name);
        }
    }
    data["freed_bytes"] = Json::UInt64(freed);
    return true;
}

} // namespace svccmd
