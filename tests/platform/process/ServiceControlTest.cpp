/*
 * Drives service records through creation, change, query, start, stop and deletion, and checks the
 * exact error code of each refusal. The cases build a record with config() and then act on it by
 * name. Where a live service is needed, the test process plays it: it writes the status file or
 * calls reportStatus(), then reads back through queryStatus() what a controller would see. A
 * reported state counts only if its process runs the record's program, so the record must name the
 * right program before a report can show.
 */
#include "platform/process/Process.h"
#include "platform/process/ServiceControl.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform;

class ServiceControlTest : public dvtest::TempEnvTest {
protected:
    // Sets two failure actions that differ in type and delay, so that reading a record back can
    // check their number, order and values.
    static ServiceConfig config(const std::string &program, std::vector<std::string> args = {})
    {
        ServiceConfig c;
        c.displayName = "Test";
        c.programPath = program;
        c.arguments = std::move(args);
        c.startType = kServiceAutoStart;
        c.failureResetSeconds = 60;
        c.failureActions = {{ServiceFailureAction::Restart, 500}, {ServiceFailureAction::None, 0}};
        return c;
    }
};

TEST_F(ServiceControlTest, RecordLifecycleAndItsErrors)
{
    // Refused in turn: a name with a slash, an empty name, and a program path that is not
    // absolute.
    EXPECT_EQ(ServiceControl::createService("a/b", config("/bin/true")), kInvalidParameter);
    EXPECT_EQ(ServiceControl::createService("", config("/bin/true")), kInvalidParameter);
    EXPECT_EQ(ServiceControl::createService("T", config("bin/true")), kInvalidParameter);
    // The refused creation of "T" just above must have left no record, or these calls would find
    // one.
    EXPECT_EQ(ServiceControl::changeConfig("T", config("/bin/true")), kErrorServiceDoesNotExist);
    EXPECT_EQ(ServiceControl::deleteService("T"), kErrorServiceDoesNotExist);
    ServiceStatus status;
    EXPECT_EQ(ServiceControl::queryStatus("T", status), kErrorServiceDoesNotExist);

    // The blank in "a b" shows on reading back that arguments are kept apart and not split or
    // joined at blanks.
    ASSERT_EQ(ServiceControl::createService("T", config("/bin/true", {"a b", "--x"})), kOk);
    // Asks for another program on purpose: the path read below is still /bin/true, so a refused
    // creation overwrites nothing.
    EXPECT_EQ(ServiceControl::createService("T", config("/bin/false")), kErrorServiceExists);
    ServiceConfig read;
    ASSERT_EQ(ServiceControl::queryConfig("t", read), kOk); // names compare ignoring case
    EXPECT_EQ(read.programPath, "/bin/true");
    EXPECT_EQ(read.arguments, (std::vector<std::string> {"a b", "--x"}));
    EXPECT_EQ(read.startType, kServiceAutoStart);
    ASSERT_EQ(read.failureActions.size(), 2u);
    EXPECT_EQ(read.failureActions[0].type, std::uint32_t(ServiceFailureAction::Restart));
    EXPECT_EQ(read.failureActions[0].delayMs, 500u);

    // A record that was never started is stopped with process id 0, and a stop is refused as not
    // active, not as a missing service.
    ASSERT_EQ(ServiceControl::queryStatus("T", status), kOk);
    EXPECT_EQ(status.state, kServiceStopped);
    EXPECT_EQ(status.processId, 0u);
    EXPECT_EQ(ServiceControl::sendStop("T"), kErrorServiceNotActive);
    EXPECT_EQ(ServiceControl::deleteService("T"), kOk);
    EXPECT_EQ(ServiceControl::queryConfig("T", read), kErrorServiceDoesNotExist);
}

