#pragma once
// The system's services around an install that replaces the service program:
// stopped right before the apply and started again after it. Services are
// handled in the order "DovrelSvc", "dovrelsrv"; one that is not installed is
// skipped.
#include <string>

namespace updater {

// True when the service is stopped afterwards: not installed, not running,
// or it stopped within 20 s of the stop request. A service still running a
// second after the request (or later) is not waited for.
bool stopService(const std::string &name);

// Stops both services. Errors: "DovrelSvc 未能停止，更新已取消",
// "dovrelsrv 未能停止，更新已取消".
bool stopUpdateServices(std::string &error);

// Starts both services (up to 15 s each); a failure is logged
// ("更新后 <name> 启动失败：<code>") and the other is still started.
void startUpdateServices();

} // namespace updater
