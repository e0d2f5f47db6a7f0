/*
 * Drives the service's record through ServiceControl, together with two things kept beside it: the
 * client path in the registry and the polkit action file. Install writes the record, the client
 * and the action file in that order and starts the service last; uninstall takes these away from
 * an installed service only once it has stopped. A state that already matches the request, running
 * on a start or not active on a stop, counts as success. Stopping relies on WaitServiceStopped,
 * because a sent stop is only a request.
 */
#include "service/host/ServiceInstall.h"

#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/process/ServiceControl.h"
#include "service/ipc/ClientCheck.h"
#include "service/host/PolkitPolicy.h"
#include "service/host/ServiceConfig.h"
#include "service/SvcLog.h"

#include <chrono>
#include <thread>

using platform::ServiceControl;

namespace {

// Tries to create first and lets the "exists" error choose the update, so no separate query can go
// stale between the check and the write. A failed update is logged but does not end the install:
// the service then goes on with the record it has.
platform::Error createOrUpdate(const platform::ServiceConfig &config)
{
    platform::Error err = ServiceControl::createService(kServiceName, config);
    if (err == platform::kErrorServiceExists) {
        err = ServiceControl::changeConfig(kServiceName, config);
        if (err != platform::kOk) {
            WriteSvcLog(kSvcLogWarn, "ChangeServiceConfig 失败%s", Win32ErrorText(err).c_str());
        }
        WriteSvcLog(kSvcLogInfo, "服务已存在，更新配置为 %s", platform::serviceCommandLine(config).c_str());
        return platform::kOk;
    }
    if (err != platform::kOk) {
        WriteSvcLog(kSvcLogError, "CreateService 失败%s", Win32ErrorText(err).c_str());
    }
    return err;
}

// The polkit action goes with the service; a file that cannot be removed is
// only logged.
void removePolicy()
{
    const platform::Error err = RemovePolkitPolicy();
    if (err != platform::kOk) {
        WriteSvcLog(kSvcLogWarn, "删除 polkit 动作文件失败：%s%s", PolkitPolicyPath().c_str(),
                    Win32ErrorText(err).c_str());
    }
}

} // namespace

// Both checks on the program come before anything is recorded. Later steps return at the first
// error and leave the earlier ones in place; a repeated install then takes the update branch of
// createOrUpdate.
platform::Error InstallAndStartService(const std::string &exePath, const std::string &clientPath)
{
    if (exePath.empty()) {
        return platform::kInvalidParameter;
    }
    if (!platform::isRegularFile(exePath)) {
        WriteSvcLog(kSvcLogError, "安装失败：找不到 %s", exePath.c_str());
        return platform::kFileNotFound;
    }
    const platform::ServiceConfig config = BuildServiceConfig(exePath);
    platform::Error err = createOrUpdate(config);
    if (err != platform::kOk) {
        return err;
    }

    // For a program at /opt/app/svc and an empty clientPath, the default is looked up for the
    // folder /opt/app.
    const std::string client = clientPath.empty() ? DefaultClientPath(platform::parentPath(exePath)) : clientPath;
    err = platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, client,
                                        platform::RegView::View64);
    if (err != platform::kOk) {
        WriteSvcLog(kSvcLogError, "写客户端白名单失败%s", Win32ErrorText(err).c_str());
        return err;
    }

    err = InstallPolkitPolicy();
    if (err != platform::kOk) {
        WriteSvcLog(kSvcLogError, "写 polkit 动作文件失败：%s%s", PolkitPolicyPath().c_str(),
                    Win32ErrorText(err).c_str());
        return err;
    }

    // The start comes last so that a service started here finds its client path and action file
    // already written. One that is running already is not restarted.
    err = ServiceControl::startService(kServiceName);
    if (err != platform::kOk && err != platform::kErrorServiceAlreadyRunning) {
        WriteSvcLog(kSvcLogError, "StartService 失败%s", Win32ErrorText(err).c_str());
        return err;
    }
    WriteSvcLog(kSvcLogInfo, "服务安装完成：%s（客户端白名单 %s）", exePath.c_str(), client.c_str());
    return platform::kOk;
}

