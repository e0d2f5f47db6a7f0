// The dovrel_svc program as a user runs it: verbs, console texts, exit codes,
// and the service's life under the service manager and in the console.
#include "ServiceTestFixture.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipePath.h"
#include "platform/registry/Registry.h"
#include "platform/process/ServiceControl.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/Dispatch.h"
#include "service/host/ServiceConfig.h"
#include "service/host/ServiceInstall.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built dovrel_svc program as a child process and judges it by exit code, console text,
// log lines, registry keys and files left behind. Verbs that finish go through run(), which blocks
// until the child ends. The console mode goes through startForeground(), which returns once the
// service socket exists, after which python() sends requests over that socket. Both modes work on
// the per-test folder given by env(), so a test can prepare a store or a rule file first and
// inspect it afterwards. A few tests call the install, uninstall or dispatch functions in process,
// to reach failures or to compare replies.
extern char **environ;

namespace {

std::string svc()
{
    return dvtest::builtProgram("dovrel_svc");
}

// Two kinds of process can outlive a failed test: the installed service, found through its
// recorded status, and the child this fixture spawned, held in background_. TearDown deals with
// each in its own way, because only the spawned child can be reaped with waitpid.
class ServiceProgramTest : public ServiceTest {
protected:
    void TearDown() override
    {
        killService();
        // A negative pid makes kill() address a whole process group, which is how the sleeps
        // started by the shell in the uninstall test end with it. If killService() has already
        // killed that shell, it stays a zombie until the waitpid here, so its pid cannot have been
        // reused in between.
        if (background_ > 0) {
            ::kill(groupLeader_ ? -background_ : background_, SIGKILL);
            ::waitpid(background_, nullptr, 0);
        }
        ServiceTest::TearDown();
    }

    // Ends a service process a failed test left behind.
    void killService()
    {
        platform::ServiceStatus status;
        // The check for a zero processId matters: a stopped service reports pid 0, and kill(0,
        // SIGKILL) would signal the test's own process group.
        if (platform::ServiceControl::queryStatus(kServiceName, status) == platform::kOk && status.processId != 0) {
            ::kill(pid_t(status.processId), SIGKILL);
        }
    }

    // Runs one verb to its end with a limit of 60000 ms. The uid serves as gid too, so passing
    // 65534 changes both.
    static dvtest::ChildResult run(const std::vector<std::string> &args, int uid = -1,
                                   const std::map<std::string, std::string> &extraEnv = {})
    {
        dvtest::ChildOptions options;
        options.env = extraEnv;
        options.uid = uid;
        options.gid = uid;
        options.timeoutMs = 60000;
        return dvtest::runChild(svc(), args, options);
    }

