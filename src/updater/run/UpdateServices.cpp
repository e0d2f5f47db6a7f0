/*
 * Stops a fixed pair of services before an install and starts them again afterwards. stopService
 * sends the request and then polls the reported state until the service is down, clearly refuses,
 * or runs out of time. stopUpdateServices turns such a failure into the error that cancels the
 * update, while startUpdateServices only logs a failure and goes on. Both loops walk the same name
 * table, so its order is the stop order as well as the start order.
 */
#include "updater/run/UpdateServices.h"

#include "platform/process/ServiceControl.h"
#include "shared/update/settings/UpdateLog.h"

#include <chrono>
#include <thread>

namespace updater {

namespace {

const char *const kServiceNames[] = {"DovrelSvc", "dovrelsrv"};
constexpr int kStopWaitMs = 20000;
constexpr int kStartWaitMs = 15000;
// A service reports stop-pending only a moment after the stop request:
// "running" is read again until this much time has passed.
constexpr int kStopSettleMs = 1000;
constexpr int kPollMs = 100;

} // namespace

bool stopService(const std::string &name)
{
    platform::ServiceStatus status;
    platform::Error err = platform::ServiceControl::queryStatus(name, status);
    if (err == platform::kErrorServiceDoesNotExist)
        return true;
    if (err != platform::kOk)
        return false;
    err = platform::ServiceControl::sendStop(name);
    if (err != platform::kOk && err != platform::kErrorServiceNotActive)
        return false;
    // When the service was not active, no request went out and the settle time below does not
    // apply: reading "running" then fails at once.
    const bool stopSent = err == platform::kOk;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (platform::ServiceControl::queryStatus(name, status) != platform::kOk)
            return false;
        if (status.state == platform::kServiceStopped)
            return true;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // With a request sent, "running" at 900 ms is polled again but at 1000 ms it fails. A
        // service that reports stop-pending instead gets the full 20000 ms.
        if (status.state == platform::kServiceRunning && !(stopSent && waited < kStopSettleMs))
            return false;
        if (waited >= kStopWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

bool stopUpdateServices(std::string &error)
{
    for (const char *name : kServiceNames) {
        // The first failure ends the loop, so dovrelsrv gets no stop request if DovrelSvc stays
        // up.
        if (!stopService(name)) {
            error = std::string(name) + " 未能停止，更新已取消";
            return false;
        }
    }
    return true;
}

void startUpdateServices()
{
    for (const char *name : kServiceNames) {
        platform::ServiceConfig config;
        const platform::Error query = platform::ServiceControl::queryConfig(name, config);
        if (query == platform::kErrorServiceDoesNotExist)
            continue;
        // A failed config query skips the start but shares its log line.
        platform::Error err = query;
        if (err == platform::kOk) {
            err = platform::ServiceControl::startService(name, kStartWaitMs);
            if (err == platform::kErrorServiceAlreadyRunning)
                err = platform::kOk;
        }
        if (err != platform::kOk)
            update_engine::logLine("ERROR", "更新后 %s 启动失败：%lu", name, (unsigned long)err);
    }
}

} // namespace updater
