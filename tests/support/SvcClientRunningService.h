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
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

// Starts "dovrel_svc run" with its output on /dev/null; the process id, 0 on failure.
inline pid_t svcClientSpawnService()
{
    std::string program = dvtest::builtProgram("dovrel_svc");
    std::string verb = "run";
    char *argv[] = {program.data(), verb.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a service started above and waits for it; `pid` becomes 0.
inline void svcClientEndService(pid_t &pid)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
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

    void startService()
    {
        service_ = svcClientSpawnService();
        ASSERT_GT(service_, 0);
        for (int i = 0; i < 400 && !serviceSocketExists(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(serviceSocketExists());
    }

    void stopService() { svcClientEndService(service_); }

    pid_t service_ = 0;
};
