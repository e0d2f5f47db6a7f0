#pragma once
// The updater's client of the service pipe: one connection per request, one
// request frame out, one reply frame back. The service installs a package
// into its own folder when the updater may not write there, and rolls back
// by its own records.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace platform {
class PipeConnection;
}

namespace updater {

// The arguments of "update.apply", in the order they are sent.
struct ServiceApplyRequest {
    std::string install_dir;
    std::string package_path;
    std::string manifest_path;   // its signature lies beside it as ".sig"
    std::string manifest_sha256; // lowercase hex, or "" with package_sha256 ""
    std::string package_sha256;
    std::string version;         // the manifest's version
};

// The data of an "update.apply" reply; missing members read false / "".
struct ServiceApplyResult {
    bool applied = false;
    bool requires_elevation = false;
    bool reboot_required = false;
    std::string version;
    std::string old_version;
    std::string work_dir;
    std::string message;
};

constexpr std::uint32_t kServicePingTimeoutMs = 3000;
constexpr std::uint32_t kServiceUpdateTimeoutMs = 600000;

// How long a connect waits for room in the service's queue.
constexpr int kServiceConnectWaitMs = 200;

// Opens the service pipe, waiting up to kServiceConnectWaitMs for room. Error:
// "更新服务管道不可用（<n>）" (2: no service, 231: every slot busy, 5: refused).
bool connectUpdateService(platform::PipeConnection &pipe, std::string &error);

// Sends one request and reads its reply within `timeoutMs` in all; a
// service with every slot taken (no free slot at the connect, or its busy
// reply) is asked again up to 3 times after 50, 150 and 300 ms, each try
// within what is left of the time-out and none once it has passed. An
// answer the service left before it ended the connection (a refusal) counts
// even when the request could not be written. True when the service answered
// ok; `data` is then the reply's "data" (an empty object when absent). Errors: the connect text, the frame writer's text,
// "更新服务响应超时", "更新服务响应无效", the reply's "msg" or "service failed".
bool callUpdateService(const std::string &op, const Json::Value &args, Json::Value &data, std::string &error,
                       std::uint32_t timeoutMs);

// `running` tells whether the service answered "ping" with ok. Always true; a
// service that does not answer leaves `error` empty.
bool pingUpdateService(bool &running, std::string &error);

// The args object of an "update.apply" request.
Json::Value serviceApplyArgs(const ServiceApplyRequest &request);

// "update.apply"; true when the service answered ok, whatever `result.applied` says.
bool requestServiceApply(const ServiceApplyRequest &request, ServiceApplyResult &result, std::string &error);

// "update.rollback"; true when the service answered ok.
bool requestServiceRollback(bool &rolledBack, std::string &message, std::string &error);

} // namespace updater
