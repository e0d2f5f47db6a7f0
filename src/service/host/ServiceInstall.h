#pragma once
// Installing, removing, starting, stopping and querying the service itself.
// Every function returns a Windows error number (0 on success).
#include "platform/Error.h"

#include <cstdint>
#include <string>

struct ServiceInfo {
    bool installed = false;
    bool running = false;         // state is running
    std::uint32_t state = 0;      // 0 when the status cannot be read
    std::uint32_t startType = 0;  // 0 when the configuration cannot be read
    std::uint32_t processId = 0;  // 0 when not running
};

// Records (or reconfigures) the service for the program at `exePath`,
// records `clientPath` (empty: the desktop program beside `exePath`) as the
// trusted client, writes the polkit action file (PolkitPolicy.h) and starts
// the service. Fails when the client or the action file cannot be written or
// the service does not start (an already running service is fine).
platform::Error InstallAndStartService(const std::string &exePath, const std::string &clientPath);

// Stops the service and removes its record, the recorded client and the
// polkit action file. A
// service that does not stop within `stopWaitMs` keeps its record (kTimeout).
// A service that is not installed is left alone (0, with `wasInstalled`
// false when given).
platform::Error UninstallService(int stopWaitMs = 20000, bool *wasInstalled = nullptr);

// Starts the service; one that runs already counts as started.
platform::Error StartInstalledService();

// Stops the service and waits up to 20 s: kTimeout when it did not stop. A
// service that does not run counts as stopped.
platform::Error StopInstalledService();

// Fills `info`; a service that is not installed is 0 with installed false.
platform::Error QueryServiceInfo(ServiceInfo &info);

// Polls every 200 ms until the service reports stopped; false after
// `timeoutMs` or when a query fails.
bool WaitServiceStopped(int timeoutMs = 20000);
