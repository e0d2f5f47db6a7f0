#include "ServiceTestFixture.h"
#include "platform/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipePath.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/IpcServer.h"
#include "service/ipc/UserDatabase.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"
#include "support/ChildProcess.h"
#include "support/StoreLockFile.h"
#include "support/TestPaths.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char kPipe[] = "svc.test";

// What a program the service does not serve reads, as the Python client prints it.
const char kRefusalLine[] =
    R"({"err":5,"id":null,"msg":"access denied: program not allowed to use the service","ok":false})" "\n";

std::string selfExe()
{
    return platform::ownExecutablePath();
}

class IpcServerTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        table_ = GetOpTable();
        table_["boom"] = [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) -> bool {
            throw std::out_of_range("boom");
        };
        recordClient(selfExe()); // this test program is the trusted client
    }
    void TearDown() override
    {
        server_.reset();
        ServiceTest::TearDown();
    }

    void recordClient(const std::string &path)
    {
        if (path.empty()) {
            platform::Registry::deleteValue(platform::Hive::LocalMachine, kServiceKey, kClientPathValue,
                                            platform::RegView::View64);
        } else {
            ASSERT_EQ(platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue,
                                                    path, platform::RegView::View64),
                      platform::kOk);
        }
    }

    IpcServer &start(std::uint32_t readTimeoutMs = 5000, std::uint32_t rootSlotWaitMs = IpcServerOptions().rootSlotWaitMs)
    {
        IpcServerOptions options;
        options.pipeName = kPipe;
        options.readTimeoutMs = readTimeoutMs;
        options.rootSlotWaitMs = rootSlotWaitMs;
        options.table = &table_;
        server_ = std::make_unique<IpcServer>(options);
        EXPECT_EQ(server_->Start(), platform::kOk);
        return *server_;
    }

    static platform::PipeConnection connect()
    {
        platform::PipeConnection conn;
        EXPECT_EQ(platform::PipeClient::connect(kPipe, 1000, conn), platform::kOk);
        return conn;
    }

    // Sends one request; the reply text, or "NO_REPLY:" and the reader's error.
    static std::string call(platform::PipeConnection &conn, const std::string &request)
    {
        std::string reply, err;
        writeServiceFrame(&conn, request, &err);
        if (!readServiceFrame(&conn, reply, 3000, &err)) {
            return "NO_REPLY:" + err;
        }
        return reply;
    }

    // Runs the Python client; `uid` < 0 runs it as this user.
    // `runs` > 1: the client does it all that many times, each time on a
    // connection of its own (one program start for them all).
    dvtest::ChildResult python(const std::vector<std::string> &requests, int uid = -1,
                               const std::string &program = DV_PYTHON3, int sendDelayMs = 0, int runs = 1)
    {
        ::chmod(env().root().c_str(), 0755); // let another uid reach the socket and the script
        const std::string script = env().root() + "/pipe_client.py";
        dvtest::writeFile(script, dvtest::readFile(dvtest::sourceDir() + "/tests/service/pipe_client.py"));
        std::string socket;
        platform::pipeSocketPath(kPipe, socket);
        std::vector<std::string> args {script, socket, "3000"};
        args.insert(args.end(), requests.begin(), requests.end());
        dvtest::ChildOptions options;
        options.uid = uid;
        options.env["PYTHONHOME"] = "/usr";
        options.env["PYTHONDONTWRITEBYTECODE"] = "1";
        options.env["PIPE_CLIENT_SEND_DELAY_MS"] = std::to_string(sendDelayMs);
        options.env["PIPE_CLIENT_RUNS"] = std::to_string(runs);
        return dvtest::runChild(program, args, options);
    }

    OpTable table_;
    std::unique_ptr<IpcServer> server_;
};

TEST_F(IpcServerTest, AnswersRequestsOnOneConnection)
{
    start();
    platform::PipeConnection conn = connect();
    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(call(conn, MakeServiceRequest("ping")), reply));
    EXPECT_TRUE(reply["ok"].asBool());
    EXPECT_EQ(reply["data"]["pid"].asUInt(), unsigned(::getpid()));
    EXPECT_EQ(call(conn, R"({"id":"abc","op":"PING"})"), R"({"err":50,"id":"abc","msg":"unknown op: PING","ok":false})");
    EXPECT_EQ(call(conn, R"({"id":2,"op":"boom"})"), R"({"err":13,"id":2,"msg":"handler exception: boom","ok":false})");
    ASSERT_TRUE(ParseJsonText(call(conn, MakeServiceRequest("ping")), reply));
    EXPECT_TRUE(reply["ok"].asBool());
    EXPECT_EQ(logText().find("放行"), std::string::npos); // trusted by its path, no log line
}

