// The running dovrel_svc as a hostile local user and a crowd of its own
// clients meet it: strangers hold no slots and fill no disk, its users are
// answered (or told it is busy) and no user crowds out root, authority comes
// from who the caller is, what callers send never forges replies or log
// lines nor pushes the record of a change out of the log, an update request
// is checked before anything is copied, and a killed writer's leftovers go.
#include "ServiceTestFixture.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipePath.h"
#include "platform/registry/Registry.h"
#include "service/CallerLog.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/ClientCheck.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"
#include "platform/Utf8Text.h"
#include "support/MadeJournal.h"
#include "support/ChildProcess.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the built service program and talks to it over its Unix socket, from this root process
// through the client library and from small Python scripts run under other uids. What the service
// reads at its start (store leftovers, the client path, environment variables) is put in place
// first, then the service is spawned, then requests are sent and the replies, the log and the
// files on disk are compared. The large test runs its rows in order against one running service,
// so the log, the registry, the user database and the firewall store carry over from row to row.
// Scripts that hold connections or loop in the background signal through files: they create one
// when ready and end when the test creates another.
extern char **environ;

namespace {

// Connects without end while a stop file is missing (at most 60 s), holding
// up to 200 connections at a time; prints how many it made.
const char kFloodScript[] = R"(import os, socket, sys, time
path, stop = sys.argv[1], sys.argv[2]
end = time.time() + 60
held, made = [], 0
while time.time() < end and not os.path.exists(stop):
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        s.setblocking(False)
        s.connect(path)
        held.append(s)
        made += 1
    except OSError:
        time.sleep(0.001)
    if len(held) >= 200:
        for s in held:
            s.close()
        held = []
)";

// One request on one connection: the raw request bytes out, the reply back.
const char kOneRequestScript[] = R"(import socket, struct, sys
path, request = sys.argv[1], sys.argv[2].encode("utf-8", "surrogateescape")
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.settimeout(5)
try:
    s.connect(path)
    s.send(b"DVDS" + struct.pack("<I", len(request)) + request)
    m = s.recv(262160)
except OSError:
    m = b""
sys.stdout.write(m[8:].decode("utf-8") if m else "NO_REPLY")
)";

// Opens connections one after another, each with one ping, keeping those
// that were answered; writes "<answered> <busy>" to a file, then holds the
// connections until a stop file appears (at most 60 s).
const char kHoldScript[] = R"(import os, socket, struct, sys, time
path, count, ready, stop = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
request = b'{"id":1,"op":"ping"}'
held, answered, busy = [], 0, 0
for i in range(count):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.settimeout(5)
    try:
        s.connect(path)
        s.send(b"DVDS" + struct.pack("<I", len(request)) + request)
        m = s.recv(262160)
    except OSError:
        m = b""
    if b'"ok":true' in m:
        answered += 1
        held.append(s)
    else:
        busy += b"service busy" in m
        s.close()
with open(ready + ".part", "w") as f:
    f.write("%d %d" % (answered, busy))
os.rename(ready + ".part", ready)
end = time.time() + 60
while time.time() < end and not os.path.exists(stop):
    time.sleep(0.02)
)";

// Sends junk frames on one connection, every other one an unknown operation
// with a long name, as fast as the replies come; prints how many were answered.
const char kJunkScript[] = R"(import socket, struct, sys
path, count = sys.argv[1], int(sys.argv[2])
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.settimeout(5)
s.connect(path)
frames = [b"junk", b'{"id":1,"op":"' + b"x" * 4000 + b'"}']
answered = 0
for i in range(count):
    f = frames[i % 2]
    try:
        s.send(b"DVDS" + struct.pack("<I", len(f)) + f)
        if s.recv(262160):
            answered += 1
    except OSError:
        break
sys.stdout.write(str(answered))
)";

// Runs COUNT processes that each connect, ping and close in a loop until a
// stop file appears (at most 60 s); once each has been answered at least
// once, writes a file.
const char kLoopScript[] = R"(import os, socket, struct, sys, time
path, count, started, stop = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
request = b'{"id":1,"op":"ping"}'
children = []
for i in range(count):
    pid = os.fork()
    if pid == 0:
        end, first = time.time() + 60, True
        while time.time() < end and not os.path.exists(stop):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
            s.settimeout(5)
            try:
                s.connect(path)
                s.send(b"DVDS" + struct.pack("<I", len(request)) + request)
                s.recv(262160)
            except OSError:
                pass
            s.close()
            if first:
                open("%s.%d" % (started, i), "w").close()
                first = False
        os._exit(0)
    children.append(pid)
while not all(os.path.exists("%s.%d" % (started, i)) for i in range(count)) and not os.path.exists(stop):
    time.sleep(0.01)
open(started, "w").close()
for pid in children:
    os.waitpid(pid, 0)
)";

class ServiceUnderLoadTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // The skip returns from SetUp, so nothing below is prepared and the test body does not
        // run. TearDown still does.
        if (::geteuid() != 0) {
            GTEST_SKIP() << "strangers are played by uid 65534 through setpriv, which needs root";
        }
        ::chmod(env().root().c_str(), 0755); // uid 65534 reaches the socket and the scripts
        writeScript("flood.py", kFloodScript);
        writeScript("one.py", kOneRequestScript);
        writeScript("hold.py", kHoldScript);
        writeScript("junk.py", kJunkScript);
        writeScript("loop.py", kLoopScript);
        // A folder the scripts of other users may write to.
        ASSERT_TRUE(platform::makeDirs(env().root() + "/drop"));
        ::chmod((env().root() + "/drop").c_str(), 0777);
        // polkit's answer for the service comes from a file the test writes.
        verdict_ = env().root() + "/polkit-verdict";
        // The text is used as an exit code: "1" is polkit's refusal, "0" its consent. Refusal is
        // the starting state, so a test that wants consent has to write "0" itself.
        dvtest::writeFile(verdict_, "1");
        const std::string pkcheck = env().root() + "/pkcheck";
        // Appends its arguments to pkcheck.args, so one file gathers the calls of the whole test,
        // then exits with the number in the verdict file. That file is read on each call, so a row
        // can change the answer while the service runs.
        dvtest::writeFile(pkcheck, "#!/bin/sh\necho \"$@\" >> '" + env().root() + "/pkcheck.args'\nexit $(cat '" +
                                       verdict_ + "')\n");
        ::chmod(pkcheck.c_str(), 0755);
        // Has to be set before startService(), which hands this process's environment to the
        // service at the spawn.
        env().setVar("DOVREL_PKCHECK", pkcheck);
    }
    void TearDown() override
    {
        // Harmless after a skipped set-up or a failed spawn, because service_ is then still -1.
        // SIGKILL gives the service no chance to delay the end of the test.
        stopService(SIGKILL);
        ServiceTest::TearDown();
    }

    // The scripts are passed to an interpreter as an argument, so read permission for everyone is
    // enough and no execute bit is needed.
    void writeScript(const std::string &name, const char *text)
    {
        const std::string path = env().root() + "/" + name;
        dvtest::writeFile(path, text);
        ::chmod(path.c_str(), 0644);
    }

    // Static, so that lambdas without a capture, such as the wait in startService(), can use it
    // too.
    static std::string socketPath()
    {
        std::string path;
        platform::pipeSocketPath(kServicePipeName, path);
        return path;
    }

    // Spawns the service with this process's environment and returns once its socket exists, so a
    // caller may connect straight away. Everything the service should find at its start has to be
    // in place before this call.
    void startService()
    {
        // posix_spawn takes arguments as non-const char pointers, hence named strings whose data()
        // stays valid until the spawn has returned.
        std::string program = dvtest::builtProgram("dovrel_svc"), verb = "run";
        char *argv[] = {program.data(), verb.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is discarded. Standard error stays that of the test, so messages
        // written there still show up in its output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&service_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // A running process is not enough, as it may not listen yet. The wait ends when a socket,
        // not just some file, stands at the path, or after 60 seconds. Only then can the folder
        // around it be opened to other uids.
        ASSERT_TRUE(dvtest::waitSleeping(
            [] {
                struct stat st {};
                return ::stat(socketPath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
            },
            60000));
        ::chmod(platform::parentPath(socketPath()).c_str(), 0755);
    }
    // Sends the signal and then waits without a limit for the process to end, so the signal must
    // be one that ends it. Resetting the pid makes a second call do nothing and keeps a later kill
    // from hitting a reused pid.
    void stopService(int signal)
    {
        if (service_ > 0) {
            ::kill(service_, signal);
            ::waitpid(service_, nullptr, 0);
            service_ = -1;
        }
    }

    // One request from this (root) process on a connection of its own; the
    // reply, or "NO_REPLY:" and the reason.
    static std::string call(const std::string &request, platform::PipeConnection *keep = nullptr)
    {
        platform::PipeConnection pipe;
        // Connecting may take 2 seconds and the reply 5, so a request that is never served comes
        // back as NO_REPLY instead of hanging the test.
        if (platform::PipeClient::connect(kServicePipeName, 2000, pipe) != platform::kOk) {
            return "NO_REPLY:connect";
        }
        std::string reply, error;
        if (!writeServiceFrame(&pipe, request, &error) || !readServiceFrame(&pipe, reply, 5000, &error)) {
            return "NO_REPLY:" + error;
        }
        // Hands the open connection to the caller, so it outlives this call. The rows use this to
        // keep slots occupied after the ping has been answered.
        if (keep) {
            *keep = std::move(pipe);
        }
        return reply;
    }
    // Compares text instead of parsing, so it relies on the reply being written without a space
    // after the colon. A NO_REPLY text counts as not answered.
    static bool answeredOk(const std::string &reply) { return reply.find("\"ok\":true") != std::string::npos; }

    // Runs a script with python as uid 65534 (no groups), optionally as the
    // program `python` (a copy of the interpreter).
    dvtest::ChildResult asStranger(const std::vector<std::string> &scriptAndArgs,
                                   const std::string &python = DV_PYTHON3)
    {
        // Keeps the default limit of 60 seconds on the child. Scripts that may need longer go
        // through asUser() with a limit of their own.
        return asUser(65534, scriptAndArgs, python);
    }
    // The same as the user `uid` (its gid the same number, no other groups).
    dvtest::ChildResult asUser(std::uint32_t uid, const std::vector<std::string> &scriptAndArgs,
                               const std::string &python, int timeoutMs = 60000)
    {
        const std::string id = std::to_string(uid);
        // Options for setpriv come first, then the program it turns into, then that program's own
        // arguments. Dropping the supplementary groups matters because those of root would
        // otherwise stay with the child and could affect the rights it is given.
        std::vector<std::string> args {"--reuid=" + id, "--regid=" + id, "--clear-groups", python};
        for (const std::string &a : scriptAndArgs) {
            args.push_back(a);
        }
        dvtest::ChildOptions options;
        // Python looks for its standard library relative to its own executable. The copy under
        // app/ has none beside it, so it is pointed to /usr.
        options.env["PYTHONHOME"] = "/usr";
        options.env["PYTHONDONTWRITEBYTECODE"] = "1";
        options.timeoutMs = timeoutMs;
        return dvtest::runChild("/usr/bin/setpriv", args, options);
    }
    std::string strangerCall(const std::string &request, const std::string &python)
    {
        // one.py prints NO_REPLY itself when the socket fails, so empty output means that the
        // script did not get that far. Its standard error is then returned, so a failed comparison
        // shows the cause.
        const dvtest::ChildResult r = asStranger({env().root() + "/one.py", socketPath(), request}, python);
        return r.out.empty() ? "NO_REPLY:" + r.err : r.out;
    }

    // Changes the machine-wide setting while the service runs, without a restart. An empty text
    // takes the configured groups away again. The ASSERT returns from this helper only, not from
    // the row that called it.
    void setAdminGroups(const std::string &groups)
    {
        ASSERT_EQ(platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kAdminGroupsValue, groups,
                                                platform::RegView::View64),
                  platform::kOk);
    }

    // Pid of the spawned service, or -1 while there is none to stop.
    pid_t service_ = -1;
    std::string verdict_;
};

