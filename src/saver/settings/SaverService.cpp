/*
 * Sends single requests to the service over its pipe and reads the answers. ServiceCallRaw
 * connects, exchanges one frame each way, closes the pipe and picks ok, err and msg out of the
 * text; RunLockScreenSwitch sends a registry.set request through it and turns the result into an
 * exit code. Failures to connect, write or read come back in the same structure as the service's
 * own refusals.
 */
#include "saver/settings/SaverService.h"

#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeConnection.h"
#include "saver/settings/SaverLog.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"

#include <cstdlib>

namespace vx {

namespace {

const char *const kNotRunning = "dovrel 服务未运行（DovrelSvc）";
const char *const kServiceFailed = "服务返回失败";

// The error number that goes with a frame layer's failure text.
std::uint32_t frameErrorNumber(const std::string &text)
{
    // The match is on the wording, so a text changed in the frame layer must be changed here too,
    // or it falls through to kGeneralFailure.
    if (text == "read timeout") {
        return platform::kTimeout;
    }
    if (text.find("peer closed") != std::string::npos) {
        return 109; // broken pipe
    }
    if (text == "bad magic" || text == "bad frame length" || text == "frame too large") {
        return platform::kInvalidData;
    }
    return platform::kGeneralFailure;
}

} // namespace

bool ConnectServicePipe(platform::PipeConnection &out, platform::Error &error)
{
    error = platform::kFileNotFound;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Three timeouts in a row take about three seconds and return false with kTimeout in
        // `error`.
        error = platform::PipeClient::connect(kServicePipeName, 1000, out);
        if (error == platform::kOk) {
            return true;
        }
        if (error != platform::kTimeout) {
            return false; // only a busy service is worth another try
        }
    }
    return false;
}

bool FindJsonField(const std::string &text, const std::string &name, std::string &value)
{
    // The quotes and the colon are part of the search, so "err" does not match "errText". A blank
    // before the colon is not accepted, only blanks after it.
    const std::string key = "\"" + name + "\":";
    std::size_t pos = text.find(key);
    if (pos == std::string::npos) {
        return false;
    }
    pos += key.size();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    if (pos < text.size() && text[pos] == '"') {
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string::npos) {
            return false;
        }
        value = text.substr(pos + 1, close - pos - 1);
        return true;
    }
    // In {"ok":true,"err":5} this gives "true" for ok and "5" for err. Blanks before the comma
    // stay in the value.
    const std::size_t end = text.find_first_of(",}", pos);
    value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    return true;
}

SaverServiceReply ServiceCallRaw(const std::string &request)
{
    SaverServiceReply reply;
    platform::PipeConnection pipe;
    platform::Error error = platform::kOk;
    // The message is the same for each connect failure; only `err` tells a busy service from a
    // missing one.
    if (!ConnectServicePipe(pipe, error)) {
        reply.err = error;
        reply.msg = kNotRunning;
        return reply;
    }
    std::string errorText;
    std::string text;
    if (!writeServiceFrame(&pipe, request, &errorText)) {
        // The service answered (a refusal, say) and ended the connection
        // before the request came: that answer is the reply.
        if (!ReplyWaiting(&pipe, text)) {
            reply.err = frameErrorNumber(errorText);
            reply.msg = errorText;
            return reply;
        }
    } else if (!readServiceFrame(&pipe, text, 5000, &errorText)) {
        reply.err = frameErrorNumber(errorText);
        reply.msg = errorText;
        return reply;
    }
    pipe.close();
    std::string value;
    // A reply without this field leaves ok false, so text that is not understood counts as a
    // failure.
    if (FindJsonField(text, "ok", value)) {
        reply.ok = value == "true";
    }
    if (FindJsonField(text, "err", value)) {
        reply.err = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        // strtoul also accepts a sign, so "-1" would end up as 4294967295; a value that does not
        // begin with a digit counts as 0 instead.
        if (value.empty() || value[0] < '0' || value[0] > '9') {
            reply.err = 0;
        }
    }
    if (FindJsonField(text, "msg", value)) {
        reply.msg = value;
    }
    if (!reply.ok && reply.msg.empty()) {
        reply.msg = kServiceFailed;
    }
    return reply;
}

std::string LockScreenRequest(bool hide)
{
    // Four backslashes in this source are two in the request and one once the JSON is decoded.
    // `data` goes out as a bare number, 1 to hide and 0 to show.
    return std::string("{\"id\":1,\"op\":\"registry.set\",\"args\":{\"hive\":\"HKLM\",") +
           "\"key\":\"SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\Personalization\"," +
           "\"value\":\"NoLockScreen\",\"type\":\"dword\",\"data\":" + (hide ? "1" : "0") + "}}";
}

int RunLockScreenSwitch(bool hide)
{
    // Blocks the caller until the reply, a failure or a timeout; the outcome is logged before it
    // is reduced to 0 or 1.
    const SaverServiceReply reply = ServiceCallRaw(LockScreenRequest(hide));
    SaverLog("/nolock: enable=%d ok=%d err=%lu msg=%s", hide ? 1 : 0, reply.ok ? 1 : 0,
             static_cast<unsigned long>(reply.err), reply.msg.c_str());
    return reply.ok ? 0 : 1;
}

} // namespace vx
