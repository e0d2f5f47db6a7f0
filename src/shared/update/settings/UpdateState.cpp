/*
 * Keeps the record of one update as a JSON object in the work folder and builds the paths of the
 * folders beside it. writeUpdateState and readUpdateState use the same member names, so a rename
 * must be made in both. updateWorkIdle reads the record back and lets phaseMeansIdle judge its
 * phase; a record that is there but cannot be read counts as busy.
 */
#include "shared/update/settings/UpdateState.h"

#include "platform/fs/AtomicFile.h"
#include "platform/Error.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/JsonText.h"
#include "shared/update/package/SafePath.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace update_engine {

namespace {

bool versionFolder(const std::string &workDir, const char *area, const std::string &version, std::string &out,
                   std::string &error)
{
    // The version becomes a path component, so it is checked before joining; on refusal `out`
    // keeps its old value.
    if (!isSafeFolderName(version)) {
        error = "版本号不能用作文件夹名：" + version;
        return false;
    }
    out = joinPath(joinPath(workDir, area), version);
    return true;
}

std::string textMember(const Json::Value &obj, const char *name, const char *fallback)
{
    // The fallback is for a missing member only. A member that is null gives "" and a number gives
    // its digits, so a null "phase" is read as "", not "idle".
    if (!obj.isMember(name))
        return fallback;
    return obj[name].asString(); // throws for arrays and objects
}

} // namespace

std::string stateFilePath(const std::string &workDir) { return joinPath(workDir, "state.json"); }

std::string logsFolder(const std::string &workDir) { return joinPath(workDir, "logs"); }

bool stagingFolder(const std::string &workDir, const std::string &version, std::string &out, std::string &error)
{
    return versionFolder(workDir, "staging", version, out, error);
}

bool backupFolder(const std::string &workDir, const std::string &version, std::string &out, std::string &error)
{
    return versionFolder(workDir, "backup", version, out, error);
}

bool writeUpdateState(const std::string &workDir, const UpdateState &state, std::string &error)
{
    Json::Value root(Json::objectValue);
    root["phase"] = state.phase;
    root["old_version"] = state.oldVersion;
    root["new_version"] = state.newVersion;
    Json::Value ops(Json::arrayValue);
    for (const UpdateOp &op : state.ops) {
        Json::Value item(Json::objectValue);
        item["op"] = op.op;
        item["path"] = op.path;
        item["backup"] = op.backup;
        ops.append(item);
    }
    root["ops"] = ops;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, root);

    return writeFileBytes(stateFilePath(workDir), text, error);
}

bool readUpdateState(const std::string &workDir, UpdateState &out, std::string &error)
{
    std::string bytes;
    if (!readFileBytes(stateFilePath(workDir), bytes, error))
        return false;
    Json::Value root;
    // Filled apart from `out`, which stays unchanged when any later step fails.
    UpdateState state;
    try {
        if (!parseJsonText(bytes, root) || !root.isObject()) {
            error = "更新状态文件无效";
            return false;
        }
        // Through a const reference, operator[] gives a null value for a missing name; on the
        // non-const object it would insert one.
        const Json::Value &croot = root;
        state.phase = textMember(croot, "phase", "idle");
        state.oldVersion = textMember(croot, "old_version", "");
        state.newVersion = textMember(croot, "new_version", "");
        const Json::Value &ops = croot["ops"];
        // Missing "ops", or one that is not an array, is read as no operations, not as an error.
        if (ops.isArray()) {
            for (const Json::Value &item : ops) {
                // A null element still takes its place in the list, as an operation with three
                // empty texts; a number, text or array makes the whole record invalid.
                if (!item.isObject() && !item.isNull()) {
                    error = "更新状态文件无效";
                    return false;
                }
                UpdateOp op;
                if (item.isObject()) {
                    op.op = textMember(item, "op", "");
                    op.path = textMember(item, "path", "");
                    op.backup = textMember(item, "backup", "");
                }
                state.ops.push_back(std::move(op));
            }
        }
    } catch (const std::exception &) {
        error = "更新状态文件无效";
        return false;
    }
    out = std::move(state);
    return true;
}

bool updateWorkIdle(const std::string &workDir)
{
    struct stat st {};
    // lstat sees the name itself, so a link that leads nowhere counts as a record and then fails
    // to read, which means busy. Errors other than ENOENT also go on to the read.
    if (::lstat(stateFilePath(workDir).c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    UpdateState state;
    std::string error;
    if (!readUpdateState(workDir, state, error)) {
        return false;
    }
    return phaseMeansIdle(state.phase);
}

bool phaseMeansIdle(const std::string &phase)
{
    std::size_t begin = 0;
    std::size_t end = phase.size();
    // A fixed ASCII set, independent of the locale and well defined for negative char values.
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (begin < end && blank(phase[begin]))
        ++begin;
    // Stopping at `begin` keeps an all-blank phase from running past the start; it ends up empty,
    // which is idle. For " Done\n" begin is 1 and end is 5, leaving "Done", then "done".
    while (end > begin && blank(phase[end - 1]))
        --end;
    std::string text = phase.substr(begin, end - begin);
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text.empty() || text == "idle" || text == "done" || text == "rolledback";
}

} // namespace update_engine
