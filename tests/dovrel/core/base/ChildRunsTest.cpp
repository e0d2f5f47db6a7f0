// The runs the desktop waits for: nothing a run started outlives the run's
// end or the program, however either ends, not even what left the run's
// process group with setsid.
#include "dovrel/core/base/ChildRuns.h"
#include "dovrel/core/base/GuardedRun.h"
#include "platform/process/ExecArgs.h"
#include "platform/process/Process.h"
#include "support/QtWait.h"
#include "support/RunDescendants.h"
#include "support/TestEnv.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ChildRunsTest : public dvtest::TempEnvTest {
protected:
    static GuardedRun *startRun(const dvtest::RunDescendants &run, bool endAtOnce)
    {
        GuardedRun *process = newChildRun(nullptr, QStringLiteral("test run"));
        const std::vector<std::string> command = run.command(endAtOnce);
        QStringList args;
        for (std::size_t i = 1; i < command.size(); ++i) {
            args << QString::fromStdString(command[i]);
        }
        process->start(QString::fromStdString(command[0]), args);
        return process;
    }
};

} // namespace

TEST_F(ChildRunsTest, NothingARunStartedOutlivesItsEnd)
{
    enum class End { ByItself, Ended, ProgramsEnd, Destroyed };
    struct Case {
        const char *name;
        End end;
    };
    const Case cases[] = {
        // The run's program ends and leaves both sleepers behind.
        {"the run ends by itself", End::ByItself},
        // A time-out ends the run (what the feedback and update checks do).
        {"the run is ended", End::Ended},
        {"the program's end", End::ProgramsEnd},
        // A running process object deleted (its owner went first).
        {"the process object destroyed", End::Destroyed},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = env().path("run" + std::to_string(++n));
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        dvtest::RunDescendants descendants(dir);
        std::unique_ptr<GuardedRun> process(startRun(descendants, c.end == End::ByItself));
        ASSERT_TRUE(process->waitForStarted(60000));
        ASSERT_TRUE(descendants.started());
        switch (c.end) {
        case End::ByItself:
            ASSERT_TRUE(process->waitForFinished(60000));
            // The program's own end, as it ended.
            EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process->exitCode(), 3);
            break;
        case End::Ended:
            endChildRun(process.get());
            ASSERT_TRUE(process->waitForFinished(60000));
            EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
            break;
        case End::ProgramsEnd:
            EXPECT_EQ(childRunsGoing(), 1);
            EXPECT_TRUE(endChildRuns(60000));
            EXPECT_EQ(childRunsGoing(), 0);
            break;
        case End::Destroyed:
            process.reset();
            break;
        }
        EXPECT_TRUE(descendants.gone());
    }
}

// The run's program, and the program standing in for the desktop: it starts a
// run through the same library code and waits until it is killed.
TEST(ChildRunsChild, StartsARunAndWaits)
{
    const QString dir = qEnvironmentVariable("DV_CHILD_RUNS_DIR");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "run by NothingOfARunOutlivesTheProgramKilled";
    }
    const dvtest::RunDescendants descendants(dir.toStdString());
    const std::vector<std::string> command = descendants.command(false);
    GuardedRun *process = newChildRun(nullptr, QStringLiteral("test run"));
    process->start(QString::fromStdString(command[0]),
                   {QString::fromStdString(command[1]), QString::fromStdString(command[2])});
    ASSERT_TRUE(process->waitForStarted(60000));
    dvtest::waitWithEvents([] { return false; }, 600000);
}

// kill -9 of the program while a run goes: the run's guard ends both
// sleepers, the one in the run's group and the one in a session of its own.
TEST_F(ChildRunsTest, NothingOfARunOutlivesTheProgramKilled)
{
    const std::string dir = env().path("killed");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    char self[4096] = {0};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    platform::Environment childEnv = platform::currentEnvironment();
    childEnv["DV_CHILD_RUNS_DIR"] = dir;
    const platform::ExecArray argv =
        platform::execArgv(self, {"--gtest_filter=ChildRunsChild.StartsARunAndWaits"});
    const platform::ExecArray envp = platform::execEnvp(childEnv);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::execve(self, argv.get(), envp.get());
        ::_exit(127);
    }
    dvtest::RunDescendants descendants(dir);
    const bool started = descendants.started();
    ::kill(program, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(descendants.gone());
}
