// The real dovrel_svc stops when told, whatever it is doing: with a client
// connected and idle, with a client whose operation runs a component-store
// tool that would take a minute, in the console and under the service
// manager. The tool is a script that records its own id and its child's and
// leaves a mark when it would have finished: the service must be gone, and
// the tool with all it started, while that mark is still far off.
#include "ServiceTestFixture.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipePath.h"
#include "platform/process/Process.h"
#include "platform/process/ServiceControl.h"
#include "platform/Firewall.h"
#include "platform/registry/Registry.h"
#include "service/host/ServiceConfig.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "support/ChildProcess.h"
#include "support/StoreLockFile.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Less than the 15 s an idle connection is kept and far less than the tool's
// minute: a service that waited for either would still be there.
constexpr int kGenerousExitWaitMs = 12000;

class ServiceStopTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // The tool: records its id and its sleeping child's, and marks the
        // moment it would have finished.
        const std::string tool = env().root() + "/windows/System32/Dism";
        dvtest::writeFile(tool, "#!/bin/sh\n"
                                "echo $$ > '" + mark("dism.pid") + "'\n"
                                "sleep 60 &\n"
                                "echo $! > '" + mark("sleep.pid") + "'\n"
                                "wait\n"
                                ": > '" + mark("dism.finished") + "'\n");
        ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (service_ > 0) {
            ::kill(service_, SIGKILL);
            ::waitpid(service_, nullptr, 0);
        }
        platform::ServiceStatus status;
        if (platform::ServiceControl::queryStatus(kServiceName, status) == platform::kOk && status.processId != 0) {
            ::kill(pid_t(status.processId), SIGKILL);
        }
        for (const char *name : {"dism.pid", "sleep.pid"}) {
            const pid_t pid = pidIn(name);
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
        ServiceTest::TearDown();
    }

    std::string mark(const std::string &name) { return env().root() + "/" + name; }

    pid_t pidIn(const std::string &name)
    {
        const std::string text = dvtest::readFile(mark(name));
        return text.empty() ? 0 : pid_t(std::atoi(text.c_str()));
    }

    static std::string svc() { return dvtest::builtProgram("dovrel_svc"); }

    static bool accepts()
    {
        platform::PipeConnection probe;
        return platform::PipeClient::connect(kServicePipeName, 100, probe) == platform::kOk;
    }

    // "dovrel_svc run" in the background.
    void startConsoleService()
    {
        std::string program = svc();
        std::string verb = "run";
        char *argv[] = {program.data(), verb.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&service_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(dvtest::waitSleeping(accepts, 60000));
    }

    // A connection that has been answered once and stays open.
    static platform::PipeConnection idleClient()
    {
        platform::PipeConnection conn;
        EXPECT_EQ(platform::PipeClient::connect(kServicePipeName, 1000, conn), platform::kOk);
        std::string reply;
        EXPECT_TRUE(writeServiceFrame(&conn, MakeServiceRequest("ping")));
        EXPECT_TRUE(readServiceFrame(&conn, reply, 60000));
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        return conn;
    }

    // A connection whose component-store analysis runs the tool, once the
    // tool and its child run.
    platform::PipeConnection clientInAnalysis()
    {
        platform::PipeConnection conn;
        EXPECT_EQ(platform::PipeClient::connect(kServicePipeName, 1000, conn), platform::kOk);
        EXPECT_TRUE(writeServiceFrame(&conn, MakeServiceRequest("clean.winsxs.analyze")));
        EXPECT_TRUE(dvtest::waitSleeping([this] { return pidIn("dism.pid") > 0 && pidIn("sleep.pid") > 0; }, 60000));
        return conn;
    }

    // Waits (generously) for the console service to exit; its wait status.
    bool consoleServiceExited(int &status)
    {
        const bool exited = dvtest::waitSleeping(
            [this, &status] { return ::waitpid(service_, &status, WNOHANG) == service_; }, kGenerousExitWaitMs);
        if (exited) {
            service_ = 0;
        }
        return exited;
    }

    // The tool and everything it started are gone, and it never finished.
    void expectToolEnded()
    {
        const pid_t dism = pidIn("dism.pid");
        const pid_t sleeper = pidIn("sleep.pid");
        ASSERT_GT(dism, 0);
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(dvtest::waitSleeping([&] { return !platform::processExists(dism) && !platform::processExists(sleeper); }, 60000))
            << "the tool or its child outlived the service";
        EXPECT_FALSE(platform::isRegularFile(mark("dism.finished")));
    }

    pid_t service_ = 0;
};

