#include "dovrel/core/service/ServiceClient.h"

#include "platform/Clock.h"
#include "platform/ErrorMessage.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeErrors.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr platform::Error kErrorInvalidHandle = 6;
constexpr platform::Error kErrorPipeNotConnected = 233;

// The number that stands beside a frame function's failure text: for a
// failed write or read the system's own reason, else the kind of fault.
platform::Error frameFailureCode(const std::string &text, int savedErrno)
{
    if (text == "invalid pipe handle") {
        return kErrorInvalidHandle;
    }
    if (text == "frame too large") {
        return platform::kInvalidParameter;
    }
    if (text == "read timeout") {
        return platform::kTimeout;
    }
    if (text == "PeekNamedPipe failed (peer closed)") {
        return platform::kErrorBrokenPipe;
    }
    if (text == "bad magic" || text == "bad frame length") {
        return platform::kInvalidData;
    }
    // "WriteFile failed" / "ReadFile failed": what the socket call said.
    switch (savedErrno) {
    case 0: return text == "ReadFile failed" ? platform::kInvalidData : platform::kGeneralFailure;
    case EAGAIN: return platform::kTimeout; // the write time-out passed
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN: return platform::kErrorBrokenPipe;
    default: return platform::fromErrno(savedErrno);
    }
}

ServiceReply failedReply(platform::Error err, const std::string &msg)
{
    ServiceReply reply;
    reply.err = err;
    reply.msg = msg;
    return reply;
}

// Reads the reply document's members with their defaults.
ServiceReply parseReply(const std::string &text)
{
    Json::Value doc;
    if (text.find_first_of("{[") == std::string::npos || !ParseJsonText(text, doc) || !doc.isObject()) {
        return failedReply(platform::kInvalidData, "bad response json");
    }
    ServiceReply reply;
    const Json::Value &ok = doc["ok"];
    reply.ok = ok.isBool() ? ok.asBool() : (ok.isIntegral() && ok.asLargestInt() != 0);
    const Json::Value &err = doc["err"];
    if (!err.isNull() && err.isConvertibleTo(Json::uintValue)) {
        reply.err = err.asUInt();
    }
    const Json::Value &msg = doc["msg"];
    if (msg.isString()) {
        reply.msg = msg.asString();
    }
    if (doc.isMember("data")) {
        reply.data = doc["data"];
    }
    return reply;
}

} // namespace

platform::Error openServicePipe(std::uint32_t timeoutMs, platform::PipeConnection &out)
{
    const int wait = timeoutMs > 0x7fffffffu ? 0x7fffffff : int(timeoutMs);
    const platform::Error err = platform::PipeClient::connect(kServicePipeName, wait, out);
    // A pipe that stayed busy past the time-out reads as the busy pipe it is.
    return err == platform::kTimeout ? platform::kErrorPipeBusy : err;
}

bool probeService()
{
    platform::PipeConnection pipe;
    if (openServicePipe(kServiceProbeTimeoutMs, pipe) != platform::kOk) {
        return false;
    }
    pipe.close();
    return true;
}

namespace {

// What is left of the call's time until `deadline` (steady ms), 0 once it
// has passed.
std::uint32_t msLeft(std::int64_t deadline)
{
    const std::int64_t left = deadline - platform::monotonicMs();
    return left <= 0 ? 0u : left >= 0x7fffffff ? 0x7fffffffu : std::uint32_t(left);
}

// One try: connect, write, read, each within what is left until `deadline`.
// `busy` tells that the service answered that every slot is taken.
ServiceReply requestOnce(const std::string &op, const Json::Value &args, std::int64_t deadline, bool &busy)
{
    busy = false;
    platform::PipeConnection pipe;
    const platform::Error err = openServicePipe(msLeft(deadline), pipe);
    if (err != platform::kOk) {
        const bool absent = err == platform::kFileNotFound || err == kErrorPipeNotConnected;
        return failedReply(err, absent ? "service not running" : "connect failed");
    }
    // A peer that never takes the request must not hold the caller for ever.
    pipe.setWriteTimeout(std::max<int>(1, int(msLeft(deadline))));
    std::string errorText;
    errno = 0;
    if (!writeServiceFrame(&pipe, MakeServiceRequest(op, args), &errorText)) {
        const int saved = errno;
        // The service answered (busy, or a refusal) and ended the connection
        // before the request came: that answer is the reply.
        std::string waiting;
        if (ReplyWaiting(&pipe, waiting)) {
            busy = IsBusyReply(waiting);
            return parseReply(waiting);
        }
        return failedReply(frameFailureCode(errorText, saved), errorText);
    }
    std::string payload;
    errno = 0;
    if (!readServiceFrame(&pipe, payload, msLeft(deadline), &errorText)) {
        const int saved = errno;
        return failedReply(frameFailureCode(errorText, saved), errorText);
    }
    pipe.close();
    busy = IsBusyReply(payload);
    return parseReply(payload);
}

} // namespace

