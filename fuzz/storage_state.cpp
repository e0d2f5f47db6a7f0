// The update's record "Update/state.json" as the storage statistics read it
// before "clear the cache" empties the update's folders. What they promise:
// the desktop takes the record as idle exactly when the updater, the other
// reader of the record, says so: it reads the record, and the phase its
// "status" command gives is, trimmed and lower-cased, empty, "idle", "done"
// or "rolledback" (or there is no record at all); and a clear while the
// updater does not say so keeps every file of the update's backup and
// staging folders.
#include "FuzzSupport.h"

#include "dovrel/clean/StorageStats.h"
#include "updater/UpdaterCommands.h"
#include "updater/UpdaterOptions.h"
#include "shared/update/settings/UpdateState.h"

#include <json/reader.h>

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage_state_target {

namespace {

std::string g_data;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("storage_state", what);
    }
}

// The phase the updater's status command gives for the work folder (its
// standard output set aside meanwhile).
std::string updaterPhase(const std::string &work)
{
    updater::UpdaterOptions options;
    options.work_dir = work;
    options.json = dvfuzz::privatePath("status.json");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    updater::runStatusCommand(options);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
    std::string text;
    Json::Value root;
    check(dvfuzz::readFileText(options.json, text) && Json::Reader().parse(text, root) && root.isObject(),
          "the updater's status gives no record");
    return root["phase"].asString();
}

// The phase as the updater means it: blanks around it and the case of its
// letters do not count.
std::string plainPhase(const std::string &phase)
{
    std::string text;
    for (const char c : phase) {
        text += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    const char *blanks = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    g_data = dvfuzz::privatePath("home/.local/share/Dovrel");
    if (!dvfuzz::seedOutputFolder().empty()) {
        dvfuzz::writeSeed("applying", "{\n  \"phase\" : \"applying\",\n  \"old_version\" : \"1.0.0.1\",\n"
                                      "  \"new_version\" : \"1.0.0.2\",\n  \"ops\" : []\n}\n");
        dvfuzz::writeSeed("done", "{\"phase\":\"done\",\"old_version\":\"1\",\"new_version\":\"2\",\"ops\":[]}");
        dvfuzz::writeSeed("phase-number", "{\"phase\":1}");
        dvfuzz::writeSeed("phase-padded", "{\"phase\":\" Idle \"} // a note");
        dvfuzz::writeSeed("phase-rolledback-capital",
                          "{\"phase\":\"Rolledback\",\"old_version\":\"1\",\"new_version\":\"2\",\"ops\":[]}");
        dvfuzz::writeSeed("phase-empty", "{\"phase\":\"\"}");
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string work = g_data + "/Update";
    dvfuzz::emptyFolder(g_data);
    const std::string backup = work + "/backup/1.0.0.1/dovrel64";
    const std::string staging = work + "/staging/1.0.0.2/files.zip";
    if (!dvfuzz::writeFile(work + "/state.json", data, size) || !dvfuzz::writeFile(backup, "old") ||
        !dvfuzz::writeFile(staging, "new")) {
        return 0;
    }
    const std::string phase = plainPhase(updaterPhase(work));
    // The status command gives an empty phase also for a record it cannot
    // read, which is no idle update: ask the updater's reader which it is.
    update_engine::UpdateState state;
    std::string error;
    const bool readable = update_engine::readUpdateState(work, state, error);
    const bool updaterIdle =
        phase == "idle" || phase == "done" || phase == "rolledback" || (phase.empty() && readable);
    const QString folder = QFile::decodeName(g_data.c_str());
    check(storage_stats::isUpdateIdle(folder) == updaterIdle,
          "the storage statistics take the update's record otherwise than the updater");
    const storage_stats::AppCacheClearResult cleared = storage_stats::clearAppCaches(folder, nullptr, 0);
    if (!updaterIdle) {
        check(cleared.update_busy, "a clear does not say the update is busy");
        check(exists(backup) && exists(staging), "a clear emptied the folders of an update that is not idle");
    }
    return 0;
}

} // namespace storage_state_target
