#include "service/ipc/Dispatch.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/StoreLock.h"
#include "service/CallerLog.h"
#include "service/SvcLog.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/ChangeTarget.h"
#include "shared/pipe/PipeEnvelope.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <exception>

const char kAuditUnkeptMessage[] = "the audit record cannot be written; nothing was changed";
const char kCallerTimeOverMessage[] = "timed out waiting for the store; nothing was changed";
const char kServiceStoppingMessage[] = "the service is stopping; nothing was changed";

namespace {

// Caller-chosen text in a log line is cut to this many bytes.
constexpr std::size_t kLoggedNameBytes = 200;

std::string loggedName(const std::string &text)
{
    if (text.size() <= kLoggedNameBytes) {
        return text;
    }
    std::size_t end = kLoggedNameBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + "…";
}

// Operations whose changes a store makes: their record is written right
// before the store writes (platform::approveStoreChange), so that a request
// refused before that leaves only the caller's budgeted line.
bool changedByAStore(const std::string &op)
{
    return op == "registry.set" || op == "registry.delete" || op == "firewall.addRule" ||
           op == "firewall.removeRule";
}

// "uid=U pid=P op=OP target", the start of a change's line in the audit.
std::string auditHead(const RequestOrigin &origin, const std::string &op, const Json::Value &args)
{
    const std::string target = ChangeTarget(args);
    return "uid=" + std::to_string(origin.uid) + " pid=" + std::to_string(origin.pid) + " op=" + AuditToken(op) +
           (target.empty() ? std::string() : " " + target);
}

std::string resultText(bool ok, std::uint32_t err, const std::string &msg)
{
    return ok ? std::string("ok") : "失败：err=" + std::to_string(err) + " " + EscapeLogText(msg);
}

// The caller as every log line names it: "uid=U pid=P" ("uid=?" when the
// uid is not known).
std::string callerText(const RequestOrigin &origin)
{
    return "uid=" + (origin.uid == 0xffffffffu ? std::string("?") : std::to_string(origin.uid)) +
           " pid=" + std::to_string(origin.pid);
}

// The arguments as the operations see them and the audit names them: every
// text with the bytes that are not UTF-8 replaced by U+FFFD, as a store
// would keep it, so the audit names what was stored.
Json::Value validTexts(const Json::Value &value)
{
    if (value.isString()) {
        const std::string text = value.asString();
        return IsValidUtf8(text) ? value : Json::Value(ToValidUtf8(text));
    }
    if (!value.isObject() && !value.isArray()) {
        return value;
    }
    Json::Value out = value;
    if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            out[i] = validTexts(value[i]);
        }
    } else {
        for (const std::string &name : value.getMemberNames()) {
            out[name] = validTexts(value[name]);
        }
    }
    return out;
}

// Runs the operation; the reply fields come back in `data`, `err` and `msg`.
// `threw` tells an operation that ended by an exception (logged here).
bool runOp(const OpHandler &handler, const std::string &op, const Json::Value &args, const RequestOrigin &origin,
           Json::Value &data, std::uint32_t &err, std::string &msg, bool &threw)
{
    threw = true;
    const CallerLogScope scope(origin.uid);
    platform::takeStoreRefusal(); // what an earlier request on this thread left
    try {
        const bool ok = handler(args, data, err, msg);
        threw = false;
        return ok;
    } catch (const std::exception &e) {
        WriteCallerLog(origin.uid, kSvcLogError, "op=%s 处理异常：%s (%s)", op.c_str(), e.what(), callerText(origin).c_str());
        err = platform::kInvalidData;
        msg = std::string("handler exception: ") + e.what();
    } catch (...) {
        WriteCallerLog(origin.uid, kSvcLogError, "op=%s 处理未知异常 (%s)", op.c_str(), callerText(origin).c_str());
        err = platform::kInvalidData;
        msg = "handler exception";
    }
    data = Json::Value();
    return false;
}

} // namespace

std::string DispatchRequest(const std::string &payload, std::uint32_t pid)
{
    return DispatchRequest(payload, pid, GetOpTable());
}

std::string DispatchRequest(const std::string &payload, std::uint32_t pid, const OpTable &table, const OpGate &gate)
{
    RequestOrigin origin;
    origin.pid = pid;
    return DispatchRequest(payload, origin, table, gate);
}

std::string MakeServiceStoppingReply(const std::string &payload)
{
    Json::Value request;
    Json::Value id;
    if (payload.find_first_of("{[") != std::string::npos && ParseJsonText(payload, request) && request.isObject()) {
        id = request.get("id", Json::Value());
    }
    return MakeErrorReply(id, platform::kShutdownInProgress, kServiceStoppingMessage);
}