ServiceReply serviceRequest(const std::string &op, const Json::Value &args, std::uint32_t timeoutMs)
{
    // One deadline for the whole call: a busy service is asked again a few
    // times after a short pause, each try within what is left of it, and no
    // try starts once it has passed.
    const std::int64_t deadline = platform::monotonicMs() + std::int64_t(timeoutMs);
    bool busy = false;
    ServiceReply reply = requestOnce(op, args, deadline, busy);
    for (int attempt = 1; busy && attempt <= kServiceBusyRetries; ++attempt) {
        const int pause = ServiceBusyDelayMs(attempt);
        if (msLeft(deadline) <= std::uint32_t(pause)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        ServiceReply next = requestOnce(op, args, deadline, busy);
        if (!busy && msLeft(deadline) == 0 && (next.err == platform::kTimeout || next.err == platform::kErrorPipeBusy)) {
            break; // the try ran out of time: the service's busy answer stands
        }
        reply = std::move(next);
    }
    return reply;
}

QString ServiceReply::toText() const
{
    if (ok) {
        return QCoreApplication::translate("ServiceClient", "成功");
    }
    QString text = QStringLiteral("err=%1").arg(err);
    const QString system = win32ErrorText(err);
    if (!system.isEmpty()) {
        text += QStringLiteral("（%1）").arg(system);
    }
    if (!msg.empty()) {
        text += QLatin1Char(' ') + QString::fromUtf8(msg.data(), int(msg.size()));
    }
    return text;
}

QString win32ErrorText(std::uint32_t code)
{
    // One table for every program: the service's log and the updater read it too.
    return QString::fromStdString(platform::errorMessage(code));
}

std::string wideToUtf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

ServiceReply serviceRegistrySet(const std::string &hive, const std::string &key, const std::string &value,
                                const std::string &type, const Json::Value &data)
{
    Json::Value args(Json::objectValue);
    args["hive"] = hive;
    args["key"] = key;
    args["value"] = value;
    args["type"] = type;
    args["data"] = data;
    return serviceRequest("registry.set", args, kServiceOpTimeoutMs);
}

ServiceReply serviceRegistryDelete(const std::string &hive, const std::string &key, const std::string &value)
{
    Json::Value args(Json::objectValue);
    args["hive"] = hive;
    args["key"] = key;
    args["value"] = value;
    return serviceRequest("registry.delete", args, kServiceOpTimeoutMs);
}

ServiceReply serviceFirewallAddRule(const QString &name, const QString &app, const QString &port,
                                    const std::string &protocol, const std::string &direction,
                                    const std::string &action)
{
    Json::Value args(Json::objectValue);
    args["name"] = wideToUtf8(name);
    args["app"] = wideToUtf8(app);
    args["port"] = wideToUtf8(port);
    args["protocol"] = protocol;
    args["direction"] = direction;
    args["action"] = action;
    return serviceRequest("firewall.addRule", args, kServiceOpTimeoutMs);
}

ServiceReply serviceFirewallRemoveRule(const QString &name)
{
    Json::Value args(Json::objectValue);
    args["name"] = wideToUtf8(name);
    return serviceRequest("firewall.removeRule", args, kServiceOpTimeoutMs);
}