TEST_F(ServiceControlTest, StartWaitsForTheServiceToReport)
{
    ServiceConfig c = config("/bin/true");
    ASSERT_EQ(ServiceControl::createService("Quits", c), kOk);
    // The program ends long before the 5000 ms are over, so the start has to notice that end and
    // give a different code from the time-out below.
    EXPECT_EQ(ServiceControl::startService("Quits", 5000), kErrorProcessAborted); // ended without reporting

    // Never reports and outlives the wait even on a loaded machine; it says
    // who it is, so that it ends with the test and does not hold the test's
    // output open after it.
    struct EndSilent {
        std::string pidFile;
        ~EndSilent()
        {
            // It may still be on its way to writing its id.
            std::string pidText = dvtest::readFile(pidFile);
            // Waits for the line break, since text without it may be an id cut short; 600 rounds
            // of 100 ms bound this to about a minute.
            for (int i = 0; i < 600 && (pidText.empty() || pidText.back() != '\n'); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                pidText = dvtest::readFile(pidFile);
            }
            const pid_t pid = pid_t(std::atoi(pidText.c_str()));
            // Empty or unreadable text gives 0 from atoi, and kill with 0 would signal the test's
            // own process group.
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
    } endSilent {env().path("silent.pid")};
    // exec keeps the shell's process id, so the id written by echo is that of the sleep to be
    // killed later.
    c = config("/bin/sh", {"-c", "echo $$ > '" + endSilent.pidFile + "'; exec sleep 60"});
    ASSERT_EQ(ServiceControl::createService("Silent", c), kOk);
    EXPECT_EQ(ServiceControl::startService("Silent", 300), kErrorServiceRequestTimeout);

    c.startType = kServiceDisabled;
    ASSERT_EQ(ServiceControl::changeConfig("Silent", c), kOk);
    EXPECT_EQ(ServiceControl::startService("Silent", 300), kErrorServiceDisabled);
}

TEST_F(ServiceControlTest, StatusFileOfAGoneOrForeignProcessMeansStopped)
{
    ASSERT_EQ(ServiceControl::createService("S", config("/bin/true")), kOk);
    // This test program is alive but is not the service's program.
    ASSERT_TRUE(dvtest::writeFile(ServiceControl::statusFilePath("S"),
                                  "{\"pid\":" + std::to_string(::getpid()) + ",\"state\":4}"));
    ServiceStatus status;
    ASSERT_EQ(ServiceControl::queryStatus("S", status), kOk);
    EXPECT_EQ(status.state, kServiceStopped);
    // A status left by a process that is not the service's counts as an aborted run, not as an
    // orderly stop.
    EXPECT_EQ(status.win32ExitCode, kErrorProcessAborted);
    EXPECT_EQ(ServiceControl::sendStop("S"), kErrorServiceNotActive);

    // The reported state of a live service process is what queries see.
    ASSERT_EQ(ServiceControl::changeConfig("S", config(ownExecutablePath())), kOk);
    // The record now names this test's own executable, so a report from this process is believed.
    // The report sets no process id, yet the query returns this one's.
    ServiceStatus report;
    report.state = kServiceStopPending;
    ASSERT_EQ(ServiceControl::reportStatus("S", report), kOk);
    ASSERT_EQ(ServiceControl::queryStatus("S", status), kOk);
    EXPECT_EQ(status.state, kServiceStopPending);
    EXPECT_EQ(status.processId, std::uint32_t(::getpid()));
    // A service that is already stopping is still active, hence a different refusal from the one
    // for a stopped service.
    EXPECT_EQ(ServiceControl::sendStop("S"), kErrorServiceCannotAcceptCtrl);

    // A reported stop whose process still lives is still pending: whoever
    // waits for the stop must not start or replace the service yet.
    report.state = kServiceStopped;
    ASSERT_EQ(ServiceControl::reportStatus("S", report), kOk);
    ASSERT_EQ(ServiceControl::queryStatus("S", status), kOk);
    EXPECT_EQ(status.state, kServiceStopPending);
    EXPECT_EQ(status.processId, std::uint32_t(::getpid()));

    // Matching the record's program is not enough to attach: no startService() launched this
    // process.
    EXPECT_EQ(ServiceControl::attachDispatcher("S"), kErrorFailedServiceControllerConnect);
}

} // namespace