// The order of the rows is part of the test. The flood row expects exactly one refusal in the
// whole log, so it must run before any other row gets a program refused. The user database written
// in the junk row is what makes uid 1000 an administrator in the row after it. Rows that add a
// login session delete it at their end, so that uid 65534 is a stranger again.
TEST_F(ServiceUnderLoadTest, StrangersCrowdsAndHostileInputAsTheTableSays)
{
    // A leftover of a writer killed in the middle of a store write (noted in
    // the journal as that write's), and files that only look like one: one
    // of the same form put there by hand, and others.
    const std::string firewall = env().root() + "/firewall/firewall.json";
    const std::string hklm = env().registryDir() + "/HKLM.json";
    ASSERT_TRUE(dvtest::writeFile(firewall + ".tmp.Ab3xZ9", "{\"rules\":[]}"));
    // The name alone does not mark a file as a leftover. This journal entry is the one difference
    // in kind between this file, which has to go, and the one beside HKLM.json, which has to stay.
    dvtest::noteAsMadeByEarlierRun(platform::Registry::machineStoresJournalPath(), firewall + ".tmp.Ab3xZ9");
    ASSERT_TRUE(dvtest::writeFile(hklm + ".tmp.q1W2e3", "{}"));
    // Eight characters follow ".tmp." here, where the names of the other temporary files have six.
    ASSERT_TRUE(dvtest::writeFile(firewall + ".tmp.toolong1", "keep"));
    ASSERT_TRUE(dvtest::writeFile(firewall + ".bak", "keep"));
    // Has the six-character form, but is a link to a file outside the test folder, so following it
    // would touch something that is not the service's.
    ASSERT_EQ(::symlink("/etc/hostname", (firewall + ".tmp.Link00").c_str()), 0);
    // A trusted program that any user could run: a copy of the interpreter,
    // recorded as the client.
    const std::string trusted = env().root() + "/app/dovrel64";
    ASSERT_TRUE(platform::makeDirs(env().root() + "/app"));
    ASSERT_TRUE(dvtest::writeFile(trusted, dvtest::readFile(DV_PYTHON3)));
    ::chmod(trusted.c_str(), 0755);
    ::chmod((env().root() + "/app").c_str(), 0755);
    // Names the copied interpreter as the client program, so scripts run with it pass the program
    // check and are judged by who the caller is. Scripts run with DV_PYTHON3 itself fail that
    // check.
    ASSERT_EQ(platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, trusted,
                                            platform::RegView::View64),
              platform::kOk);

    // Comes after all the planting above, because the first row looks at what the start itself
    // removed and kept.
    startService();

    // One case: the text shown with a failure and the code that runs it. An ASSERT inside a check
    // returns from that lambda only, so the rows after it still run.
    struct Row {
        const char *what;
        std::function<void()> check;
    };
    // The lambdas capture the locals above by reference, which is fine because they run inside
    // this function while those are alive.
    const Row rows[] = {
        {"stale temporary store files are gone after the start",
         [&] {
             EXPECT_FALSE(platform::isRegularFile(firewall + ".tmp.Ab3xZ9"));
             EXPECT_TRUE(platform::isRegularFile(hklm + ".tmp.q1W2e3")); // no write noted it
             EXPECT_NE(logText().find("保留文件：" + hklm + ".tmp.q1W2e3"), std::string::npos);
             EXPECT_TRUE(platform::isRegularFile(firewall + ".tmp.toolong1"));
             EXPECT_TRUE(platform::isRegularFile(firewall + ".bak"));
             struct stat st {};
             // lstat looks at the link itself. With stat the result would depend on whether the
             // target exists.
             EXPECT_EQ(::lstat((firewall + ".tmp.Link00").c_str(), &st), 0); // not a regular file: left alone
             EXPECT_NE(logText().find("已删除残留的临时文件：" + firewall + ".tmp.Ab3xZ9"), std::string::npos);
         }},
        {"a flood of untrusted connects leaves every one of 300 pings answered",
         [&] {
             const std::string stop = env().root() + "/flood.stop";
             std::string python = DV_PYTHON3, script = env().root() + "/flood.py", sock = socketPath();
             std::string setpriv = "/usr/bin/setpriv", a = "--reuid=65534", b = "--regid=65534",
                         c = "--clear-groups";
             // The call does not write to the arguments, so casting away the const of the stop
             // path changes nothing. The interpreter is DV_PYTHON3 and not the recorded client,
             // which is why the service refuses these connections.
             char *argv[] = {setpriv.data(), a.data(), b.data(), c.data(), python.data(), script.data(),
                             sock.data(), const_cast<char *>(stop.c_str()), nullptr};
             pid_t flood = -1;
             ASSERT_EQ(posix_spawn(&flood, setpriv.c_str(), nullptr, nullptr, argv, environ), 0);
             // The flood is under way once the service refused it (on a busy
             // machine its interpreter takes a while to start).
             EXPECT_TRUE(dvtest::waitSleeping(
                 [&] { return logText().find("拒绝客户端：") != std::string::npos; }))
                 << "the flood was never refused";
             int answered = 0;
             for (int i = 0; i < 300; ++i) {
                 // Each ping opens a connection of its own, so all 300 have to get in beside the
                 // flood. There is no retry: one busy or missing reply makes the count fall short.
                 answered += answeredOk(call(MakeServiceRequest("ping"))) ? 1 : 0;
             }
             // Creating the file ends the script's loop, and the wait after it keeps the flood
             // from running on into the next row. Should the file go unseen, the script ends by
             // itself after 60 seconds.
             dvtest::writeFile(stop, "");
             int status = 0;
             ::waitpid(flood, &status, 0);
             EXPECT_EQ(answered, 300);
             const std::string log = logText();
             std::size_t refusals = 0;
             for (std::size_t at = log.find("拒绝客户端："); at != std::string::npos;
                  at = log.find("拒绝客户端：", at + 1)) {
                 ++refusals;
             }
             EXPECT_EQ(refusals, 1u); // once per interval for the one peer
             // The flood makes connections as fast as it can, so a line for each would let a
             // stranger decide how large the log grows.
             EXPECT_LT(log.size(), 256u * 1024u);
         }},
        {"8 clients one request after another are never refused",
         [&] {
             // Atomic, because eight threads add to it.
             std::atomic<int> answered {0};
             std::vector<std::thread> clients;
             for (int c = 0; c < 8; ++c) {
                 clients.emplace_back([&answered] {
                     for (int i = 0; i < 60; ++i) {
                         answered += answeredOk(call(MakeServiceRequest("ping"))) ? 1 : 0;
                     }
                 });
             }
             for (std::thread &t : clients) {
                 t.join();
             }
             // 8 clients with 60 pings each make 480. No client has more than one request under
             // way, so at most 8 are being served at once, as many as there are slots.
             EXPECT_EQ(answered.load(), 480);
         }},
        {"root's 9th concurrent request waits for a slot instead of being told busy, and a freed slot serves it",
         [&] {
             // Takes all 8 slots. Each connection stays open after its ping, and a slot belongs to
             // a connection, not to a request.
             std::vector<platform::PipeConnection> held(8);
             for (platform::PipeConnection &pipe : held) {
                 ASSERT_TRUE(answeredOk(call(MakeServiceRequest("ping"), &pipe)));
             }
             std::string ninth;
             // Runs in a thread because the call blocks until a slot is free, and the slot is
             // freed by this thread.
             std::thread waiting([&ninth] { ninth = call(MakeServiceRequest("ping")); });
             // Gives the ninth request time to arrive while all slots are taken. If a slot were
             // freed first, the ping would simply be served and the waiting would not be tested.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             held.front().close();
             // The thread writes ninth, so it may only be read after the join. The limits in
             // call() bound the wait.
             waiting.join();
             EXPECT_TRUE(answeredOk(ninth)) << ninth;
         }},
        {"an untrusted uid running the trusted program may not change the system",
         [&] {
             const std::string add = R"({"id":1,"op":"firewall.addRule","args":{"name":"X","port":"22"}})";
             // The program is accepted, the caller is not: uid 65534 is no administrator and
             // polkit's verdict is still "1".
             EXPECT_EQ(strangerCall(add, trusted),
                       R"({"err":5,"id":1,"msg":"access denied: administrator rights required","ok":false})");
             // Even a ping is refused, since the uid has no login session here. The rows that need
             // it served add one first.
             EXPECT_EQ(strangerCall(R"({"id":2,"op":"ping"})", trusted),
                       R"({"err":5,"id":2,"msg":"access denied: caller is not a user of this machine","ok":false})");
             // Another program of the same user is not even served: it is told so.
             EXPECT_EQ(strangerCall(add, DV_PYTHON3),
                       R"({"err":5,"id":null,"msg":"access denied: program not allowed to use the service","ok":false})");
             // polkit's yes lets it through, with the process pinned by its start time.
             dvtest::writeFile(verdict_, "0");
             EXPECT_TRUE(answeredOk(strangerCall(add, trusted)));
             // Back to refusal, so that the group setting further down is what lets the next call
             // through and not polkit.
             dvtest::writeFile(verdict_, "1");
             const std::string args = dvtest::readFile(env().root() + "/pkcheck.args");
             EXPECT_NE(args.find("--action-id org.dovrel.service.manage --process "), std::string::npos) << args;
             // pkcheck takes the process as pid, start time and uid joined by commas, for example
             // "4242,99887,65534". The uid comes last and echo ends the line, hence the newline in
             // the search.
             EXPECT_NE(args.find(",65534\n"), std::string::npos) << args;
             // A configured administrators' group (its primary group here) lets it through too.
             setAdminGroups("staff, nogroup");
             EXPECT_TRUE(answeredOk(strangerCall(R"({"id":3,"op":"firewall.removeRule","args":{"name":"X"}})", trusted)));
             // Cleared again, or uid 65534 would count as an administrator in the rows that
             // follow.
             setAdminGroups("");
             EXPECT_NE(logText().find("拒绝操作：op=firewall.addRule（uid=65534"), std::string::npos);
         }},
        {"invalid UTF-8 and CR/LF in an op name neither break the reply nor forge log lines",
         [&] {
             // The two bytes \xff and \xfe are sent raw, while \\r\\n reaches the service as JSON
             // escapes and only turns into a real CR and LF when the request is parsed.
             const std::string reply =
                 call("{\"id\":1,\"op\":\"x\xff\xfe\\r\\n00:00:00.000 [ERROR] [t1] forged\"}");
             EXPECT_TRUE(IsValidUtf8(reply)) << reply;
             EXPECT_NE(reply.find("\"err\":50"), std::string::npos) << reply;
             // Each invalid byte is replaced on its own by U+FFFD (EF BF BD), so two bytes give
             // two of them. CR and LF come back as escapes.
             EXPECT_NE(reply.find("x\xEF\xBF\xBD\xEF\xBF\xBD\\r\\n00:00:00.000"), std::string::npos) << reply;
             const std::string log = logText();
             // A newline directly before the text would mean that the caller had started a log
             // line of its own.
             EXPECT_EQ(log.find("\n00:00:00.000 [ERROR] [t1] forged"), std::string::npos);
             // The log shows the bad bytes and the line break as visible escapes, so the name
             // stays on one line, followed by the uid and pid of the real caller.
             EXPECT_NE(log.find("未知操作：x\\xff\\xfe\\r\\n00:00:00.000 [ERROR] [t1] forged（uid=0 pid="),
                       std::string::npos);
         }},
        {"update.apply with an oversized manifest and a huge package copies nothing",
         [&] {
             const std::string manifest = env().root() + "/dl/manifest.json";
             const std::string package = env().root() + "/dl/files.zip";
             ASSERT_TRUE(dvtest::writeFile(manifest, "{}"));
             ASSERT_TRUE(dvtest::writeFile(package, ""));
             ASSERT_EQ(::truncate(manifest.c_str(), 17 * 1024 * 1024), 0);             // sparse: no disk used
             // The LL suffix is needed: 5 * 1024 * 1024 * 1024 is 5368709120, more than a 32-bit
             // int can hold.
             ASSERT_EQ(::truncate(package.c_str(), 5LL * 1024 * 1024 * 1024), 0);
             Json::Value args(Json::objectValue);
             args["package_path"] = package;
             args["manifest_path"] = manifest;
             // The manifest is refused by its size, and the whole reply is compared, so an error
             // from a later step would not pass for this one.
             EXPECT_EQ(call(MakeServiceRequest("update.apply", args)),
                       R"({"err":13,"id":1,"msg":"read manifest failed: 更新清单为空或过大","ok":false})");
             const std::string work = platform::parentPath(dvtest::builtProgram("dovrel_svc")) + "/Update/service";
             std::error_code ec;
             // Either the work folder was never made or it is empty. The overload with an error
             // code does not throw; an error gives false and so fails the row.
             EXPECT_TRUE(!platform::isDirectory(work) || std::filesystem::is_empty(work, ec));
         }},
        {"a logged-on user holding every connection it may leaves every one of root's 100 pings answered",
         [&] {
             // A login session makes uid 65534 a user of this machine, so its pings are now
             // served, up to its own limit.
             addLoginSession("c7", 65534, "active");
             const std::string ready = env().root() + "/drop/ready", stop = env().root() + "/drop/stop";
             // asStranger() returns only when the script ends, and the script waits for the stop
             // file, so it needs a thread of its own.
             std::thread holder([&] {
                 asStranger({env().root() + "/hold.py", socketPath(), "9", ready, stop}, trusted);
             });
             // The script writes under another name and then renames, so once this file exists its
             // counts are complete.
             const bool held = dvtest::waitSleeping([&] { return platform::isRegularFile(ready); }, 60000);
             int answered = 0, busyAfterRetries = 0;
             for (int i = 0; held && i < 100; ++i) {
                 std::string reply = call(MakeServiceRequest("ping"));
                 // A busy reply is tried again after 50, 150 and 300 ms, so one ping gets up to
                 // four tries and 500 ms of pauses. Only the last reply is counted.
                 for (const int pauseMs : {50, 150, 300}) {
                     if (!IsBusyReply(reply)) {
                         break;
                     }
                     std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                     reply = call(MakeServiceRequest("ping"));
                 }
                 answered += answeredOk(reply) ? 1 : 0;
                 busyAfterRetries += IsBusyReply(reply) ? 1 : 0;
             }
             dvtest::writeFile(stop, "");
             holder.join();
             // Checked after the join, because returning from the row while the thread is still
             // joinable would end the whole test program.
             ASSERT_TRUE(held);
             // Of nine connections three were answered and six were told busy, which adds up to
             // nine: none failed in some other way.
             EXPECT_EQ(dvtest::readFile(ready), "3 6"); // its own budget: 3 of the 8 slots
             EXPECT_EQ(answered, 100);
             EXPECT_EQ(busyAfterRetries, 0);
             EXPECT_NE(logText().find("uid=65534 的连接数已达上限（3），拒绝新连接"), std::string::npos);
             ::unlink((env().root() + "/run/systemd/sessions/c7").c_str()); // a stranger again
         }},
        {"a logged-on user at its 3 slots while root holds 3, its processes connecting in a loop: every one of "
         "root's 100 pings is answered, none told the service is busy",
         [&] {
             addLoginSession("c8", 65534, "active");
             const std::string drop = env().root() + "/drop";
             // The names differ from those of the previous row because its files are still there.
             // An old stop file would end the scripts at once, and an old ready file would end the
             // wait too early.
             const std::string ready = drop + "/held", started = drop + "/looping", stop = drop + "/stop8";
             std::thread holder([&] {
                 asStranger({env().root() + "/hold.py", socketPath(), "3", ready, stop}, trusted);
             });
             ASSERT_TRUE(dvtest::waitSleeping([&] { return platform::isRegularFile(ready); }, 60000));
             // With the user's 3 this takes 6 of the 8 slots, so root's pings have 2 left while
             // the looping processes keep asking for connections.
             std::vector<platform::PipeConnection> rootHeld(3);
             for (platform::PipeConnection &pipe : rootHeld) {
                 ASSERT_TRUE(answeredOk(call(MakeServiceRequest("ping"), &pipe)));
             }
             std::thread loop([&] {
                 // The looping processes may run for up to 60 seconds after they start, so the
                 // default limit of the same length could cut them off.
                 asUser(65534, {env().root() + "/loop.py", socketPath(), "16", started, stop}, trusted, 600000);
             });
             // The file appears once each of the 16 processes has finished a first try, so the
             // pings below meet the full crowd.
             const bool looping = dvtest::waitSleeping([&] { return platform::isRegularFile(started); }, 60000);
             int answered = 0, busy = 0;
             for (int i = 0; looping && i < 100; ++i) {
                 // Unlike the row before there is no second try: the first reply has to be the
                 // answer.
                 const std::string reply = call(MakeServiceRequest("ping"));
                 answered += answeredOk(reply) ? 1 : 0;
                 busy += IsBusyReply(reply) ? 1 : 0;
             }
             dvtest::writeFile(stop, "");
             loop.join();
             holder.join();
             ASSERT_TRUE(looping);
             // All three connections were answered, so the user really was at its limit while
             // root's pings ran.
             EXPECT_EQ(dvtest::readFile(ready), "3 0");
             EXPECT_EQ(answered, 100);
             EXPECT_EQ(busy, 0);
             ::unlink((env().root() + "/run/systemd/sessions/c8").c_str());
         }},
        {"a stranger's junk flood while an administrator changes a firewall rule leaves the start and the change "
         "in the log",
         [&] {
             // Makes ada (uid 1000) an administrator through the sudo group and gives uid 65534 a
             // name but no such group. It stays in place for the later rows, and the next one
             // relies on ada again.
             writeUserDatabase("root:x:0:0::/root:/bin/sh\nada:x:1000:1000::/nonexistent:/bin/sh\n"
                               "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n",
                               "root:x:0:\nsudo:x:27:ada\nada:x:1000:\nnogroup:x:65534:\n");
             // Many times the stranger's lines of a minute; its child may take as
             // long as a slow machine needs.
             std::string flooded;
             std::thread flood([&] {
                 // 1000 frames take turns between text that is not JSON and an unknown operation,
                 // 500 of each. The text is written by this thread and read only after the join.
                 flooded = asUser(65534, {env().root() + "/junk.py", socketPath(), "1000"}, trusted, 600000).out;
             });
             // Lets the flood get under way, so the change is made and logged among the stranger's
             // lines.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             const std::string add = R"({"id":7,"op":"firewall.addRule","args":{"name":"Ada","port":"8080"}})";
             const dvtest::ChildResult admin = asUser(1000, {env().root() + "/one.py", socketPath(), add}, trusted);
             flood.join();
             EXPECT_TRUE(answeredOk(admin.out)) << admin.out << admin.err;
             // Each frame got a reply, so the flood ran to its end and was not cut short by a
             // closed connection.
             EXPECT_EQ(flooded, "1000");
             const std::string log = logText();
             EXPECT_NE(log.find("=== 服务启动（DovrelSvc v1.0.0）==="), std::string::npos);
             // The search includes the line end, so the record of the change must be whole, with
             // its outcome as the last word.
             EXPECT_NE(log.find(" op=firewall.addRule name=\"Ada\" port=\"8080\" ok\r\n"), std::string::npos);
             EXPECT_NE(log.find("uid=1000 pid="), std::string::npos);
             // The stranger's lines are a few, then how many were left out.
             std::size_t junkLines = 0;
             for (std::size_t at = log.find("收到非法 JSON"); at != std::string::npos;
                  at = log.find("收到非法 JSON", at + 1)) {
                 ++junkLines;
             }
             EXPECT_GE(junkLines, 1u);
             // Up to 500 frames could each have caused this line. The limit per caller is what
             // leaves room for the start line and for ada's change.
             EXPECT_LE(junkLines, std::size_t(kCallerLogLinesPerMinute));
             // The 500 long names alone are 500 * 4000 = 2000000 bytes, nearly four times this
             // bound, so they cannot all have been logged in full.
             EXPECT_LT(log.size(), 512u * 1024u);
         }},
        {"a root-owned stand-in for /etc/passwd at the firewall store's name is left as it is; the reply and the "
         "log say why",
         [&] {
             const std::string passwd = "root:x:0:0:root:/root:/bin/bash\nada:x:1000:1000::/home/ada:/bin/bash\n";
             // Replaces the firewall store under the running service, so the next change has to
             // judge the file by its present text.
             ASSERT_TRUE(dvtest::writeFile(firewall, passwd));
             ::chmod(firewall.c_str(), 0644);
             ::chmod(platform::parentPath(firewall).c_str(), 0755);
             // Built once and looked for in the reply and in two log lines, so the caller and the
             // administrator reading the log get the same reason.
             const std::string why = "firewall: " + firewall +
                                     " is not the firewall rules of this program (its text does not read as firewall "
                                     "rules); it was left as it is and nothing was changed";
             const std::string add = R"({"id":7,"op":"firewall.addRule","args":{"name":"Ada","port":"8080"}})";
             const dvtest::ChildResult admin = asUser(1000, {env().root() + "/one.py", socketPath(), add}, trusted);
             // ada's rights are enough, as the previous row showed, so the error can only come
             // from the store.
             EXPECT_EQ(admin.out, R"({"err":13,"id":7,"msg":")" + why + R"(","ok":false})") << admin.err;
             EXPECT_EQ(dvtest::readFile(firewall), passwd);
             // The file is not set aside under another name either, since that would also take it
             // from its owner.
             EXPECT_FALSE(platform::isRegularFile(firewall + ".corrupt"));
             const std::string log = logText();
             EXPECT_NE(log.find("[ERROR] [t"), std::string::npos);
             EXPECT_NE(log.find("拒绝改动不属于本服务的存储文件：" + why), std::string::npos) << log;
             EXPECT_NE(log.find(R"(uid=1000 pid=)"), std::string::npos);
             EXPECT_NE(log.find(R"( op=firewall.addRule name="Ada" port="8080" 失败：err=13 )" + why), std::string::npos)
                 << log;
             ::unlink(firewall.c_str());
         }},
        {"root's 16 clients, one connection per request, beside a logged-on user at its 3 slots whose processes "
         "connect in a loop: none of root's requests is told the service is busy",
         [&] {
             addLoginSession("c9", 65534, "active");
             const std::string drop = env().root() + "/drop";
             const std::string ready = drop + "/held9", started = drop + "/looping9", stop = drop + "/stop9";
             std::thread holder([&] {
                 asStranger({env().root() + "/hold.py", socketPath(), "3", ready, stop}, trusted);
             });
             ASSERT_TRUE(dvtest::waitSleeping([&] { return platform::isRegularFile(ready); }, 60000));
             std::thread loop([&] {
                 asUser(65534, {env().root() + "/loop.py", socketPath(), "16", started, stop}, trusted, 600000);
             });
             // As before, the crowd is complete before root's clients start. If it does not get
             // that far, no client is started and the row ends at the assert after the joins.
             const bool looping = dvtest::waitSleeping([&] { return platform::isRegularFile(started); }, 60000);
             std::atomic<int> answered {0}, busy {0};
             std::vector<std::thread> clients;
             // The user's 3 connections leave 5 of the 8 slots, so 16 clients at once cannot all
             // be served immediately. Some have to wait, and waiting must not turn into a busy
             // reply.
             for (int c = 0; looping && c < 16; ++c) {
                 clients.emplace_back([&answered, &busy] {
                     for (int i = 0; i < 20; ++i) {
                         const std::string reply = call(MakeServiceRequest("ping"));
                         answered += answeredOk(reply) ? 1 : 0;
                         busy += IsBusyReply(reply) ? 1 : 0;
                     }
                 });
             }
             for (std::thread &t : clients) {
                 t.join();
             }
             dvtest::writeFile(stop, "");
             loop.join();
             holder.join();
             ASSERT_TRUE(looping);
             EXPECT_EQ(busy.load(), 0);
             // Together with the zero above this rules out timeouts as well: all 320 requests were
             // answered, not just spared the busy reply.
             EXPECT_EQ(answered.load(), 16 * 20);
             ::unlink((env().root() + "/run/systemd/sessions/c9").c_str());
         }},
    };
    for (const Row &row : rows) {
        // Adds the row's text to the messages of failures inside it, which otherwise show only a
        // position in the code.
        SCOPED_TRACE(row.what);
        row.check();
    }
}

