#pragma once
// The desktop program's side of the privileged service's pipe: one request
// per connection (connect, write one frame, read one frame, close), every
// failure turned into a ServiceReply, and the connect alone as the test of
// whether the service runs. Free functions without shared state; they block
// the calling thread up to their time-outs and may run on any thread.
#include "platform/Error.h"

#include <QString>

#include <json/value.h>

#include <cstdint>
#include <string>

namespace platform {
class PipeConnection;
}

// Time-out of every settings-centre operation and of the probe.
constexpr std::uint32_t kServiceOpTimeoutMs = 5000;
constexpr std::uint32_t kServiceProbeTimeoutMs = 300;

struct ServiceReply {
    bool ok = false;
    std::uint32_t err = 0; // a Windows error number: the client's own or the service's "err"
    std::string msg;       // UTF-8: the client's failure text or the service's "msg"
    Json::Value data;      // the service's "data", null when the reply holds none

    // "成功" when ok; else "err=N", the system text in full-width
    // parentheses when there is one, and a blank and the message when there is one.
    QString toText() const;
};

// Connects to the service's pipe, waiting while every slot is busy until
// `timeoutMs` has passed. kOk with `out` open; else kFileNotFound when no
// service listens, kErrorPipeBusy (231) when it stayed busy, or the reason.
platform::Error openServicePipe(std::uint32_t timeoutMs, platform::PipeConnection &out);

// The probe: a connect with 300 ms, closed at once. True when the service runs.
bool probeService();

// One request and its reply, within `timeoutMs` in all: the connect wait,
// the write and the wait for the reply share it. A service that answers busy
// (every slot taken, error 231) is asked again up to 3 times, after 50, 150
// and 300 ms, each try within what is left of the time-out; no try starts
// once it has passed, and its last busy reply is returned when it stays busy
// (or the last try ran out of time). An answer the service left before it
// ended the connection (a refusal) is the reply even when the request could
// not be written.
ServiceReply serviceRequest(const std::string &op, const Json::Value &args, std::uint32_t timeoutMs);

// The text of a Windows error number in the program's language (as the
// language switcher set it, platform::errorMessage), "" for numbers it has
// no text for.
QString win32ErrorText(std::uint32_t code);

// UTF-8 of the text ("" for empty text).
std::string wideToUtf8(const QString &text);

// The four operations of the system page, 5000 ms each.
ServiceReply serviceRegistrySet(const std::string &hive, const std::string &key, const std::string &value,
                                const std::string &type, const Json::Value &data);
ServiceReply serviceRegistryDelete(const std::string &hive, const std::string &key, const std::string &value);
ServiceReply serviceFirewallAddRule(const QString &name, const QString &app, const QString &port,
                                    const std::string &protocol, const std::string &direction,
                                    const std::string &action);
ServiceReply serviceFirewallRemoveRule(const QString &name);