TEST_F(IpcServerTest, BrokenFramesEndTheConnectionWithoutReply)
{
    IpcServer &server = start();
    {
        platform::PipeConnection conn = connect();
        std::size_t n = 0;
        conn.writeMessage("DVDX\x02\0\0\0{}", 10, n);
        EXPECT_EQ(call(conn, "{}"), "NO_REPLY:PeekNamedPipe failed (peer closed)");
    }
    {
        // A client that dies in the middle of a frame: its header promises more than it sent.
        platform::PipeConnection conn = connect();
        std::size_t n = 0;
        conn.writeMessage("DVDS\x64\0\0\0{\"op\"", 13, n);
        conn.close();
    }
    platform::PipeConnection silent = connect();
    silent.close();
    ASSERT_TRUE(dvtest::waitSleeping([&] { return server.ConnectionCount() == 0; }));
    platform::PipeConnection conn = connect();
    EXPECT_NE(call(conn, MakeServiceRequest("ping")).find("\"ok\":true"), std::string::npos);
    // A connection may be counted out a moment before its log line is written.
    EXPECT_TRUE(dvtest::waitSleeping([&] {
        const std::string log = logText();
        return log.find("读请求失败：bad magic") != std::string::npos
               && log.find("读请求失败：bad frame length") != std::string::npos;
    })) << logText();
    EXPECT_EQ(logText().find("读请求失败：PeekNamedPipe"), std::string::npos);
}

TEST_F(IpcServerTest, NinthClientIsToldItIsBusyAndSlotsComeBack)
{
    // Root (this test) holds every slot itself: its 9th request is told busy
    // once its wait in root's queue is over.
    IpcServer &server = start(5000, 250);
    std::vector<platform::PipeConnection> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(connect());
    }
    ASSERT_TRUE(dvtest::waitSleeping([&] { return server.ConnectionCount() == 8; }));
    platform::PipeConnection ninth = connect();
    EXPECT_EQ(call(ninth, MakeServiceRequest("ping")), R"({"err":231,"id":null,"msg":"service busy","ok":false})");
    EXPECT_NE(logText().find("[WARN ] [t"), std::string::npos);
    EXPECT_NE(logText().find("连接数已满（8），拒绝新连接"), std::string::npos);
    // A busy service that closed before the request came still left its answer.
    platform::PipeConnection tenth = connect();
    // Well past the slot wait and the request wait (a few hundred ms), even on a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    std::string error;
    EXPECT_FALSE(writeServiceFrame(&tenth, MakeServiceRequest("ping"), &error));
    EXPECT_TRUE(BusyReplyWaiting(&tenth));
    EXPECT_EQ(server.ConnectionCount(), 8);

    idle.front().close();
    ASSERT_TRUE(dvtest::waitSleeping([&] { return server.ConnectionCount() == 7; }));
    platform::PipeConnection fresh = connect();
    EXPECT_NE(call(fresh, MakeServiceRequest("ping")).find("\"ok\":true"), std::string::npos);
    EXPECT_NE(call(idle.back(), MakeServiceRequest("ping")).find("\"ok\":true"), std::string::npos);
}

TEST_F(IpcServerTest, IdleClientIsDisconnectedQuietly)
{
    IpcServer &server = start(150);
    platform::PipeConnection conn = connect();
    // The server's end closing is the proof that the idle connection ended
    // (watching the count go 0 -> 1 -> 0 could miss the short-lived 1).
    std::string payload, err;
    EXPECT_FALSE(readServiceFrame(&conn, payload, 30000, &err));
    EXPECT_EQ(err, "PeekNamedPipe failed (peer closed)");
    ASSERT_TRUE(dvtest::waitSleeping([&] { return server.ConnectionCount() == 0; }));
    EXPECT_EQ(logText().find("读请求失败"), std::string::npos);
}