platform::Error UninstallService(int stopWaitMs, bool *wasInstalled)
{
    platform::ServiceStatus status;
    platform::Error err = ServiceControl::queryStatus(kServiceName, status);
    // Set before any return below, so the caller has an answer on failure too. A query that fails
    // for another reason still reads as installed.
    if (wasInstalled) {
        *wasInstalled = err != platform::kErrorServiceDoesNotExist;
    }
    // The action file may outlast the service's record, so it is removed here as well.
    if (err == platform::kErrorServiceDoesNotExist) {
        removePolicy();
        return platform::kOk;
    }
    if (err != platform::kOk) {
        return err;
    }
    if (status.state != platform::kServiceStopped) {
        const platform::Error stopErr = ServiceControl::sendStop(kServiceName);
        // The service can change state between the query and the stop. Not active, or not taking
        // controls just now, may mean that it is ending already, so both are left to the wait
        // below instead of failing.
        const bool waitable = stopErr == platform::kOk || stopErr == platform::kErrorServiceNotActive ||
                              stopErr == platform::kErrorServiceCannotAcceptCtrl;
        if (!waitable) {
            WriteSvcLog(kSvcLogError, "停止服务失败，未删除服务%s", Win32ErrorText(stopErr).c_str());
            return stopErr;
        }
        if (!WaitServiceStopped(stopWaitMs)) {
            WriteSvcLog(kSvcLogWarn, "服务在 20 秒内没停下来，未删除服务");
            return platform::kTimeout;
        }
    }
    // The result is held back until the registry key and the action file have been dealt with: a
    // failed delete does not skip that cleanup, and its error is still what the caller gets.
    err = ServiceControl::deleteService(kServiceName);
    platform::Registry::deleteTree(platform::Hive::LocalMachine, kServiceKey, platform::RegView::View64);
    removePolicy();
    if (err != platform::kOk) {
        WriteSvcLog(kSvcLogError, "DeleteService 失败%s", Win32ErrorText(err).c_str());
        return err;
    }
    WriteSvcLog(kSvcLogInfo, "服务已卸载");
    return platform::kOk;
}

platform::Error StartInstalledService()
{
    const platform::Error err = ServiceControl::startService(kServiceName);
    return err == platform::kErrorServiceAlreadyRunning ? platform::kOk : err;
}

platform::Error StopInstalledService()
{
    const platform::Error err = ServiceControl::sendStop(kServiceName);
    if (err == platform::kErrorServiceNotActive) {
        return platform::kOk;
    }
    if (err != platform::kOk) {
        return err;
    }
    // A status query that fails during the wait is reported as kTimeout too, since the wait only
    // tells stopped from not stopped.
    return WaitServiceStopped() ? platform::kOk : platform::kTimeout;
}

platform::Error QueryServiceInfo(ServiceInfo &info)
{
    // Clears what a reused struct held before, so the early returns leave defaults and not an
    // older answer.
    info = ServiceInfo();
    platform::ServiceStatus status;
    const platform::Error err = ServiceControl::queryStatus(kServiceName, status);
    if (err == platform::kErrorServiceDoesNotExist) {
        return platform::kOk;
    }
    if (err != platform::kOk) {
        return err;
    }
    info.installed = true;
    info.state = status.state;
    info.running = status.state == platform::kServiceRunning;
    info.processId = status.processId;
    platform::ServiceConfig config;
    // The start type is an extra: when the configuration cannot be read it stays 0 and the query
    // still succeeds.
    if (ServiceControl::queryConfig(kServiceName, config) == platform::kOk) {
        info.startType = config.startType;
    }
    return platform::kOk;
}

// The state is read before the time is checked, so even a timeout of 0 gets one query. The wait
// can overrun by about one sleep: with 500 ms the polls fall near 0, 200, 400 and 600 ms, and the
// last one gives up. The steady clock keeps changes of the system time out of it.
bool WaitServiceStopped(int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        platform::ServiceStatus status;
        if (ServiceControl::queryStatus(kServiceName, status) != platform::kOk) {
            return false;
        }
        if (status.state == platform::kServiceStopped) {
            return true;
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}
