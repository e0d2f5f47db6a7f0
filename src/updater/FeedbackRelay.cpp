/*
 * Runs two network commands and turns their outcome into an exit code. runFeedbackCommand posts a
 * payload to a list of addresses in turn and stops at the first success; if none succeeds, it
 * reports the last failure on standard error and, when asked, in a result file. runHistoryCommand
 * fetches a document, checks that it parses, then saves and prints it. Failure texts go to
 * standard error, so standard output carries only the fetched document.
 */
#include "updater/FeedbackRelay.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/OwnFile.h"
#include "platform/fs/Paths.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/EngineText.h"
#include "shared/update/UpdateHistory.h"
#include "shared/update/settings/UpdateLog.h"
#include "updater/ConsoleText.h"
#include "updater/check/HttpClient.h"

#include <sys/stat.h>
#include <unistd.h>

namespace updater {

using namespace update_engine;

namespace {

constexpr std::size_t kErrorBodyBytes = 300;
// 4 × 1,048,576 = 4,194,304 bytes, the limit given to the payload reader.
constexpr std::size_t kMaxPayloadBytes = 4u << 20;

// The result goes only into a folder of this user's that nobody else may
// change (the desktop hands over its own folder, by descriptor): never into
// one another user put at the name given.
bool isOwnPrivateFolder(const std::string &folder)
{
    struct stat st {};
    // stat follows links, so the folder a link leads to is judged. 022 stands for the write bits
    // of group and others: 0755 passes and 0775 fails, while 01777 passes because in a sticky
    // folder others cannot rename or delete entries they do not own.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

} // namespace

std::vector<std::string> splitRelayList(const std::string &text)
{
    std::vector<std::string> out;
    std::string piece;
    for (const char c : text) {
        // For "a b; |c" the result is "ab" and "c": the blank is dropped and the empty piece
        // between the separators is skipped.
        if (c == ';' || c == '|' || c == '\r' || c == '\n') {
            if (!piece.empty())
                out.push_back(piece);
            piece.clear();
        } else if (c != ' ' && c != '\t') {
            piece.push_back(c);
        }
    }
    // The last piece has no separator behind it, so the loop has not stored it yet.
    if (!piece.empty())
        out.push_back(piece);
    return out;
}

std::string historyUrlFor(const UpdaterOptions &options)
{
    if (!options.history_url.empty())
        return options.history_url;
    const std::size_t slash = options.manifest_url.rfind('/');
    if (slash == std::string::npos)
        return options.manifest_url;
    // slash + 1 keeps the "/" itself: "x/y/m.json" has its last one at 3, so four characters stay
    // and the result is "x/y/history.json".
    return options.manifest_url.substr(0, slash + 1) + "history.json";
}

int runFeedbackCommand(const UpdaterOptions &options)
{
    if (options.url.empty() || options.payload.empty()) {
        writeErr("反馈：缺少 --url 或 --payload\n");
        return kExitUsage;
    }
    // Only a file of this user's is sent in the user's name.
    std::string payload;
    const platform::Error read = platform::readOwnFile(options.payload, payload, kMaxPayloadBytes);
    if (read != platform::kOk) {
        const std::string why = read == platform::kAccessDenied ? "不是本用户的文件：" : "打开文件失败：";
        writeErr("反馈：读取内容失败：" + why + options.payload + "\n");
        return kExitUsage;
    }
    std::vector<std::string> headers;
    if (!options.secret.empty())
        headers.push_back("x-feedback-secret: " + options.secret);
    const std::vector<std::string> relays = splitRelayList(options.url);
    // Reached by a text of separators alone, such as ";;", which passes the check for an empty
    // --url.
    if (relays.empty()) {
        writeErr("反馈：没有可用的中继地址\n");
        return kExitUsage;
    }
    std::string lastError;
    std::int32_t lastStatus = 0;
    for (const std::string &relay : relays) {
        HttpResponse response;
        std::string callError;
        if (httpPostJson(relay, headers, payload, response, callError))
            return kExitDone;
        logLine("ERROR", "feedback post failed url=%s: %s", relay.c_str(), callError.c_str());
        // Overwritten by each failure, so the exit code and the message describe the last relay.
        // If the first answers 500 and the second ends below 400, the result is
        // kExitNetworkFailed; in the opposite order it is kExitFeedbackRefused.
        lastStatus = response.status;
        if (response.status < 400) {
            lastError = callError;
        } else {
            lastError = "服务端返回 HTTP " + std::to_string(response.status);
            if (!response.body.empty())
                lastError += "：" + truncateUtf8Bytes(response.body, kErrorBodyBytes);
        }
    }
    logLine("ERROR", "feedback failed on all %u url(s): %s", unsigned(relays.size()), lastError.c_str());
    writeErr("反馈提交失败：" + lastError + "\n");
    // Written after failure only: a success has returned from the loop, leaving a result file from
    // an earlier run as it was.
    if (!options.feedback_result.empty()) {
        if (isOwnPrivateFolder(platform::parentPath(options.feedback_result))) {
            platform::writeFileAtomic(options.feedback_result, lastError);
        } else {
            logLine("ERROR", "feedback result not written: %s is not a private folder of this user's",
                    platform::parentPath(options.feedback_result).c_str());
        }
    }
    return lastStatus >= 400 ? kExitFeedbackRefused : kExitNetworkFailed;
}

int runHistoryCommand(const UpdaterOptions &options)
{
    HttpResponse response;
    std::string error;
    const bool fetched = httpGetBytes(historyUrlFor(options), {}, response, error);
    // A fetch can succeed and still bring a status such as 404. `error` is then empty and the
    // status supplies the text; an error text from the client is kept.
    if (!fetched || response.status != 200) {
        if (response.status != 200 && error.empty())
            error = "服务器返回 HTTP " + std::to_string(response.status);
        writeErr("拉取更新历史失败：" + error + "\n");
        return kExitNetworkFailed;
    }
    // Handed over only when the desktop program's reader takes it too.
    std::vector<update_engine::HistoryVersion> versions;
    std::string messages;
    // The parsed entries are not used further; what is saved and printed is the body as received.
    if (!update_engine::parseUpdateHistory(response.body, versions, &messages)) {
        writeErr("更新历史 JSON 无效：" + messages + "\n");
        return kExitUsage;
    }
    if (!options.json.empty()) {
        // Saved before printing, so a failed write leaves standard output empty.
        const platform::Error err = platform::writeFileAtomic(options.json, response.body);
        if (err != platform::kOk) {
            // Written whole or not at all; the text names the failure as the file writer does.
            writeErr("写入 JSON 失败：创建文件失败：" + options.json + " err=" + std::to_string(err) + "\n");
            return kExitUsage;
        }
    }
    if (!options.quiet)
        writeOut(response.body + "\n");
    return kExitDone;
}

} // namespace updater