TEST_F(IpcServerTest, StartStopAndOwnership)
{
    IpcServer idle;
    idle.Stop(); // not running: nothing happens, nothing is logged
    EXPECT_EQ(logText(), "");

    IpcServer &server = start();
    IpcServerOptions options;
    options.pipeName = kPipe;
    IpcServer rival(options);
    EXPECT_EQ(rival.Start(), platform::kAlreadyExists); // a live server owns the pipe
    EXPECT_FALSE(rival.IsRunning());
    EXPECT_EQ(server.Start(), platform::kOk);           // already running
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_NE(logText().find("IPC 服务端已停止"), std::string::npos);
    platform::PipeConnection conn;
    EXPECT_EQ(platform::PipeClient::connect(kPipe, 100, conn), platform::kFileNotFound);
    EXPECT_EQ(rival.Start(), platform::kOk);
}

TEST_F(IpcServerTest, ElevatedCallerOutsideTheAllowListIsServedAndLogged)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    recordClient("");
    start();
    platform::PipeConnection conn = connect();
    EXPECT_NE(call(conn, MakeServiceRequest("ping")).find("\"ok\":true"), std::string::npos);
    EXPECT_NE(logText().find("[INFO ] [t"), std::string::npos);
    EXPECT_NE(logText().find("放行非白名单客户端（管理员）：" + selfExe()), std::string::npos);
}

TEST_F(IpcServerTest, IndependentPythonClientSpeaksTheWireFormat)
{
    start();
    const dvtest::ChildResult r =
        python({R"({"id":"abc","op":"ping"})", "// comment\n{\"id\":1,\"op\":\"PING\"}\n", R"({"op":"ping","args":null})"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> lines;
    std::string line;
    for (char c : r.out) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    ASSERT_EQ(lines.size(), 3u) << r.out;
    Json::Value ping;
    ASSERT_TRUE(ParseJsonText(lines[0], ping));
    EXPECT_EQ(ping["id"].asString(), "abc");
    EXPECT_TRUE(ping["ok"].asBool());
    EXPECT_EQ(ping["data"]["version"].asString(), "1.0.0");
    EXPECT_EQ(lines[1], R"({"err":50,"id":1,"msg":"unknown op: PING","ok":false})");
    EXPECT_EQ(lines[2], R"({"err":87,"id":null,"msg":"args must be an object","ok":false})");
}

TEST_F(IpcServerTest, OtherUserIsRefusedUnlessItIsTheRecordedClient)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    start();
    dvtest::ChildResult r = python({MakeServiceRequest("ping"), MakeServiceRequest("ping")}, 65534);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_EQ(r.out, std::string(kRefusalLine) + "NO_REPLY\n"); // told once, then the connection ends
    char real[4096];
    ASSERT_TRUE(::realpath(DV_PYTHON3, real));
    EXPECT_NE(logText().find(std::string("拒绝客户端：") + real + "（白名单 " + selfExe() + "）"), std::string::npos);

    // The recorded path is compared as the kernel reports programs: links
    // resolved. The program is served then, but uid 65534 is neither an
    // administrator nor logged on: it may not even ask how the service is.
    recordClient(DV_PYTHON3);
    env().setVar("DOVREL_PKCHECK", "/nonexistent/pkcheck");
    r = python({MakeServiceRequest("ping")}, 65534);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, R"({"err":5,"id":1,"msg":"access denied: caller is not a user of this machine","ok":false})" "\n");
}

TEST_F(IpcServerTest, PolkitIsAskedOncePerConnection)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    recordClient(DV_PYTHON3);
    const std::string pkcheck = env().root() + "/pkcheck";
    const std::string calls = env().root() + "/pkcheck.calls";
    dvtest::writeFile(pkcheck, "#!/bin/sh\necho \"$@\" >> '" + calls + "'\nexit 0\n");
    ::chmod(pkcheck.c_str(), 0755);
    env().setVar("DOVREL_PKCHECK", pkcheck);
    start();
    // uid 65534 is neither an administrator nor logged on: polkit decides each request.
    const std::string add = R"({"id":1,"op":"firewall.addRule","args":{"name":"X","port":"22"}})";
    const dvtest::ChildResult r =
        python({MakeServiceRequest("ping"), add, MakeServiceRequest("ping")}, 65534);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\"err\":5,"), std::string::npos) << r.out;
    const std::string asked = dvtest::readFile(calls);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 1) << asked;
    // A new connection asks again.
    EXPECT_EQ(python({MakeServiceRequest("ping")}, 65534).exitCode, 0);
    const std::string again = dvtest::readFile(calls);
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 2) << again;
}