    // Starts "dovrel_svc run" (or a copy of it) in the background with its output in a file.
    void startForeground(const std::string &programPath = svc())
    {
        const std::string out = env().root() + "/run.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only descriptor 1 goes to the file; standard error stays that of the test run. O_TRUNC
        // drops the text of an earlier start under the same root.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv needs writable char pointers, so the strings are copied into locals that live until
        // posix_spawn has returned.
        std::string program = programPath;
        std::string verb = "run";
        char *argv[] = {program.data(), verb.data(), nullptr};
        ASSERT_EQ(posix_spawn(&background_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The output file appears as soon as the child is spawned, before the program has done
        // anything, so the socket is the real sign that the service is up. Tests may send requests
        // right after this call.
        ASSERT_TRUE(dvtest::waitSleeping([this] { return platform::isRegularFile(runOutput()) && socketExists(); }, 60000));
    }
    std::string runOutput() { return env().root() + "/run.out"; }

    static std::string socketPath()
    {
        std::string path;
        platform::pipeSocketPath(kServicePipeName(), path);
        return path;
    }
    static const char *kServicePipeName() { return "dovrel.svc.v1"; }
    // Checks the file type as well as the presence, so a plain file at that path does not count.
    // Tests use it in both directions: to wait for the start, and to prove that a stop removed the
    // socket.
    static bool socketExists()
    {
        struct stat st {};
        return ::stat(socketPath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    // The independent client's replies, one per request.
    dvtest::ChildResult python(const std::vector<std::string> &requests)
    {
        // Each request becomes one argument after the socket path, and the replies come back on
        // standard output, one line per request in the same order.
        std::vector<std::string> args {dvtest::sourceDir() + "/tests/service/pipe_client.py", socketPath(), "3000"};
        args.insert(args.end(), requests.begin(), requests.end());
        dvtest::ChildOptions options;
        // Keeps Python from writing bytecode caches into the source tree.
        options.env["PYTHONDONTWRITEBYTECODE"] = "1";
        return dvtest::runChild(DV_PYTHON3, args, options);
    }

    static Json::Value parse(const std::string &text)
    {
        Json::Value value;
        Json::Reader().parse(text, value);
        return value;
    }

    // Pid of the spawned child, or -1 when there is nothing to end. A test that reaps the child
    // itself must set this back to -1, or TearDown would signal a pid that may by then belong to
    // another process.
    pid_t background_ = -1;
    // Set only when the child was spawned as the leader of its own process group. With it set for
    // an ordinary child, TearDown would address a group that does not exist and the child would
    // survive.
    bool groupLeader_ = false;
};

TEST_F(ServiceProgramTest, VerbsWithoutAServiceAnswerAsTheTableSays)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string text;
    };
    // The text of a row is a fragment searched for in standard output, not the whole output. The
    // row with a capital "Start" shows that verbs are case-sensitive, since "start" is accepted by
    // the later tests.
    const Case cases[] = {
        {{}, 0, "用法：\n  dovrel_svc install [--client <path>]"},
        {{"help"}, 0, "Dovrel 服务 1.0.0\n\n用法："},
        {{"--help"}, 0, "  dovrel_svc serve                       由 SCM 调用，勿手动执行\n"},
        {{"Start"}, 1, "用法："},
        {{"bogus"}, 1, "用法："},
        {{"ping"}, 1, "[ping] 连不上服务（err=2），服务没装或没启动？\n"},
        {{"status"}, 0, "[status] 未安装\n"},
        {{"uninstall"}, 0, "[uninstall] 服务未安装，没有需要删除的内容\n"}, // nothing to remove, and it says so
        {{"stop"}, 255, "[stop] 失败 (err=1060: "},
        {{"serve"}, 0, ""},
    };
    for (const Case &c : cases) {
        const dvtest::ChildResult r = run(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.exitCode, c.exitCode) << name << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << name << "\n" << r.out;
    }
    // The usage text does not mention user-root, although the program is run with that verb in the
    // last test of this suite.
    EXPECT_EQ(run({}).out.find("user-root"), std::string::npos);
    // This log line stems from the "serve" row, where the program was run by hand instead of by
    // the service manager.
    EXPECT_NE(logText().find("未通过 SCM 启动，StartServiceCtrlDispatcher 返回 1063"), std::string::npos);
    // None of the verbs in the table may leave the service's machine key behind.
    EXPECT_FALSE(platform::Registry::keyExists(platform::Hive::LocalMachine, kServiceKey));
}

// One long sequence in which each step relies on the state left by the one before: install, query,
// reinstall, stop, start, uninstall. A step moved or dropped changes what the later expectations
// see.
TEST_F(ServiceProgramTest, InstallStatusPingStopUninstall)
{
    const std::string client = env().path("app/dovrel64");
    dvtest::ChildResult r = run({"install", "--client", client});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "[install] 成功：服务 DovrelSvc 已安装并启动\n");

    const std::string key = platform::ServiceControl::serviceKey(kServiceName);
    std::string text;
    ASSERT_EQ(platform::Registry::getString(platform::Hive::LocalMachine, key, "ImagePath", text), platform::kOk);
    // The program path is stored in quotes with the verb outside them, so a path containing spaces
    // still reads as one word.
    EXPECT_EQ(text, "\"" + svc() + "\" serve");
    std::uint32_t start = 0;
    ASSERT_EQ(platform::Registry::getDword(platform::Hive::LocalMachine, key, "Start", start), platform::kOk);
    // The same value shows up again as the start type in the status text below.
    EXPECT_EQ(start, 2u);
    ASSERT_EQ(platform::Registry::getString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, text,
                                            platform::RegView::View64),
              platform::kOk);
    EXPECT_EQ(text, client);
    platform::ServiceConfig config;
    ASSERT_EQ(platform::ServiceControl::queryConfig(kServiceName, config), platform::kOk);
    EXPECT_EQ(config.failureResetSeconds, 86400u);
    ASSERT_EQ(config.failureActions.size(), 3u);
    EXPECT_EQ(config.failureActions[1].delayMs, 15000u);
    EXPECT_TRUE(config.delayedAutoStart);
    // The polkit action is installed with the service, readable by polkit's daemon.
    const std::string policy = env().root() + "/polkit-actions/org.dovrel.service.policy";
    EXPECT_EQ(dvtest::readFile(policy),
              dvtest::readFile(dvtest::sourceDir() + "/resources/service/org.dovrel.service.policy"));
    EXPECT_NE(dvtest::readFile(policy).find("<action id=\"org.dovrel.service.manage\">"), std::string::npos);
    struct stat policyStat {};
    ASSERT_EQ(::stat(policy.c_str(), &policyStat), 0);
    // The mask 07777 strips the file-type bits from st_mode, leaving the permission bits and the
    // setuid, setgid and sticky bits to compare.
    EXPECT_EQ(policyStat.st_mode & 07777, 0644u);

