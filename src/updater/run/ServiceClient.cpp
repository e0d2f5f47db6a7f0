#include "updater/run/ServiceClient.h"

#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeErrors.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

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

bool connectUpdateService(platform::PipeConnection &pipe, std::string &error)
{
    // A short wait in the kernel for room in the service's queue: a zero wait
    // would never find room while a flood of other connects keeps it full.
    platform::Error err = platform::PipeClient::connect(kServicePipeName, kServiceConnectWaitMs, pipe);
    if (err == platform::kOk)
        return true;
    if (err == platform::kTimeout)
        err = platform::kErrorPipeBusy;
    error = "更新服务管道不可用（" + std::to_string(err) + ")";
    return false;
}

namespace {

std::string busyText()
{
    return "更新服务管道不可用（" + std::to_string(kServiceBusyError) + ")";
}

// One try. `busy` tells that every slot of the service was taken (no slot
// free at the connect, or a busy reply).
bool callOnce(const std::string &request, Json::Value &data, std::string &error, std::uint32_t timeoutMs, bool &busy)
{
    busy = false;
    platform::PipeConnection pipe;
    if (!connectUpdateService(pipe, error)) {
        busy = error == busyText();
        return false;
    }
    if (!writeServiceFrame(&pipe, request, &error)) {
        if (BusyReplyWaiting(&pipe)) { // it said busy and closed before the request came
            busy = true;
            error = busyText();
        }
        pipe.close();
        return false;
    }
    std::string payload;
    const bool read = readServiceFrame(&pipe, payload, timeoutMs);
    pipe.close();
    if (!read) {
        error = "更新服务响应超时";
        return false;
    }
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
    bool busy = false;
    bool ok = callOnce(request, data, error, timeoutMs, busy);
    // A busy service is asked again a few times after a short pause.
    for (int attempt = 1; !ok && busy && attempt <= kServiceBusyRetries; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ServiceBusyDelayMs(attempt)));
        ok = callOnce(request, data, error, timeoutMs, busy);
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