TEST_F(IpcServerTest, AChangeIsAuthorisedWhenItRunsNotWhenTheConnectionWasMade)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    recordClient(DV_PYTHON3);
    env().setVar("DOVREL_PKCHECK", "/nonexistent/pkcheck");
    const std::string withAda = "root:x:0:\nsudo:x:27:ada\nada:x:1000:\n";
    writeUserDatabase("root:x:0:0::/root:/bin/sh\nada:x:1000:1000::/nonexistent:/bin/sh\n", withAda);
    SetCallerRightsLifetime(200);
    start();
    // One connection: a change, then (once the test says so) a change and a ping.
    ::chmod(env().root().c_str(), 0755);
    const std::string drop = env().root() + "/drop"; // a folder the client may write to
    ASSERT_TRUE(platform::makeDirs(drop));
    ::chmod(drop.c_str(), 0777);
    const std::string script = env().root() + "/two.py", asked = drop + "/asked", go = drop + "/go";
    dvtest::writeFile(script, R"(import os, socket, struct, sys, time
path, asked, go = sys.argv[1:4]
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.settimeout(10)
s.connect(path)
def call(request):
    s.send(b"DVDS" + struct.pack("<I", len(request)) + request)
    print(s.recv(262160)[8:].decode(), flush=True)
call(b'{"id":1,"op":"firewall.addRule","args":{"name":"A","port":"1"}}')
open(asked, "w").close()
end = time.time() + 30
while not os.path.exists(go) and time.time() < end:
    time.sleep(0.01)
call(b'{"id":2,"op":"firewall.addRule","args":{"name":"B","port":"2"}}')
call(b'{"id":3,"op":"ping"}')
)");
    std::string socket;
    platform::pipeSocketPath(kPipe, socket);
    dvtest::ChildResult r;
    std::thread client([&] {
        dvtest::ChildOptions options;
        options.uid = 1000;
        options.gid = 1000;
        options.env["PYTHONHOME"] = "/usr";
        options.env["PYTHONDONTWRITEBYTECODE"] = "1";
        r = dvtest::runChild(DV_PYTHON3, {script, socket, asked, go}, options);
    });
    ASSERT_TRUE(dvtest::waitSleeping([&] { return platform::isRegularFile(asked); }, 60000));
    // ada leaves sudo; the kept answer outlives that by at most its lifetime.
    writeUserDatabase("root:x:0:0::/root:/bin/sh\nada:x:1000:1000::/nonexistent:/bin/sh\n",
                      "root:x:0:\nsudo:x:27:\nada:x:1000:\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dvtest::writeFile(go, "");
    client.join();
    SetCallerRightsLifetime(0);
    std::vector<std::string> replies;
    std::string line;
    for (const char c : r.out) {
        if (c == '\n') {
            replies.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    ASSERT_EQ(replies.size(), 3u) << r.out << r.err;
    EXPECT_NE(replies[0].find("\"ok\":true"), std::string::npos) << replies[0];
    EXPECT_EQ(replies[1], R"({"err":5,"id":2,"msg":"access denied: administrator rights required","ok":false})");
    EXPECT_NE(replies[2].find("\"ok\":true"), std::string::npos) << replies[2]; // reading stays open to it
    EXPECT_NE(logText().find("拒绝操作：op=firewall.addRule（uid=1000"), std::string::npos);
    // The audit has both: the change that ran and the one refused, each with its rule.
    const std::string audit = logText();
    EXPECT_NE(audit.find(R"( op=firewall.addRule name="A" port="1" ok)" "\r\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find(R"( op=firewall.addRule name="B" port="2" 拒绝：err=5 access denied: administrator rights )"
                         R"(required)" "\r\n"),
              std::string::npos)
        << audit;
    EXPECT_NE(audit.find("uid=1000 pid="), std::string::npos) << audit;
}

TEST_F(IpcServerTest, StrangersShareTwoSlotsAndNeverCrowdOutTheOthers)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    recordClient(DV_PYTHON3);
    IpcServer &server = start();
    // Two strangers hold their budget with idle connections.
    ::chmod(env().root().c_str(), 0755);
    const std::string hold = env().root() + "/hold.py";
    dvtest::writeFile(hold, "import socket, sys, time\n"
                            "s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)\n"
                            "s.connect(sys.argv[1])\n"
                            "time.sleep(float(sys.argv[2]))\n");
    std::string socket;
    platform::pipeSocketPath(kPipe, socket);
    std::vector<std::thread> holders;
    for (int i = 0; i < 2; ++i) {
        holders.emplace_back([&] {
            dvtest::ChildOptions options;
            options.uid = 65534;
            options.env["PYTHONHOME"] = "/usr";
            dvtest::runChild(DV_PYTHON3, {hold, socket, "3"}, options);
        });
    }
    EXPECT_TRUE(dvtest::waitSleeping([&] { return server.ConnectionCount() == 2; }));
    // A third stranger is told the service is busy; the service's own users are not.
    const dvtest::ChildResult third = python({MakeServiceRequest("ping")}, 65534);
    EXPECT_EQ(third.out, R"({"err":231,"id":null,"msg":"service busy","ok":false})" "\n") << third.err;
    platform::PipeConnection conn = connect();
    EXPECT_NE(call(conn, MakeServiceRequest("ping")).find("\"ok\":true"), std::string::npos);
    EXPECT_NE(logText().find("连接数已满（2），拒绝新连接"), std::string::npos);
    for (std::thread &t : holders) {
        t.join();
    }
}

TEST_F(IpcServerTest, ASlowUserDatabaseHoldsUpNoOtherCaller)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    recordClient(DV_PYTHON3);
    env().setVar("DOVREL_PKCHECK", "/nonexistent/pkcheck");
    // The directory service answers only once the test lets it.
    std::mutex lock;
    std::condition_variable answer;
    bool mayAnswer = false;
    std::atomic<int> asked {0};
    SetUserDatabaseDelay([&] {
        ++asked;
        std::unique_lock<std::mutex> guard(lock);
        answer.wait_for(guard, std::chrono::seconds(20), [&] { return mayAnswer; });
    });
    start();
    dvtest::ChildResult slow;
    std::thread waiting([&] { slow = python({MakeServiceRequest("ping")}, 65534); });
    EXPECT_TRUE(dvtest::waitSleeping([&] { return asked.load() > 0; }, 60000));
    // Root is served while uid 65534's lookup hangs.
    for (int i = 0; i < 5; ++i) {
        platform::PipeConnection conn = connect();
        EXPECT_NE(call(conn, MakeServiceRequest("ping")).find("\"ok\":true"), std::string::npos);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        mayAnswer = true;
    }
    answer.notify_all();
    waiting.join();
    SetUserDatabaseDelay(nullptr);
    EXPECT_EQ(slow.out, R"({"err":5,"id":1,"msg":"access denied: caller is not a user of this machine","ok":false})" "\n")
        << slow.err;
}

