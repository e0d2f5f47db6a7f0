#pragma once
// The transaction record of an update, "state.json" in the work folder, and
// the names of the work folder's sub-folders.
#include <string>
#include <vector>

namespace update_engine {

struct UpdateOp {
    std::string op;     // "create", "replace", "delete" or "mkdir" (a folder the update made)
    std::string path;   // package-relative, "/" between names
    std::string backup; // relative to the backup folder; empty for "create"
};

struct UpdateState {
    std::string phase = "idle"; // "idle", "applying", "failed", "done", "rolledback"
    std::string oldVersion;
    std::string newVersion;
    std::vector<UpdateOp> ops;
};

// <work>/state.json
std::string stateFilePath(const std::string &workDir);

// <work>/staging/<version>, <work>/backup/<version>: the folders are named by
// the version text exactly as the caller got it. False, with an error text,
// when the text cannot name one folder (a separator or ".." in it).
bool stagingFolder(const std::string &workDir, const std::string &version, std::string &out, std::string &error);
bool backupFolder(const std::string &workDir, const std::string &version, std::string &out, std::string &error);

// <work>/logs
std::string logsFolder(const std::string &workDir);

// Writes the state as two-space indented JSON to "state.json" through
// writeFileBytes (a temporary file of a unique name, renamed over it). Either
// the old or the new file is in place afterwards; a failure is reported
// ("创建文件失败：<path> err=<n>").
bool writeUpdateState(const std::string &workDir, const UpdateState &state, std::string &error);

// Reads "state.json". A missing or unreadable file gives the reader's message;
// a file that is not a JSON object, or whose members cannot be read as text,
// gives "更新状态文件无效".
bool readUpdateState(const std::string &workDir, UpdateState &out, std::string &error);

// True only when the work folder is known to be idle: it holds no
// "state.json" at all, or one that readUpdateState reads with a phase that
// phaseMeansIdle takes as idle. Anything else (a record the updater cannot
// read, any other phase, a name it cannot open) is an update under way or
// stopped midway, whose folders others leave alone.
bool updateWorkIdle(const std::string &workDir);

// A phase as read from the record, trimmed and lower-cased: empty, "idle",
// "done" and "rolledback" mean idle ("Rolledback", " done " and "" too);
// "applying", "failed" and anything else do not.
bool phaseMeansIdle(const std::string &phase);

} // namespace update_engine
