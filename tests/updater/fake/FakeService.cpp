// A service program for the service-control tests, started by the service
// manager as: dv_fake_service <service name> [mode]
//   mode "ignore-term"  stays running after SIGTERM
//   mode "fail-start"   reports the start failed and ends
// Otherwise it reports running and, on SIGTERM, stopped. Runs at most 120 s.
#include "platform/process/ServiceControl.h"

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_term = 0;

void onTerm(int)
{
    g_term = 1;
}

void report(const std::string &name, std::uint32_t state, std::uint32_t exitCode = 0)
{
    platform::ServiceStatus status;
    status.state = state;
    status.win32ExitCode = exitCode;
    platform::ServiceControl::reportStatus(name, status);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || platform::ServiceControl::attachDispatcher(argv[1]) != platform::kOk)
        return 2;
    const std::string name = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode == "fail-start") {
        report(name, platform::kServiceStopped, platform::kErrorServiceSpecificError);
        return 1;
    }
    std::signal(SIGTERM, mode == "ignore-term" ? SIG_IGN : onTerm);
    report(name, platform::kServiceRunning);
    for (int i = 0; i < 1200 && !g_term; ++i)
        ::usleep(100 * 1000);
    report(name, platform::kServiceStopped);
    return 0;
}