std::string DispatchRequest(const std::string &payload, const RequestOrigin &origin, const OpTable &table,
                            const OpGate &gate, ChangeAdmission::Ticket *ticket)
{
    // A change is made only while its caller still waits for it, counted
    // from when its wait began (a slot waited for included); a read is
    // answered whenever it runs, its store locks waited for no longer.
    const std::int64_t dispatchedMs = platform::monotonicMs();
    Json::Value request;
    if (payload.find_first_of("{[") == std::string::npos || !ParseJsonText(payload, request) ||
        !request.isObject()) {
        WriteCallerLog(origin.uid, kSvcLogWarn, "收到非法 JSON（来自 %s）", callerText(origin).c_str());
        return MakeErrorReply(Json::Value(), platform::kInvalidData, "invalid json");
    }
    const Json::Value id = request.get("id", Json::Value());
    const Json::Value &opValue = request["op"];
    const std::string op = opValue.isString() ? opValue.asString() : std::string();
    if (op.empty()) {
        return MakeErrorReply(id, platform::kInvalidParameter, "missing op");
    }
    const auto entry = table.find(op);
    if (entry == table.end()) {
        WriteCallerLogText(origin.uid, kSvcLogWarn, "未知操作：" + loggedName(op) + "（" + callerText(origin) + "）");
        return MakeErrorReply(id, platform::kNotSupported, "unknown op: " + op);
    }
    const bool change = !IsReadOnlyOp(op);
    if (ticket && ticket->stopping()) {
        // Nothing is started once the stop has begun.
        if (change) {
            WriteCallerAudit(origin.uid, "%s %s", auditHead(origin, op, validTexts(request["args"])).c_str(),
                             resultText(false, platform::kShutdownInProgress, kServiceStoppingMessage).c_str());
        }
        return MakeErrorReply(id, platform::kShutdownInProgress, kServiceStoppingMessage);
    }
    // Every wait ends by the caller's own deadline: a read then goes on
    // without the lock, a change is not made.
    const std::int64_t deadline =
        origin.receivedMs > 0
            ? std::min(origin.receivedMs + kChangeDeadlineFromAcceptMs, dispatchedMs + kStoreWorkDeadlineMs)
            : dispatchedMs + kStoreWorkDeadlineMs;
    if (gate) {
        std::uint32_t err = 0;
        std::string msg;
        if (!gate(op, err, msg)) {
            // A change refused for want of rights is in the audit too, within
            // the caller's lines.
            if (change) {
                WriteCallerAudit(origin.uid, "%s 拒绝：err=%lu %s", auditHead(origin, op, validTexts(request["args"])).c_str(),
                                 static_cast<unsigned long>(err), EscapeLogText(msg).c_str());
            }
            return MakeErrorReply(id, err, msg);
        }
    }
    Json::Value args(Json::objectValue);
    if (request.isMember("args")) {
        if (!request["args"].isObject()) {
            return MakeErrorReply(id, platform::kInvalidParameter, "args must be an object");
        }
        args = validTexts(request["args"]);
    }

    // The record of a change comes before the change.
    const std::string head = change ? auditHead(origin, op, args) : std::string();
    platform::StoreWorkScope work(
        deadline,
        [&head, change, ticket]() {
            if (!change) {
                return platform::kOk;
            }
            // Admitted first: once the stop has begun nothing is recorded or made.
            if (ticket && !ticket->admit()) {
                return platform::kShutdownInProgress;
            }
            const platform::Error kept = KeepSvcAuditRecord(head + " 开始");
            if (kept != platform::kOk && ticket) {
                ticket->release();
            }
            return kept;
        },
        ticket ? ticket->stopFlag() : nullptr);
    Json::Value data(Json::objectValue);
    std::uint32_t err = 0;
    std::string msg;
    bool threw = false;
    bool ok = false;
    // A read runs whenever it comes (its lock waits end by its caller's
    // deadline); a change only while its caller still waits.
    const platform::Error before =
        !change ? platform::kOk
        : !changedByAStore(op) ? platform::approveStoreChange()
                               : (platform::storeDeadlinePassed() ? platform::kTimeout : platform::kOk);
    if (before == platform::kOk) {
        ok = runOp(entry->second, op, args, origin, data, err, msg, threw);
    }
    if (work.approvalRefusal() == platform::kShutdownInProgress || (!ok && !work.approved() && work.stopped())) {
        ok = false;
        err = platform::kShutdownInProgress;
        msg = kServiceStoppingMessage;
    } else if (work.approvalRefusal() != platform::kOk) {
        ok = false;
        err = work.approvalRefusal();
        msg = kAuditUnkeptMessage;
        WriteCallerLog(origin.uid, kSvcLogError, "op=%s 未执行：审计记录无法写入%s (%s)", op.c_str(),
                       Win32ErrorText(err).c_str(), callerText(origin).c_str());
    } else if (!ok && (before == platform::kTimeout || work.timedOut())) {
        err = platform::kTimeout;
        msg = kCallerTimeOverMessage;
    }
    if (!ok) {
        data = Json::Value();
    }
    if (change) {
        // A change that ran, or whose start is recorded, is always recorded;
        // one that failed before that counts against the caller's lines.
        if (ok || work.approved()) {
            WriteSvcAudit("%s %s", head.c_str(), resultText(ok, err, msg).c_str());
        } else {
            WriteCallerAudit(origin.uid, "%s %s", head.c_str(), resultText(ok, err, msg).c_str());
        }
    }
    if (threw) {
        return MakeErrorReply(id, err, msg);
    }
    if (ok) {
        WriteCallerLog(origin.uid, kSvcLogInfo, "op=%s ok (%s)", op.c_str(), callerText(origin).c_str());
    } else {
        WriteCallerLogText(origin.uid, kSvcLogWarn,
                           "op=" + op + " 失败：err=" + std::to_string(err) + " " + msg + " (" +
                               callerText(origin) + ")");
    }

    Json::Value reply(Json::objectValue);
    reply["id"] = id;
    reply["ok"] = ok;
    reply["err"] = Json::UInt(ok ? 0u : err);
    reply["msg"] = msg;
    if (ok && !data.isNull()) {
        reply["data"] = data;
    }
    return WriteJsonCompact(reply);
}
