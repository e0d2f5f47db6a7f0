#include "service/ipc/Dispatch.h"

#include "platform/Error.h"
#include "service/SvcLog.h"
#include "service/ipc/RefusalLog.h"
#include "shared/pipe/PipeEnvelope.h"

#include <exception>

std::string DispatchRequest(const std::string &payload, std::uint32_t pid)
{
    return DispatchRequest(payload, pid, GetOpTable());
}

std::string DispatchRequest(const std::string &payload, std::uint32_t pid, const OpTable &table, const OpGate &gate)
{
    const unsigned long lpid = pid;
    Json::Value request;
    if (payload.find_first_of("{[") == std::string::npos || !ParseJsonText(payload, request) ||
        !request.isObject()) {
        WriteSvcLog(kSvcLogWarn, "收到非法 JSON（来自 pid=%lu）", lpid);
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
        std::uint64_t skipped = 0;
        if (ShouldLogRefusal("unknown-op:" + std::to_string(pid), skipped)) {
            WriteSvcLog(kSvcLogWarn, "未知操作：%s", op.c_str());
        }
        return MakeErrorReply(id, platform::kNotSupported, "unknown op: " + op);
    }
    if (gate) {
        std::uint32_t err = 0;
        std::string msg;
        if (!gate(op, err, msg)) {
            return MakeErrorReply(id, err, msg);
        }
    }
    Json::Value args(Json::objectValue);
    if (request.isMember("args")) {
        args = request["args"];
        if (!args.isObject()) {
            return MakeErrorReply(id, platform::kInvalidParameter, "args must be an object");
        }
    }

    Json::Value data(Json::objectValue);
    std::uint32_t err = 0;
    std::string msg;
    bool ok = false;
    try {
        ok = entry->second(args, data, err, msg);
    } catch (const std::exception &e) {
        WriteSvcLog(kSvcLogError, "op=%s 处理异常：%s (pid=%lu)", op.c_str(), e.what(), lpid);
        return MakeErrorReply(id, platform::kInvalidData, std::string("handler exception: ") + e.what());
    } catch (...) {
        WriteSvcLog(kSvcLogError, "op=%s 处理未知异常 (pid=%lu)", op.c_str(), lpid);
        return MakeErrorReply(id, platform::kInvalidData, "handler exception");
    }
    if (ok) {
        WriteSvcLog(kSvcLogInfo, "op=%s ok (pid=%lu)", op.c_str(), lpid);
    } else {
        WriteSvcLog(kSvcLogWarn, "op=%s 失败：err=%lu %s (pid=%lu)", op.c_str(), static_cast<unsigned long>(err),
                    msg.c_str(), lpid);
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