TEST_F(ServiceStopTest, AnIdleClientDoesNotHoldTheStop)
{
    startConsoleService();
    platform::PipeConnection idle = idleClient();
    ASSERT_EQ(::kill(service_, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(consoleServiceExited(status)) << "the service still runs while a client stays connected";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The client's connection ended with the service.
    std::string reply, error;
    EXPECT_FALSE(readServiceFrame(&idle, reply, 5000, &error));
    EXPECT_EQ(error, "PeekNamedPipe failed (peer closed)");
    const std::string log = logText();
    EXPECT_NE(log.find("IPC 服务端已停止"), std::string::npos) << log;
    EXPECT_EQ(log.find("IPC 连接线程未在"), std::string::npos) << log;
}

TEST_F(ServiceStopTest, AnOperationRunningAToolIsStoppedAndItsCallerAnswered)
{
    startConsoleService();
    platform::PipeConnection idle = idleClient();
    platform::PipeConnection busy = clientInAnalysis();
    ASSERT_EQ(::kill(service_, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(consoleServiceExited(status)) << "the service waited for the tool";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectToolEnded();
    // The caller whose operation was cut short is told why.
    std::string reply;
    ASSERT_TRUE(readServiceFrame(&busy, reply, 60000)) << "the caller got no answer";
    Json::Value answer;
    ASSERT_TRUE(ParseJsonText(reply, answer)) << reply;
    EXPECT_FALSE(answer["ok"].asBool());
    EXPECT_EQ(answer["err"].asUInt(), platform::kCancelled) << reply;
    EXPECT_EQ(answer["msg"].asString(), "DISM analyze stopped: the service is stopping");
}

// A service that is killed (SIGKILL, a crash) runs no stop of its own: the
// tool it ran and what the tool started end with it all the same.
TEST_F(ServiceStopTest, AKilledServiceLeavesNoToolRunning)
{
    startConsoleService();
    platform::PipeConnection busy = clientInAnalysis();
    ASSERT_EQ(::kill(service_, SIGKILL), 0);
    ASSERT_EQ(::waitpid(service_, nullptr, 0), service_);
    service_ = 0;
    expectToolEnded();
}

// A change that waits for a store another holder keeps locked holds up no
// stop: the service ends cleanly whether the wait ends first (the caller's
// time runs out) or the stop's bound does (the thread ends with the process).
TEST_F(ServiceStopTest, AChangeWaitingForALockedStoreDoesNotHoldTheStop)
{
    startConsoleService();
    const std::string lock = platform::storeLockPath(platform::Firewall::storePath());
    platform::makeDirs(platform::parentPath(platform::Firewall::storePath()));
    const int held = dvtest::openStoreLockFile(platform::Firewall::storePath());
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    platform::PipeConnection conn;
    ASSERT_EQ(platform::PipeClient::connect(kServicePipeName, 1000, conn), platform::kOk);
    ASSERT_TRUE(writeServiceFrame(&conn, R"({"id":1,"op":"firewall.addRule","args":{"name":"StopTest","port":"22"}})"));
    // The change waits once the service holds the lock file open.
    const std::string fdDir = "/proc/" + std::to_string(service_) + "/fd";
    const bool waiting = dvtest::waitSleeping(
        [&] {
            std::error_code ec;
            for (const auto &entry : std::filesystem::directory_iterator(fdDir, ec)) {
                std::error_code readError;
                if (std::filesystem::read_symlink(entry.path(), readError).string() == lock) {
                    return true;
                }
            }
            return false;
        },
        60000);
    ASSERT_EQ(::kill(service_, SIGTERM), 0);
    int status = 0;
    const bool exited = consoleServiceExited(status);
    ::close(held);
    ASSERT_TRUE(waiting) << "the change never waited for the lock";
    ASSERT_TRUE(exited) << "the service waited for a change that waits for a lock";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dvtest::readFile(platform::Firewall::storePath()).find("StopTest"), std::string::npos)
        << "the change was made after all";
}

// A store lock held by another process (a child of the test) until it is let go.
class OutsideLockHolder {
public:
    explicit OutsideLockHolder(const std::string &store)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            const int fd = dvtest::openStoreLockFile(store);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                ::_exit(1);
            }
            (void)!::write(ready[1], "x", 1);
            char c;
            (void)!::read(release_[0], &c, 1); // until the test lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char c = 0;
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~OutsideLockHolder() { letGo(); }
    bool held() const { return held_; }
    void letGo()
    {
        if (pid_ > 0) {
            ::close(release_[1]);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

private:
    pid_t pid_ = 0;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// Every line of the day's audit files.
std::string auditText(const std::string &logDir)
{
    std::string all;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(logDir, ec)) {
        if (entry.path().filename().string().rfind("audit-", 0) == 0) {
            all += dvtest::readFile(entry.path().string());
        }
    }
    return all;
}

// A change that waits for a store's lock when the stop begins is never made,
// however late in the stop the lock is let go, and its caller is told so
// before the service ends: the rows let the lock go at moments before and
// after the stop ends the connections' writes (2 s).
TEST_F(ServiceStopTest, AChangeWaitingForALockWhenTheStopBeginsIsNotMadeAndItsCallerIsAnswered)
{
    struct Row {
        const char *what;
        int letGoAfterMs; // after SIGTERM
        bool firewall;    // else registry.set on HKLM
    };
    const Row rows[] = {
        {"firewall, lock let go at once", 100, true},
        {"firewall, lock let go after the writes are cut", 2300, true},
        {"firewall, lock let go near the stop's end", 2900, true},
        {"registry, lock let go after the writes are cut", 2500, false},
        {"registry, lock let go near the stop's end", 2800, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        startConsoleService();
        const std::string store = row.firewall ? platform::Firewall::storePath()
                                               : platform::Registry::hiveFilePath(platform::Hive::LocalMachine);
        platform::makeDirs(platform::parentPath(store));
        OutsideLockHolder holder(store);
        ASSERT_TRUE(holder.held());
        // Served already (its program checked, its rights known), so that
        // what waits below is the change itself.
        platform::PipeConnection conn = idleClient();
        const std::string request =
            row.firewall
                ? R"({"id":7,"op":"firewall.addRule","args":{"name":"LateRule","port":"22"}})"
                : R"({"id":7,"op":"registry.set","args":{"hive":"HKLM","key":"SOFTWARE/Policies/Microsoft/Windows/Personalization","value":"LateValue","type":"dword","data":1}})";
        ASSERT_TRUE(writeServiceFrame(&conn, request));
        // The change waits once the service holds the lock file open.
        const std::string fdDir = "/proc/" + std::to_string(service_) + "/fd";
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] {
                std::error_code ec;
                for (const auto &entry : std::filesystem::directory_iterator(fdDir, ec)) {
                    std::error_code readError;
                    if (std::filesystem::read_symlink(entry.path(), readError).string() == platform::storeLockPath(store)) {
                        return true;
                    }
                }
                return false;
            },
            60000)) << [&] { std::string r; readServiceFrame(&conn, r, 100); return r + logText(); }();
        ASSERT_EQ(::kill(service_, SIGTERM), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(row.letGoAfterMs));
        holder.letGo();
        std::string reply;
        std::string error;
        ASSERT_TRUE(readServiceFrame(&conn, reply, 60000, &error)) << "the caller got no answer: " << error << logText();
        EXPECT_EQ(reply, R"({"err":1115,"id":7,"msg":"the service is stopping; nothing was changed","ok":false})");
        int status = 0;
        ASSERT_TRUE(consoleServiceExited(status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string text = dvtest::readFile(store);
        EXPECT_EQ(text.find(row.firewall ? "LateRule" : "LateValue"), std::string::npos) << "the change was made";
        const std::string audit = auditText(logDir());
        EXPECT_EQ(audit.find("开始"), std::string::npos) << audit;
        EXPECT_NE(audit.find("err=1115"), std::string::npos) << audit;
    }
}

TEST_F(ServiceStopTest, TheServiceManagersStopReturnsWhileAToolRuns)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "install needs root";
    }
    dvtest::ChildOptions options;
    options.timeoutMs = 60000;
    dvtest::ChildResult r = dvtest::runChild(svc(), {"install"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(dvtest::waitSleeping(accepts, 60000));
    platform::ServiceStatus status;
    ASSERT_EQ(platform::ServiceControl::queryStatus(kServiceName, status), platform::kOk);
    const pid_t servicePid = pid_t(status.processId);
    ASSERT_GT(servicePid, 0);

    platform::PipeConnection idle = idleClient();
    platform::PipeConnection busy = clientInAnalysis();
    // Well within the tool's minute and the 20 s the stop verb waits.
    r = dvtest::runChild(svc(), {"stop"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "[stop] 成功\n");
    EXPECT_FALSE(platform::processExists(servicePid));
    expectToolEnded();
    ASSERT_EQ(platform::ServiceControl::queryStatus(kServiceName, status), platform::kOk);
    EXPECT_EQ(status.state, platform::kServiceStopped);
    EXPECT_EQ(dvtest::runChild(svc(), {"uninstall"}, options).exitCode, 0);
}

} // namespace
