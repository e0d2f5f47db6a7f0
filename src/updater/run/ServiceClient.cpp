#include "updater/run/ServiceClient.h"

#include "platform/Clock.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeErrors.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace updater {

namespace {

std::string textOf(const Json::Value &data, const char *name)
{
    const Json::Value &v = data.isObject() ? data[name] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : std::string();
}

bool flagOf(const Json::Value &data, const char *name)
{
    const Json::Value &v = data.isObject() ? data[name] : Json::Value::nullSingleton();
    return v.isBool() && v.asBool();
}

} // namespace

namespace {

platform::Error connectWithin(platform::PipeConnection &pipe, int waitMs, std::string &error)
{
    platform::Error err = platform::PipeClient::connect(kServicePipeName, waitMs, pipe);
    if (err == platform::kOk)
        return err;
    if (err == platform::kTimeout)
        err = platform::kErrorPipeBusy;
    error = "更新服务管道不可用（" + std::to_string(err) + ")";
    return err;
}

// What is left of the call's time until `deadline` (steady ms), 0 once it
// has passed.
std::uint32_t msLeft(std::int64_t deadline)
{
    const std::int64_t left = deadline - platform::monotonicMs();
    return left <= 0 ? 0u : left >= 0x7fffffff ? 0x7fffffffu : std::uint32_t(left);
}

} // namespace

bool connectUpdateService(platform::PipeConnection &pipe, std::string &error)
{
    // A short wait in the kernel for room in the service's queue: a zero wait
    // would never find room while a flood of other connects keeps it full.
    return connectWithin(pipe, kServiceConnectWaitMs, error) == platform::kOk;
}

namespace {

std::string busyText()
{
    return "更新服务管道不可用（" + std::to_string(kServiceBusyError) + ")";
}

// One try, within what is left until `deadline`. `busy` tells that every
// slot of the service was taken (no slot free at the connect, or a busy reply).
bool callOnce(const std::string &request, Json::Value &data, std::string &error, std::int64_t deadline, bool &busy)
{
    busy = false;
    platform::PipeConnection pipe;
    const int connectWait = int(std::min<std::uint32_t>(msLeft(deadline), kServiceConnectWaitMs));
    if (connectWithin(pipe, connectWait, error) != platform::kOk) {
        busy = error == busyText();
        return false;
    }
    pipe.setWriteTimeout(std::max<int>(1, int(msLeft(deadline))));
    std::string payload;
    if (!writeServiceFrame(&pipe, request, &error)) {
        // The service answered (busy, or a refusal) and ended the connection
        // before the request came: that answer is the reply.
        if (!ReplyWaiting(&pipe, payload)) {
            pipe.close();
            return false;
        }
    } else if (!readServiceFrame(&pipe, payload, msLeft(deadline))) {
        pipe.close();
        error = "更新服务响应超时";
        return false;
    }
    pipe.close();
    Json::Value reply;
    if (payload.find_first_of("{[") == std::string::npos || !ParseJsonText(payload, reply) || !reply.isObject()) {
        error = "更新服务响应无效";
        return false;
    }
    if (IsBusyReply(payload)) {
        busy = true;
        error = busyText();
        return false;
    }
    const Json::Value &ok = reply["ok"];
    if (ok.isBool() && ok.asBool()) {
        data = reply.isMember("data") ? reply["data"] : Json::Value(Json::objectValue);
        return true;
    }
    const Json::Value &msg = reply["msg"];
    error = msg.isNull() ? std::string("service failed") : msg.isString() ? msg.asString() : msg.toStyledString();
    return false;
}

} // namespace

bool callUpdateService(const std::string &op, const Json::Value &args, Json::Value &data, std::string &error,
                       std::uint32_t timeoutMs)
{
    const std::string request = MakeServiceRequest(op, args);
    // One deadline for the whole call: a busy service is asked again a few
    // times after a short pause, each try within what is left of it, and no
    // try starts once it has passed.
    const std::int64_t deadline = platform::monotonicMs() + std::int64_t(timeoutMs);
    bool busy = false;
    bool ok = callOnce(request, data, error, deadline, busy);
    for (int attempt = 1; !ok && busy && attempt <= kServiceBusyRetries; ++attempt) {
        const int pause = ServiceBusyDelayMs(attempt);
        if (msLeft(deadline) <= std::uint32_t(pause)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        std::string next;
        ok = callOnce(request, data, next, deadline, busy);
        if (!ok && !busy && msLeft(deadline) == 0 && next == "更新服务响应超时") {
            break; // the try ran out of time: the service's busy answer stands
        }
        error = next;
    }
    return ok;
}

bool pingUpdateService(bool &running, std::string &error)
{
    Json::Value data;
    running = callUpdateService("ping", Json::Value(Json::objectValue), data, error, kServicePingTimeoutMs);
    if (!running)
        error.clear();
    return true;
}

Json::Value serviceApplyArgs(const ServiceApplyRequest &request)
{
    Json::Value args(Json::objectValue);
    args["install_dir"] = request.install_dir;
    args["package_path"] = request.package_path;
    args["manifest_path"] = request.manifest_path;
    args["manifest_sha256"] = request.manifest_sha256;
    args["package_sha256"] = request.package_sha256;
    args["version"] = request.version;
    return args;
}

bool requestServiceApply(const ServiceApplyRequest &request, ServiceApplyResult &result, std::string &error)
{
    result = ServiceApplyResult();
    Json::Value data;
    if (!callUpdateService("update.apply", serviceApplyArgs(request), data, error, kServiceUpdateTimeoutMs))
        return false;
    result.applied = flagOf(data, "applied");
    result.requires_elevation = flagOf(data, "requires_elevation");
    result.reboot_required = flagOf(data, "reboot_required");
    result.version = textOf(data, "version");
    result.old_version = textOf(data, "old_version");
    result.work_dir = textOf(data, "work_dir");
    result.message = textOf(data, "message");
    return true;
}

bool requestServiceRollback(bool &rolledBack, std::string &message, std::string &error)
{
    rolledBack = false;
    message.clear();
    Json::Value data;
    if (!callUpdateService("update.rollback", Json::Value(Json::objectValue), data, error, kServiceUpdateTimeoutMs))
        return false;
    rolledBack = flagOf(data, "rolled_back");
    message = textOf(data, "message");
    return true;
}

} // namespace updater