TEST_F(IpcServerTest, RelativeRecordedPathTrustsNoProgramOfTheWorkingFolder)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    const std::string app = env().root() + "/app";
    std::error_code ec;
    std::filesystem::create_directories(app, ec);
    for (const char *name : {"dovrel64", "dvupdate"}) {
        std::filesystem::copy_file(DV_PYTHON3, app + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        ::chmod((app + "/" + name).c_str(), 0755);
    }
    ::chmod(app.c_str(), 0755);
    recordClient("dovrel64"); // relative: no absolute program path can equal it
    start();
    char saved[4096];
    ASSERT_TRUE(::getcwd(saved, sizeof saved));
    ASSERT_EQ(::chdir(app.c_str()), 0);
    const dvtest::ChildResult asClient = python({MakeServiceRequest("ping")}, 65534, app + "/dovrel64");
    const dvtest::ChildResult asUpdater = python({MakeServiceRequest("ping")}, 65534, app + "/dvupdate");
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(asClient.out, kRefusalLine) << asClient.err;
    EXPECT_EQ(asUpdater.out, kRefusalLine) << asUpdater.err;
}

TEST_F(IpcServerTest, UpdaterAndSaverBesideTheRecordedClientAreTrusted)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    const std::string app = env().root() + "/app";
    recordClient(app + "/dovrel64");
    start();
    struct Case {
        std::string name;
        bool served;
    };
    for (const Case &c : {Case {"dvupdate", true}, Case {"Glimra", true}, Case {"DVUPDATE", false}, Case {"other", false}}) {
        const std::string program = app + "/" + c.name;
        std::error_code ec;
        std::filesystem::create_directories(app, ec);
        std::filesystem::copy_file(DV_PYTHON3, program, std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        ::chmod(program.c_str(), 0755);
        ::chmod(app.c_str(), 0755);
        const dvtest::ChildResult r = python({MakeServiceRequest("ping")}, 65534, program);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(r.out == kRefusalLine, !c.served) << c.name << ": " << r.out;
    }
}