    r = run({"status"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test. The pid that
    // follows differs from run to run, which is why the line is not compared whole.
    EXPECT_EQ(r.out.rfind("[status] 已安装，状态=4，pid=", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("，启动类型=2\n"), std::string::npos) << r.out;

    r = run({"ping"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(r.out.rfind("[ping] ", 0), 0u);
    // "[ping] " is seven characters long, so the JSON reply starts at index 7.
    const Json::Value reply = parse(r.out.substr(7));
    EXPECT_TRUE(reply["ok"].asBool()) << r.out;
    EXPECT_EQ(reply["data"]["version"].asString(), "1.0.0");
    EXPECT_TRUE(reply["data"]["runningAsService"].asBool());
    EXPECT_TRUE(reply["data"]["elevated"].asBool());
    EXPECT_EQ(reply["data"]["account"].asString(), "root");
    EXPECT_GT(reply["data"]["pid"].asUInt(), 0u);
    EXPECT_TRUE(reply["data"]["session"].isUInt());

    // A second install reconfigures the running service and still succeeds.
    r = run({"install"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(platform::Registry::getString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, text,
                                            platform::RegView::View64),
              platform::kOk);
    // Without --client the recorded path becomes dovrel64 in the folder of the service program,
    // replacing the path given at the first install. For a program at /x/dovrel_svc that is
    // /x/dovrel64.
    EXPECT_EQ(text, platform::parentPath(svc()) + "/dovrel64");
    EXPECT_NE(logText().find("服务已存在，更新配置为 \"" + svc() + "\" serve"), std::string::npos);

    r = run({"stop"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "[stop] 成功\n");
    // Compared with the status after install, the state went from 4 to 1 and the pid to 0, while
    // the start type stayed 2.
    EXPECT_EQ(run({"status"}).out, "[status] 已安装，状态=1，pid=0，启动类型=2\n");
    EXPECT_FALSE(socketExists());
    EXPECT_EQ(run({"stop"}).exitCode, 0); // stopping a stopped service is fine

    r = run({"start"});
    EXPECT_EQ(r.out, "[start] 成功\n");
    EXPECT_EQ(run({"start"}).out, "[start] 成功\n"); // already running counts as started

    r = run({"uninstall"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "[uninstall] 成功：服务已删除\n");
    EXPECT_EQ(run({"status"}).out, "[status] 未安装\n");
    // Uninstall has to take back everything install laid down: the polkit action, the service
    // manager's key and the service's own key holding the client path.
    EXPECT_FALSE(platform::isRegularFile(policy));
    EXPECT_FALSE(platform::Registry::keyExists(platform::Hive::LocalMachine, key));
    EXPECT_FALSE(platform::Registry::keyExists(platform::Hive::LocalMachine, kServiceKey, platform::RegView::View64));
    EXPECT_FALSE(socketExists());
    const std::string log = logText();
    EXPECT_NE(log.find("服务已启动（DovrelSvc v1.0.0）"), std::string::npos);
    EXPECT_NE(log.find("收到控制码 1，准备停止"), std::string::npos);
    EXPECT_NE(log.find("服务已卸载"), std::string::npos);
}

TEST_F(ServiceProgramTest, InstallFailsWhenTheServiceCannotStart)
{
    startForeground(); // holds the pipe, so the service cannot serve it
    const dvtest::ChildResult r = run({"install"});
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_EQ(r.out.rfind("[install] 失败 (err=1066", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("成功"), std::string::npos);
    EXPECT_NE(logText().find("服务启动失败"), std::string::npos);
    EXPECT_NE(logText().find("StartService 失败 (err=1066"), std::string::npos);
    // A failed start does not undo the install: the service stays registered and stopped, so
    // status still finds it.
    EXPECT_EQ(run({"status"}).out, "[status] 已安装，状态=1，pid=0，启动类型=2\n");
}

TEST_F(ServiceProgramTest, InstallFailsWhenTheClientPathCannotBeRecorded)
{
    // A client path this long would push the machine hive past its size limit.
    const std::string huge = "/" + std::string(64u * 1024u * 1024u, 'c');
    // The path is one slash plus 64 * 1024 * 1024 = 67108864 characters. Recording it comes after
    // the service is registered and before it is started, so the failure shows as a missing client
    // path and a service that is installed but stopped.
    EXPECT_EQ(InstallAndStartService(svc(), huge), platform::kDiskFull);
    std::string recorded;
    EXPECT_NE(platform::Registry::getString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, recorded,
                                            platform::RegView::View64),
              platform::kOk);
    const std::string log = logText();
    EXPECT_NE(log.find("写客户端白名单失败"), std::string::npos);
    EXPECT_EQ(log.find("服务安装完成"), std::string::npos);
    // The service was not started after the failed step.
    EXPECT_EQ(run({"status"}).out, "[status] 已安装，状态=1，pid=0，启动类型=2\n");
}

TEST_F(ServiceProgramTest, UninstallKeepsTheRecordOfAServiceThatDoesNotStop)
{
    // A "service" whose process ignores the stop request.
    platform::ServiceConfig config = BuildServiceConfig("/bin/sh");
    // This only registers the service. The process behind it is the shell spawned below, tied to
    // the record by a status file the test writes itself.
    ASSERT_EQ(platform::ServiceControl::createService(kServiceName, config), platform::kOk);
    const std::string ready = env().root() + "/ready";
    // An ignored signal stays ignored in child processes and across exec, so the sleeps disregard
    // SIGTERM just as the shell does. The ready file is created after the trap is set; waiting for
    // it rules out a stop request that arrives while the shell would still die from it.
    std::string sh = "/bin/sh", c = "-c", script = "trap '' TERM; : > '" + ready + "'; sleep 30 & wait; sleep 30";
    char *argv[] = {sh.data(), c.data(), script.data(), nullptr};
    posix_spawnattr_t attr; // its own process group, so that its sleeps end with it
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is what lets TearDown use
    // -background_.
    posix_spawnattr_setpgroup(&attr, 0);
    ASSERT_EQ(posix_spawn(&background_, "/bin/sh", nullptr, &attr, argv, environ), 0);
    posix_spawnattr_destroy(&attr);
    groupLeader_ = true;
    ASSERT_TRUE(dvtest::waitSleeping([&ready] { return platform::isRegularFile(ready); }));
    const std::string statusFile = platform::ServiceControl::statusFilePath(kServiceName);
    platform::makeDirs(platform::parentPath(statusFile));
    dvtest::writeFile(statusFile, "{\"pid\":" + std::to_string(background_) + ",\"state\":4}");
    platform::ServiceStatus status;
    // Confirms that the handwritten status file is accepted as a running service. Otherwise the
    // uninstall below could succeed without ever having to wait for a process.
    ASSERT_EQ(platform::ServiceControl::queryStatus(kServiceName, status), platform::kOk);
    ASSERT_EQ(status.state, platform::kServiceRunning);

    // The shell outlasts the limit, so the result is a timeout and the registry key must remain.
    // Deleting it would leave a live process with no record to stop it by.
    EXPECT_EQ(UninstallService(300), platform::kTimeout);
    EXPECT_TRUE(platform::Registry::keyExists(platform::Hive::LocalMachine,
                                              platform::ServiceControl::serviceKey(kServiceName)));
    EXPECT_NE(logText().find("服务在 20 秒内没停下来，未删除服务"), std::string::npos);
}

TEST_F(ServiceProgramTest, ForegroundRunServesAnIndependentClientUntilSigterm)
{
    startForeground();
    const dvtest::ChildResult r =
        python({R"({"id":7,"op":"ping","args":{}})", R"({"id":8,"op":"service.status"})"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The two replies are separated by a newline: the text before it answers request 7, the text
    // after it request 8. The second request carries no args member and is answered all the same.
    const std::size_t newline = r.out.find('\n');
    const Json::Value ping = parse(r.out.substr(0, newline));
    EXPECT_EQ(ping["id"].asInt(), 7);
    EXPECT_TRUE(ping["ok"].asBool());
    // The same ping on the installed service reports true here. Run in the console, the program is
    // not known to the service manager, hence also installed false and state 0 in the second
    // reply.
    EXPECT_FALSE(ping["data"]["runningAsService"].asBool());
    const Json::Value status = parse(r.out.substr(newline + 1));
    EXPECT_FALSE(status["data"]["installed"].asBool());
    EXPECT_EQ(status["data"]["state"].asUInt(), 0u);

    ASSERT_EQ(::kill(background_, SIGTERM), 0);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(background_, &wstatus, 0), background_);
    background_ = -1;
    // An unhandled SIGTERM would end the process by signal and make WIFEXITED false, so this shows
    // that the program caught the signal and left in its own way.
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_FALSE(socketExists());
    const std::string out = dvtest::readFile(runOutput());
    EXPECT_EQ(out.rfind("[run] 前台模式：管道 \\\\.\\pipe\\dovrel.svc.v1\n[run] 日志目录：" + logDir() +
                            "\n[run] 按 Ctrl+C 退出\n\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("[run] 已退出\n"), std::string::npos);
    EXPECT_NE(logText().find("=== 服务停止 ==="), std::string::npos);
}

// A hive nested too deep never keeps a ping from its answer. As root the
// service leaves the file as it is (it is no hive of its own) and says so in
// its log; run as another user it sets its own damaged hive aside.
TEST_F(ServiceProgramTest, HiveNestedTooDeepIsLeftAloneOrSetAsideAndPingIsAnswered)
{
    const std::string hive = platform::Registry::hiveFilePath(platform::Hive::LocalMachine);
    // The brackets balance, 5000 opening and 5000 closing, so the text is well-formed JSON and its
    // depth alone is what makes it unreadable as a hive.
    const std::string damaged = std::string(5000, '[') + std::string(5000, ']');
    ASSERT_TRUE(dvtest::writeFile(hive, damaged));
    startForeground();
    // The second ping shows that dealing with the damaged file on the first one did not leave the
    // service unable to answer.
    for (int i = 0; i < 2; ++i) {
        const dvtest::ChildResult r = python({R"({"id":1,"op":"ping","args":{}})"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(parse(r.out)["ok"].asBool()) << r.out;
    }
    // The service log says so, not only standard error.
    if (::geteuid() == 0) {
        // For root the file must keep its exact bytes and no .corrupt sibling may appear; the
        // other branch expects those same bytes under the .corrupt name.
        EXPECT_EQ(dvtest::readFile(hive), damaged);
        EXPECT_FALSE(platform::isRegularFile(hive + ".corrupt"));
        EXPECT_NE(logText().find("拒绝改动不属于本服务的存储文件：registry: " + hive + " is not a hive of this program ("),
                  std::string::npos)
            << logText().substr(0, 4000);
    } else {
        EXPECT_EQ(dvtest::readFile(hive + ".corrupt"), damaged) << "the damaged bytes are kept aside";
        EXPECT_NE(logText().find("损坏的存储已移到一旁：registry: " + hive + " could not be read ("), std::string::npos)
            << logText().substr(0, 4000);
        EXPECT_NE(logText().find("moved aside to " + hive + ".corrupt\r\n"), std::string::npos);
    }
    ASSERT_EQ(::kill(background_, SIGTERM), 0);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(background_, &wstatus, 0), background_);
    background_ = -1;
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

TEST_F(ServiceProgramTest, OperationsThroughTheRunningProgramAnswerAsInProcess)
{
    // Set before either side runs, so that the in-process dispatch and the spawned program, which
    // inherits this environment, use the same firewall file.
    env().setVar("DOVREL_FIREWALL_FILE", env().root() + "/machine/firewall.json");
    // The requests build on one another: 2 reads what 1 wrote, 5 deletes it, and 8 removes the
    // rule added by 6. Odd inputs such as port "x" are mixed in, so that their replies are
    // compared as well.
    const std::vector<std::string> requests = {
        R"({"id":1,"op":"registry.set","args":{"hive":"hklm","key":"/SOFTWARE//Policies/Microsoft/Windows/Personalization/","value":"NoLockScreen","type":"REG_DWORD","data":1}})",
        R"({"id":2,"op":"registry.get","args":{"hive":"HKLM","key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen"}})",
        R"({"id":3,"op":"registry.set","args":{"hive":"HKCU","key":"Software"}})",
        R"({"id":4,"op":"registry.set","args":{"hive":"HKLM","key":"SYSTEM/CurrentControlSet/Control/Lsa","type":"binary","data":"abc"}})",
        R"({"id":5,"op":"registry.delete","args":{"hive":"HKLM","key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen"}})",
        R"({"id":6,"op":"firewall.addRule","args":{"name":"R","port":3389}})",
        R"({"id":7,"op":"firewall.addRule","args":{"name":"R","port":"x"}})",
        R"({"id":8,"op":"firewall.removeRule","args":{"name":"R"}})",
    };
    std::string expected;
    for (const std::string &request : requests) {
        // The newline matches the client's output of one reply per line, which allows the whole
        // text to be compared at once.
        expected += DispatchRequest(request, 1) + "\n";
    }
    // A fresh registry and firewall store for the program.
    dvtest::removeTree(env().registryDir());
    dvtest::removeTree(env().root() + "/machine");

    startForeground();
    const dvtest::ChildResult r = python(requests);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, expected);
    // Comparing the two sides would miss a mistake they share, so one reply is also checked
    // against a fixed text. It shows that the key written with doubled and trailing slashes in
    // request 1 is the one read with backslashes in request 2.
    EXPECT_NE(expected.find(R"("data":{"data":1,"key":"HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","type":"dword"})"),
              std::string::npos)
        << expected;
}

TEST_F(ServiceProgramTest, CleaningRunsTheRulesOfTheFileBesideTheProgram)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the rule file counts only when root owns it";
    }
    // A copy of the program in a folder of its own, with a rule file beside it
    // that names a folder inside the test's root.
    const std::string bin = env().root() + "/bin";
    ASSERT_TRUE(platform::makeDirs(bin));
    ::chmod(bin.c_str(), 0755);
    const std::string copy = bin + "/dovrel_svc";
    // Writing the bytes does not carry over the execute permission, so the chmod that follows is
    // needed before the copy can be spawned.
    ASSERT_TRUE(dvtest::writeFile(copy, dvtest::readFile(svc())));
    ::chmod(copy.c_str(), 0755);
    const std::string junk = env().root() + "/junk";
    // Five bytes here and three in the next file give the totals expected below: 8 bytes in 2
    // files.
    ASSERT_TRUE(dvtest::writeFile(junk + "/sub/a.tmp", "12345"));
    ASSERT_TRUE(dvtest::writeFile(junk + "/b.tmp", "123"));
    ASSERT_TRUE(dvtest::writeFile(bin + "/clean_rules.json",
                                  R"({"rules":[{"id":"junk","paths":[")" + junk + R"(/"]}]})"));

    startForeground(copy);
    const dvtest::ChildResult r = python({R"({"id":1,"op":"clean.scan","args":{"rules":["junk","win.temp"]}})",
                                          R"({"id":2,"op":"clean.exec","args":{"rules":["junk"]}})",
                                          R"({"id":3,"op":"clean.scan","args":{"rules":["win.temp"]}})"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<Json::Value> replies;
    std::size_t start = 0;
    // Takes one reply per newline. Text after the last newline would be dropped, and the count
    // check below guards the indexing into replies.
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        replies.push_back(parse(r.out.substr(start, end - start)));
    }
    ASSERT_EQ(replies.size(), 3u) << r.out;
    EXPECT_EQ(replies[0]["data"]["total_bytes"].asUInt64(), 8u) << r.out;
    EXPECT_EQ(replies[0]["data"]["total_files"].asUInt64(), 2u);
    EXPECT_EQ(replies[0]["data"]["rules"].size(), 1u); // the file's rules replace the built-in ones
    EXPECT_EQ(replies[1]["data"]["total_removed_files"].asUInt64(), 2u) << r.out;
    // win.temp is absent from the rule file, so asking for it alone is an error, whereas the first
    // request, which also named junk, simply left it out.
    EXPECT_EQ(replies[2]["err"].asUInt(), 1168u);
    // Cleaning removes a subfolder along with its files but keeps the folder that the rule itself
    // names.
    EXPECT_FALSE(platform::isDirectory(junk + "/sub"));
    EXPECT_TRUE(platform::isDirectory(junk));
}

TEST_F(ServiceProgramTest, UnelevatedInstallIsRefusedClearly)
{
    ::chmod(env().root().c_str(), 0755);
    // Runs as uid 65534. The chmod above lets that user pass through the test's root, so that the
    // refusal comes from the program and not from an unreachable folder.
    const dvtest::ChildResult r = run({"install"}, 65534);
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.rfind("[uac] ", 0), 0u) << r.out << r.err;
    EXPECT_EQ(r.out.find("[install] 成功"), std::string::npos);
    // Besides the message, nothing may have been registered before the refusal.
    EXPECT_FALSE(platform::Registry::keyExists(platform::Hive::LocalMachine,
                                               platform::ServiceControl::serviceKey(kServiceName)));
}

TEST_F(ServiceProgramTest, InstallStartsTheServiceWithAnEnvironmentOfItsOwn)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "install needs root";
    }
    // An installer's environment as `sudo -E` from a user's shell carries it:
    // a user database of that user's, and whatever else.
    ::chmod(env().root().c_str(), 0755);
    const std::string theirs = env().root() + "/theirs";
    dvtest::writeFile(theirs + "/passwd", "nobody:x:65534:65534::/:/bin/sh\n");
    dvtest::writeFile(theirs + "/group", "sudo:x:27:nobody\n");
    // Ownership is what this case turns on: the folder now belongs to a user other than root,
    // while the registry folder checked below is root's own.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    // polkit's folders are missing, and the installer's umask lets no one else in.
    const std::string share = env().root() + "/share";
    env().setVar("DOVREL_POLKIT_ACTIONS_DIR", share + "/polkit-1/actions");
    // The umask belongs to the whole process and is inherited by children, so it is changed just
    // around the install and restored before any assertion can leave the test.
    const mode_t saved = ::umask(077);
    const dvtest::ChildResult r =
        run({"install"}, -1, {{"DOVREL_USER_DB", theirs}, {"DV_STRAY", "from the installer"}});
    ::umask(saved);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    platform::ServiceStatus status;
    ASSERT_EQ(platform::ServiceControl::queryStatus(kServiceName, status), platform::kOk);
    // /proc/<pid>/environ holds the environment the process was started with, as entries ended by
    // a NUL byte.
    const std::string serviceEnv = dvtest::readFile("/proc/" + std::to_string(status.processId) + "/environ");
    std::vector<std::string> names;
    std::string path;
    // Splits at the NUL bytes. For "A=1\0PATH=/bin\0" the first entry spans 0 to 2, the next
    // starts at 4, and the position then reaches 14, the size, and ends the loop. A last entry
    // without a NUL is taken to the end of the text.
    for (std::size_t at = 0; at < serviceEnv.size();) {
        const std::size_t end = serviceEnv.find('\0', at);
        const std::string entry = serviceEnv.substr(at, end - at);
        names.push_back(entry.substr(0, entry.find('=')));
        if (entry.rfind("PATH=", 0) == 0) {
            path = entry.substr(5);
        }
        at = end == std::string::npos ? serviceEnv.size() : end + 1;
    }
    const auto has = [&names](const std::string &name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(has("DV_STRAY"));
    EXPECT_FALSE(has("DOVREL_USER_DB")); // another user's folder
    EXPECT_TRUE(has("DOVREL_REGISTRY_DIR")); // the test's own, root's
    EXPECT_TRUE(has("DOVREL_PIPE_DIR"));
    // The service gets this fixed search path whatever PATH the installer had.
    EXPECT_EQ(path, "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    EXPECT_NE(logText().find("忽略环境变量 DOVREL_USER_DB=" + theirs), std::string::npos);
    for (const std::string &folder : {share, share + "/polkit-1", share + "/polkit-1/actions"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        // Under the umask 077 folders created in the ordinary way would end up as 0700, and
        // polkit's daemon could not read the action. All three levels are checked, since one
        // closed parent is enough to block access.
        EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
    }
    EXPECT_EQ(run({"uninstall"}).exitCode, 0);
}

// Run as root, every verb keeps to the service's places: a hive in a folder
// of root's outside them (here a private tmpfs over /mnt, in a mount and
// process namespace of the test's own, with /var/lib hidden the same way)
// is neither set aside nor given a lock file, whatever the verb; the verbs
// that report create no file at all, their log lines going to standard
// error.
TEST_F(ServiceProgramTest, EveryVerbRunAsRootLeavesAFolderOutsideTheServicesPlacesAlone)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the rules are root's";
    }
    std::string unshare;
    for (const char *candidate : {"/usr/bin/unshare", "/bin/unshare"}) {
        if (platform::isRegularFile(candidate)) {
            unshare = candidate;
        }
    }
    // Having the tool is not enough, as a container may forbid new namespaces. The probe therefore
    // runs "true" with the same namespace options and skips the test if that fails.
    if (unshare.empty() || !platform::isDirectory("/mnt") ||
        dvtest::runChild(unshare, {"--mount", "--pid", "--fork", "--mount-proc", "true"}).exitCode != 0) {
        GTEST_SKIP() << "no private mount and process namespace here (unshare)";
    }
    ::chmod(env().root().c_str(), 0755);
    const std::string out = env().root() + "/verbs";
    ASSERT_TRUE(platform::makeDirs(out));
    // Hides /mnt and /var/lib behind empty file systems, plants a damaged hive and runs the verbs
    // in turn. After each it prints the verb, the files in the hive's folder, the hive's text, and
    // what /var/lib and the log folder hold. ls -A lists hidden names too, so a lock file could
    // not go unnoticed. A verb that occurs twice overwrites its .out and .err files, leaving those
    // of its last run.
    const std::string script = R"sh(
        mount -t tmpfs -o size=4m,mode=0755 tmpfs /mnt || exit 90
        mount -t tmpfs -o size=4m,mode=0755 tmpfs /var/lib || exit 91
        mkdir /mnt/registry && printf '{"damaged' > /mnt/registry/HKLM.json
        for verb in status stop ping user-root start install start stop uninstall; do
            DOVREL_REGISTRY_DIR=/mnt/registry "$SVC" $verb > "$OUT/$verb.out" 2> "$OUT/$verb.err"
            printf '%s: %s|%s|%s\n' $verb "$(ls -A /mnt/registry | tr '\n' ' ')" "$(cat /mnt/registry/HKLM.json)" \
                "$(ls -A /var/lib | tr '\n' ' ')$(ls -A "$LOGS" 2>/dev/null | tr '\n' ' ')"
        done
    )sh";
    dvtest::ChildOptions options;
    options.env = {{"SVC", svc()}, {"OUT", out}, {"LOGS", env().root() + "/programdata"}};
    // Private propagation keeps the two mounts from reaching the rest of the system. The shell is
    // the first process of its pid namespace, so when it exits the kernel ends whatever is left
    // inside, including a service still running.
    const dvtest::ChildResult r = dvtest::runChild(
        unshare, {"--mount", "--pid", "--fork", "--mount-proc", "--propagation", "private", "sh", "-c", script},
        options);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    // What the folder holds after each verb, then what /var/lib and the
    // program-data folder hold: nothing until a verb that changes something.
    const std::vector<std::string> expected {
        "status: HKLM.json |{\"damaged|",
        "stop: HKLM.json |{\"damaged|",
        "ping: HKLM.json |{\"damaged|DovrelSvc ",
    };
    // The script runs nine verbs and prints a line for each; a shorter output must stop the test
    // before lines is indexed.
    ASSERT_GE(lines.size(), 9u) << r.out;
    // Only the first three verbs are compared to the end of the line. The later ones may write to
    // the service's own folders, so for them the loop below checks just the hive's folder and
    // text.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]);
    }
    for (const std::string &line : lines) {
        EXPECT_NE(line.find(": HKLM.json |{\"damaged|"), std::string::npos) << line;
    }
    // The reporting verbs said on standard error which path they ignored.
    for (const char *verb : {"status", "stop"}) {
        EXPECT_NE(dvtest::readFile(out + "/" + verb + ".err").find("忽略环境变量 DOVREL_REGISTRY_DIR=/mnt/registry"),
                  std::string::npos)
            << verb;
    }
    EXPECT_NE(logText().find("忽略环境变量 DOVREL_REGISTRY_DIR=/mnt/registry：以 root 运行时"), std::string::npos);
}

} // namespace
