#pragma once
// A real "dovrel_svc run" on the test's own registry, firewall store and
// pipe folder, started and stopped by the test.
#include "platform/pipe/PipePath.h"
#include "platform/process/ServiceControl.h"
#include "shared/pipe/PipeFrame.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

// Ends a service of dvtest::spawnServiceRun and waits for it; `pid` becomes 0.
inline void svcClientEndService(pid_t &pid)
{
    dvtest::stopServiceRun(pid);
    pid = 0;
}

class SvcClientRunningService : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        env().setVar("ProgramData", env().root() + "/programdata");
        env().setVar("SystemRoot", env().root() + "/windows");
    }
    void TearDown() override
    {
        stopService();
        // A service an install test left running under the service manager.
        platform::ServiceStatus status;
        if (platform::ServiceControl::queryStatus("DovrelSvc", status) == platform::kOk && status.processId != 0) {
            ::kill(pid_t(status.processId), SIGKILL);
        }
        dvtest::TempEnvTest::TearDown();
    }

    static bool serviceSocketExists()
    {
        std::string socket;
        struct stat st {};
        return platform::pipeSocketPath(kServicePipeName, socket) == platform::kOk &&
               ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    // The service accepts connections (its socket can exist a moment before
    // it listens).
    static bool serviceAccepts()
    {
        std::string socket;
        if (platform::pipeSocketPath(kServicePipeName, socket) != platform::kOk || socket.size() >= sizeof(sockaddr_un::sun_path)) {
            return false;
        }
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socket.c_str(), socket.size());
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        return ok;
    }

    void startService()
    {
        service_ = dvtest::spawnServiceRun();
        ASSERT_GT(service_, 0);
        for (int i = 0; i < 2400 && !serviceAccepts(); ++i) { // a minute at most
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(serviceAccepts());
    }

    void stopService() { svcClientEndService(service_); }

    pid_t service_ = 0;
};