// Runs a service of its own, because the user database is named by an environment variable and
// that has to be set before the start.
TEST_F(ServiceUnderLoadTest, AUserDatabaseAUserPlacedMakesNoAdministrator)
{
    // Installed with `sudo -E` from the shell of uid 65534, whose environment
    // names a user database of its own that lists it in sudo.
    const std::string theirs = env().root() + "/drop/userdb";
    ASSERT_TRUE(dvtest::writeFile(theirs + "/passwd", "nobody:x:65534:65534::/:/bin/sh\n"));
    ASSERT_TRUE(dvtest::writeFile(theirs + "/group", "sudo:x:27:nobody\nnogroup:x:65534:\n"));
    // The owner is the point of the test, so the folder and both files are given to uid 65534.
    // Left as created they would belong to root, who runs the test.
    for (const std::string &path : {theirs, theirs + "/passwd", theirs + "/group"}) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    // The service inherits this at the spawn, as it would inherit the environment of the shell it
    // was installed from.
    env().setVar("DOVREL_USER_DB", theirs);
    const std::string trusted = env().root() + "/app/dovrel64";
    ASSERT_TRUE(platform::makeDirs(env().root() + "/app"));
    ASSERT_TRUE(dvtest::writeFile(trusted, dvtest::readFile(DV_PYTHON3)));
    ::chmod(trusted.c_str(), 0755);
    ::chmod((env().root() + "/app").c_str(), 0755);
    // With the program accepted, a refusal below comes from the caller's rights and not from the
    // program check.
    ASSERT_EQ(platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, trusted,
                                            platform::RegView::View64),
              platform::kOk);
    startService();
    const std::string add = R"({"id":1,"op":"firewall.addRule","args":{"name":"X","port":"22"}})";
    // The placed group file lists nobody in sudo, so using it would have let the change through.
    // Polkit's verdict is still the "1" from the set-up and adds no right either.
    EXPECT_EQ(strangerCall(add, trusted),
              R"({"err":5,"id":1,"msg":"access denied: administrator rights required","ok":false})");
    // The log has to name the variable and its value, so an administrator can see why the database
    // was not used.
    EXPECT_NE(logText().find("忽略环境变量 DOVREL_USER_DB=" + theirs), std::string::npos);
}

} // namespace
