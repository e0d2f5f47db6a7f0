#pragma once
// The service control manager: installs, starts, stops and queries services,
// and lets a service program report its state.
//
// A service's configuration is recorded under
// HKLM\SYSTEM\CurrentControlSet\Services\NAME in the registry. Starting it
// runs its program detached with its argument list; the started process
// learns that it runs under the manager through attachDispatcher() and
// reports its state with reportStatus(), which writes the status file
// "NAME.pid" in the pipe folder. A service's state is read from that file and
// from whether its process still lives: a service is stopped once its process
// is gone (until then a reported stop reads as stop-pending). Stopping sends
// SIGTERM.
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Windows error numbers of the service manager.
constexpr Error kErrorServiceRequestTimeout = 1053;   // the service did not answer the start in time
constexpr Error kErrorServiceAlreadyRunning = 1056;
constexpr Error kErrorServiceDisabled = 1058;
constexpr Error kErrorServiceDoesNotExist = 1060;
constexpr Error kErrorServiceCannotAcceptCtrl = 1061;
constexpr Error kErrorServiceNotActive = 1062;
constexpr Error kErrorFailedServiceControllerConnect = 1063;
constexpr Error kErrorServiceSpecificError = 1066;
constexpr Error kErrorProcessAborted = 1067;
constexpr Error kErrorServiceExists = 1073;
constexpr Error kErrorCallNotImplemented = 120;

// The text of one of the numbers above (or of kShutdownInProgress, which a
// stopping service answers), "" for any other number.
std::string serviceErrorText(Error err);

// Service states and start types, with their Windows numbers.
constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceStartPending = 2;
constexpr std::uint32_t kServiceStopPending = 3;
constexpr std::uint32_t kServiceRunning = 4;

constexpr std::uint32_t kServiceAutoStart = 2;
constexpr std::uint32_t kServiceDemandStart = 3;
constexpr std::uint32_t kServiceDisabled = 4;

constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;

struct ServiceFailureAction {
    enum Type : std::uint32_t { None = 0, Restart = 1 };
    std::uint32_t type = None;
    std::uint32_t delayMs = 0;
};

struct ServiceConfig {
    std::string displayName;
    std::string description;
    std::string programPath;             // absolute path of the service program
    std::vector<std::string> arguments;  // passed as a list, never through a shell
    std::uint32_t serviceType = kServiceWin32OwnProcess;
    std::uint32_t startType = kServiceDemandStart;
    std::uint32_t errorControl = 1;      // normal
    bool delayedAutoStart = false;
    std::string account;                 // "" is the machine's own account (LocalSystem)
    std::uint32_t failureResetSeconds = 0;
    std::vector<ServiceFailureAction> failureActions;
};

struct ServiceStatus {
    std::uint32_t serviceType = kServiceWin32OwnProcess;
    std::uint32_t state = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    std::uint32_t processId = 0; // 0 when the service does not run
};

// The command line the manager runs, in the Windows form: the quoted program
// path followed by the arguments (for records and logs; starting never parses it).
std::string serviceCommandLine(const ServiceConfig &config);

class ServiceControl {
public:
    // The registry key (below HKLM) of a service.
    static std::string serviceKey(const std::string &name);

    // Records a new service. kErrorServiceExists when it is recorded already,
    // kInvalidParameter for a bad name or a relative program path,
    // kAccessDenied when not elevated.
    static Error createService(const std::string &name, const ServiceConfig &config);
    // Replaces the configuration of a recorded service.
    static Error changeConfig(const std::string &name, const ServiceConfig &config);
    static Error queryConfig(const std::string &name, ServiceConfig &out);
    // Removes the record. The caller stops the service first.
    static Error deleteService(const std::string &name);

    // Starts the service and waits up to `timeoutMs` until it reports
    // running. kErrorServiceAlreadyRunning when it runs already,
    // kErrorServiceDisabled, kErrorServiceRequestTimeout when it did not
    // report in time, kErrorProcessAborted when its process ended before it
    // reported, or the exit code it reported when it stopped at once.
    static Error startService(const std::string &name, int timeoutMs = 30000);

    // Asks the service to stop (SIGTERM) and returns at once.
    // kErrorServiceNotActive when it does not run, kErrorServiceCannotAcceptCtrl
    // while it is starting or stopping, kAccessDenied when the process may not
    // be signalled.
    static Error sendStop(const std::string &name);

    // The state of a recorded service; kServiceStopped with pid 0 when it
    // does not run.
    static Error queryStatus(const std::string &name, ServiceStatus &out);

    // Service side. kOk when this process was started by startService() for
    // `name` (its standard output and error then go to /dev/null);
    // kErrorFailedServiceControllerConnect otherwise.
    static Error attachDispatcher(const std::string &name);
    // Records this process's state for `name` (processId is filled in here).
    static Error reportStatus(const std::string &name, const ServiceStatus &status);

    // The status file of a service.
    static std::string statusFilePath(const std::string &name);
};

} // namespace platform