// A refused program reads the refusal whether its request comes at once or
// after the service has ended the connection, every time.
TEST_F(IpcServerTest, ARefusedProgramAlwaysReadsTheRefusal)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test needs root";
    IpcServer &server = start();
    struct Case {
        const char *what;
        int sendDelayMs;
        int runs;
    };
    for (const Case c : {Case {"request at once", 0, 30}, Case {"request after the close", 300, 20}}) {
        // One client program makes every run, each on a connection of its
        // own: the refusal is decided per connection, by who is calling.
        const dvtest::ChildResult r =
            python({MakeServiceRequest("registry.set")}, 65534, DV_PYTHON3, c.sendDelayMs, c.runs);
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.out << r.err;
        int refused = 0;
        std::string answers = r.out;
        const std::string refusal = kRefusalLine;
        for (int i = 0; i < c.runs; ++i) {
            if (answers.compare(0, refusal.size(), refusal) == 0) {
                ++refused;
                answers.erase(0, refusal.size());
            } else {
                const std::size_t line = answers.find('\n');
                answers.erase(0, line == std::string::npos ? answers.size() : line + 1);
            }
        }
        EXPECT_EQ(refused, c.runs) << c.what << ": " << r.out;
        EXPECT_EQ(answers, "") << c.what << ": one answer per run";
    }
    EXPECT_EQ(server.ConnectionCount(), 0); // a refused program never held a slot
}

} // namespace

namespace {

// A change already made when the stop begins is finished and answered, even
// past the moment the stop ends the writes of connections (2 s); one that
// waits for a store's lock then is never made and is told so at once.
TEST_F(IpcServerTest, TheStopAnswersAChangeMadeAlreadyAndRefusesOneNotYetMade)
{
    std::atomic<bool> approved {false};
    std::atomic<std::int64_t> stopBegan {0};
    table_["test.slowchange"] = [&](const Json::Value &, Json::Value &, std::uint32_t &err, std::string &msg) {
        if (platform::approveStoreChange() != platform::kOk) {
            err = platform::kGeneralFailure;
            msg = "not approved";
            return false;
        }
        approved = true;
        // Finishes well after the stop has begun cutting writes.
        while (stopBegan.load() == 0 || platform::monotonicMs() - stopBegan.load() < 2500) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    const std::string outsideStore = env().root() + "/outside";
    const int held = dvtest::openStoreLockFile(outsideStore);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::atomic<bool> waiting {false};
    // A store's change (recorded right before its store writes), in the place of one.
    table_["firewall.removeRule"] = [&](const Json::Value &, Json::Value &, std::uint32_t &err, std::string &msg) {
        platform::StoreLock lock;
        waiting = true;
        const platform::Error got = lock.lockExclusive(outsideStore, "test");
        if (got == platform::kOk && platform::approveStoreChange() == platform::kOk) {
            return true;
        }
        err = got;
        msg = "no lock";
        return false;
    };
    IpcServer &server = start();
    platform::PipeConnection made = connect();
    platform::PipeConnection locked = connect();
    ASSERT_TRUE(writeServiceFrame(&made, R"({"id":1,"op":"test.slowchange"})"));
    ASSERT_TRUE(writeServiceFrame(&locked, R"({"id":2,"op":"firewall.removeRule","args":{"name":"x"}})"));
    ASSERT_TRUE(dvtest::waitSleeping([&] { return approved.load() && waiting.load(); }));
    stopBegan = platform::monotonicMs();
    std::thread stopper([&server] { server.Stop(); });
    std::string reply;
    ASSERT_TRUE(readServiceFrame(&locked, reply, 60000));
    EXPECT_EQ(reply, R"({"err":1115,"id":2,"msg":"the service is stopping; nothing was changed","ok":false})");
    ASSERT_TRUE(readServiceFrame(&made, reply, 60000)) << "the change was made but not answered";
    EXPECT_EQ(reply, R"({"data":{},"err":0,"id":1,"msg":"","ok":true})");
    stopper.join();
    ::close(held);
    // The made change has its start and its result in the audit.
    const std::string log = logText();
    EXPECT_NE(log.find("op=test.slowchange 开始"), std::string::npos) << log;
    EXPECT_NE(log.find("op=test.slowchange ok"), std::string::npos) << log;
    EXPECT_EQ(log.find("op=firewall.removeRule name=\"x\" 开始"), std::string::npos) << log;
    EXPECT_NE(log.find("op=firewall.removeRule name=\"x\" 失败：err=1115"), std::string::npos) << log;
}

} // namespace
