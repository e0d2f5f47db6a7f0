// The updater's service client against test servers on the private pipe
// folder, and the stop and start of the services around a local install.
#include "updater/run/ServiceClient.h"
#include "updater/run/UpdateServices.h"

#include "platform/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeServer.h"
#include "platform/pipe/PipeSocket.h"
#include "platform/process/ServiceControl.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/update/PackageChoice.h"
#include "shared/update/settings/UpdateLog.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace updater;

namespace {

// Answers every request of one connection with `reply` (raw frame bytes);
// an empty reply closes the connection without answering.
class ScriptedServiceServer {
public:
    // Listens before the thread starts, so a client can connect as soon as the constructor
    // returns. Connections are served one after another, and each carries a single request.
    explicit ScriptedServiceServer(std::function<std::string(const std::string &request)> reply)
        : reply_(std::move(reply))
    {
        EXPECT_EQ(server_.listen(kServicePipeName), platform::kOk);
        thread_ = std::thread([this] {
            for (;;) {
                platform::PipeConnection conn;
                if (server_.accept(conn) != platform::kOk)
                    return;
                std::string request;
                // A client that sends no whole request within 5 s is dropped without being
                // recorded or answered.
                if (!readServiceFrame(&conn, request, 5000))
                    continue;
                // Recorded before the reply is written, so a client that has its answer can count
                // on finding its request in the list.
                requests_.push_back(request);
                const std::string bytes = reply_(request);
                std::size_t written = 0;
                if (!bytes.empty())
                    conn.writeMessage(bytes.data(), bytes.size(), written);
                conn.close();
            }
        });
    }
    // The interrupt makes the blocked accept fail, which is the only way out of the thread's loop.
    // The join must come before the members go, since the thread uses the reply function and the
    // request list.
    ~ScriptedServiceServer()
    {
        server_.interrupt();
        thread_.join();
        server_.close();
    }
    const std::vector<std::string> &requests() const { return requests_; }

    static std::string frame(const std::string &payload)
    {
        std::string f;
        buildServiceFrame(payload, f);
        return f;
    }

private:
    std::function<std::string(const std::string &)> reply_;
    platform::PipeServer server_;
    std::thread thread_;
    std::vector<std::string> requests_;
};

using ServiceClientTest = dvtest::TempEnvTest;

TEST_F(ServiceClientTest, NoServiceLeavesNoErrorForPingAndNamesErrorTwoForApply)
{
    bool running = true;
    std::string error = "stale";
    // For a ping, a missing service is a valid answer and not a failure: the call returns true,
    // sets running to false and clears the stale error. An apply has nobody to do the work, so the
    // same missing pipe becomes an error with code 2.
    EXPECT_TRUE(pingUpdateService(running, error));
    EXPECT_FALSE(running);
    EXPECT_EQ(error, "");
    ServiceApplyResult result;
    EXPECT_FALSE(requestServiceApply(ServiceApplyRequest(), result, error));
    EXPECT_EQ(error, "更新服务管道不可用（2)");
}

TEST_F(ServiceClientTest, EverySlotBusyFailsSoonWith231)
{
    // A server that never accepts, its one-deep queue taken by a first client.
    std::string path;
    ASSERT_EQ(platform::pipeSocketPath(kServicePipeName, path), platform::kOk);
    // The bind below creates the socket file but not its folder, so the folder has to exist first.
    ASSERT_TRUE(platform::makeDirs(platform::parentPath(path)));
    const int listener = platform::pipesocket::openSocket(false);
    sockaddr_un addr {};
    unsigned len = 0;
    ASSERT_TRUE(platform::pipesocket::makeAddress(path, &addr, len));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), len), 0);
    // On Linux a backlog of 0 still admits one pending connection. The first client takes that
    // place, and every later connect finds the queue full.
    ASSERT_EQ(::listen(listener, 0), 0);
    const int first = platform::pipesocket::openSocket(true);
    ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr *>(&addr), len), 0);

    const std::int64_t start = platform::monotonicMs();
    platform::PipeConnection pipe;
    std::string error;
    EXPECT_FALSE(connectUpdateService(pipe, error));
    EXPECT_EQ(error, "更新服务管道不可用（231)");
    // One short wait for room (200 ms), far from any time-out a call could wait out.
    EXPECT_LT(platform::monotonicMs() - start, 30000);
    // A call tries a few times more with short pauses, then gives up.
    Json::Value data;
    EXPECT_FALSE(callUpdateService("ping", Json::Value(Json::objectValue), data, error, 3000));
    EXPECT_EQ(error, "更新服务管道不可用（231)");
    ::close(first);
    ::close(listener);
}

TEST_F(ServiceClientTest, RepliesAreReadAsThePipeProtocolSays)
{
    // One row per reply: the raw bytes sent back, and the result and error text the client must
    // make of them.
    struct Case {
        const char *what;
        std::string reply;
        bool ok;
        std::string error;
    };
    const std::string f = ScriptedServiceServer::frame("{\"ok\":true}");
    std::string longer = f;
    // Offset 4 is where the length begins, after the four magic bytes. The payload is 11 bytes
    // long, while the size written here counts the header as well, so the client expects more
    // bytes than will come and reports the time-out text.
    longer[4] = char(f.size()); // the length field says more than was sent
    const Case cases[] = {
        {"ok false without msg", ScriptedServiceServer::frame(R"({"ok":false,"err":5})"), false, "service failed"},
        {"ok false with msg", ScriptedServiceServer::frame(R"({"ok":false,"msg":"nope"})"), false, "nope"},
        {"not an object", ScriptedServiceServer::frame("[1]"), false, "更新服务响应无效"},
        {"no json", ScriptedServiceServer::frame("true"), false, "更新服务响应无效"},
        {"length past the bytes", longer, false, "更新服务响应超时"},
        {"bad magic", "XXXX" + f.substr(4), false, "更新服务响应超时"},
        {"ok without data", f, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own server on the same pipe name. It is destroyed at the end of the
        // pass, which frees the name for the next one.
        ScriptedServiceServer server([&](const std::string &) { return c.reply; });
        ServiceApplyResult result;
        // Filled beforehand to show that the call resets the result even when it fails.
        result.message = "stale";
        std::string error;
        ServiceApplyRequest request;
        request.install_dir = "/opt/dovrel";
        request.version = "1.7.0";
        EXPECT_EQ(requestServiceApply(request, result, error), c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(result.applied);
        EXPECT_EQ(result.message, "");
        // Exactly one request: neither a malformed answer nor a plain refusal makes the client ask
        // again.
        ASSERT_EQ(server.requests().size(), 1u);
        // The whole text can be compared because JsonCpp keeps object keys sorted. Fields left
        // empty are still sent, as empty strings.
        EXPECT_EQ(server.requests()[0],
                  R"({"args":{"install_dir":"/opt/dovrel","manifest_path":"","manifest_sha256":"","package_path":"",)"
                  R"("package_sha256":"","version":"1.7.0"},"id":1,"op":"update.apply"})");
    }
    ScriptedServiceServer server([](const std::string &) {
        return ScriptedServiceServer::frame(R"({"ok":true,"data":{"rolled_back":true,"message":"ok"}})");
    });
    bool rolledBack = false;
    std::string message, error;
    EXPECT_TRUE(requestServiceRollback(rolledBack, message, error));
    EXPECT_TRUE(rolledBack);
    EXPECT_EQ(message, "ok");
    bool running = false;
    // The reply says nothing about running; any ok answer is enough for the ping to report a live
    // service. The same server can serve both calls because its reply ignores the request.
    EXPECT_TRUE(pingUpdateService(running, error));
    EXPECT_TRUE(running);
    EXPECT_EQ(server.requests().back(), R"({"args":{},"id":1,"op":"ping"})");
}

TEST_F(ServiceClientTest, ARefusedClientFailsAtOnceNotAfterTheTimeOut)
{
    // The server reads the request and then closes without a word. The client must take the closed
    // connection as the end and not wait for its time-out.
    ScriptedServiceServer server([](const std::string &) { return std::string(); });
    const std::int64_t start = platform::monotonicMs();
    bool rolledBack = true;
    std::string message, error;
    EXPECT_FALSE(requestServiceRollback(rolledBack, message, error));
    EXPECT_FALSE(rolledBack);
    // Which text appears depends on whether the close is noticed while writing or while reading,
    // so both are accepted.
    EXPECT_TRUE(error == "更新服务响应超时" || error == "WriteFile failed") << error;
    EXPECT_LT(platform::monotonicMs() - start, 60000) << "the time-out is ten minutes";
}

TEST_F(ServiceClientTest, ABusyServiceIsAskedAgainAFewTimes)
{
    const std::string busy = ScriptedServiceServer::frame(R"({"err":231,"id":null,"msg":"service busy","ok":false})");
    const std::string ok = ScriptedServiceServer::frame(R"({"ok":true,"data":{"rolled_back":true}})");
    {
        // Busy twice, then served.
        int served = 0;
        // The counter is declared before the server and so outlives its thread. Answers one and
        // two are busy and the third is served, which makes the three requests checked below. The
        // enclosing block ends this server before the next one takes the pipe name.
        ScriptedServiceServer server([&](const std::string &) { return ++served <= 2 ? busy : ok; });
        bool rolledBack = false;
        std::string message, error;
        EXPECT_TRUE(requestServiceRollback(rolledBack, message, error)) << error;
        EXPECT_TRUE(rolledBack);
        EXPECT_EQ(server.requests().size(), 3u);
    }
    {
        // Busy for good: the first try and three more, then the busy error.
        ScriptedServiceServer server([&](const std::string &) { return busy; });
        const std::int64_t start = platform::monotonicMs();
        bool rolledBack = true;
        std::string message, error;
        EXPECT_FALSE(requestServiceRollback(rolledBack, message, error));
        // The client replaces the service's own "service busy" with the text it uses for a full
        // pipe, so callers see one error for both kinds of busy.
        EXPECT_EQ(error, "更新服务管道不可用（231)");
        EXPECT_EQ(server.requests().size(), 4u);
        EXPECT_GE(platform::monotonicMs() - start, 500); // 50 + 150 + 300 ms between the tries
    }
    // Other failures are not tried again.
    ScriptedServiceServer server([](const std::string &) {
        return ScriptedServiceServer::frame(R"({"ok":false,"err":5,"msg":"access denied"})");
    });
    bool rolledBack = true;
    std::string message, error;
    EXPECT_FALSE(requestServiceRollback(rolledBack, message, error));
    EXPECT_EQ(error, "access denied");
    // A single request proves that the refusal with code 5 was final, although it has the same
    // shape as the busy answer.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ServiceClientTest, RetriesStayWithinTheCallersTimeOut)
{
    // Every busy answer comes late, as root's queue in the service makes it:
    // the second try has too little of the time-out left to be answered,
    // and no third starts.
    const std::string busy = ScriptedServiceServer::frame(R"({"err":231,"id":null,"msg":"service busy","ok":false})");
    ScriptedServiceServer server([&](const std::string &) {
        // With a limit of 2000 ms, the first answer arrives at about 1200 and the first pause adds
        // 50. That leaves about 750 ms for a second try which needs 1200, so it cannot be answered
        // in time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return busy;
    });
    const std::int64_t start = platform::monotonicMs();
    Json::Value data;
    std::string error;
    EXPECT_FALSE(callUpdateService("ping", Json::Value(Json::objectValue), data, error, 2000));
    const std::int64_t took = platform::monotonicMs() - start;
    // The busy error is what the caller gets, even if the last try ended by running out of time.
    EXPECT_EQ(error, "更新服务管道不可用（231)");
    EXPECT_GE(server.requests().size(), 1u);
    EXPECT_LE(server.requests().size(), 2u);
    // Each try once had a time-out of its own: four of them took over 5 s.
    EXPECT_LT(took, 4000);
}

TEST_F(ServiceClientTest, AnAnswerTheServiceLeftBeforeItClosedIsRead)
{
    // The service answers at once and ends the connection without waiting
    // for the request: the client's write may fail or its read see a reset,
    // and it still reads that answer, every time.
    const std::string refusal = ScriptedServiceServer::frame(
        R"({"err":5,"id":null,"msg":"access denied: program not allowed to use the service","ok":false})");
    platform::PipeServer server;
    ASSERT_EQ(server.listen(kServicePipeName), platform::kOk);
    // The outcome depends on how the close and the client's write fall together, so one pass would
    // prove little.
    constexpr int kRepeats = 50;
    std::thread service([&] {
        for (int i = 0; i < kRepeats; ++i) {
            platform::PipeConnection conn;
            // The limit on the accept lets the thread end by itself if a client never connects;
            // the join below would otherwise hang.
            if (server.accept(conn, 5000) != platform::kOk)
                return;
            std::size_t written = 0;
            // Written before anything is read, so the answer is already waiting when the client
            // may still be sending its request.
            conn.writeMessage(refusal.data(), refusal.size(), written);
            conn.close();
        }
    });
    int refused = 0;
    for (int i = 0; i < kRepeats; ++i) {
        Json::Value data;
        std::string error;
        EXPECT_FALSE(callUpdateService("update.rollback", Json::Value(Json::objectValue), data, error, 2000));
        // Misses are counted instead of failing one by one, so the final comparison shows how many
        // of the 50 answers were lost.
        refused += error == "access denied: program not allowed to use the service" ? 1 : 0;
    }
    service.join();
    EXPECT_EQ(refused, kRepeats);
}

TEST(PackageTouchesServiceTest, OnlyTheServiceProgramAtTheRootCounts)
{
    // The name is matched without regard to case and with or without ".exe". A folder in front or
    // another extension makes it a different file.
    const std::pair<const char *, bool> cases[] = {
        {"dovrel_svc", true}, {"DOVREL_SVC.EXE", true}, {"Dovrel_Svc", true}, {"bin/dovrel_svc", false},
        {"dovrel_svc.dll", false}, {"dovrel64", false},
    };
    for (const auto &c : cases) {
        // The service program comes second in the list, so a check of the first entry alone would
        // not pass.
        update_engine::ManifestPackage package;
        package.files.push_back({"readme.txt", 1, "", "replace"});
        package.files.push_back({c.first, 1, "", "replace"});
        EXPECT_EQ(update_engine::packageTouchesService(package), c.second) << c.first;
    }
}

// Records services that run a fake service program, lets the updater stop and start them, and
// reads the outcome from the service state and the captured log lines.
class UpdateServicesTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // A skip here keeps the test body from running, but the teardown still runs and must cope
        // with no services recorded.
        if (!platform::isElevated())
            GTEST_SKIP() << "recording a service needs an elevated caller";
        update_engine::setDebugOutput([this](const std::string &line) { log += line + "\n"; });
    }
    void TearDown() override
    {
        // The log sink captures this fixture, so it is taken away before the fixture is destroyed.
        update_engine::setDebugOutput(nullptr);
        for (const char *name : {"DovrelSvc", "dovrelsrv"}) {
            platform::ServiceStatus status;
            // A process id of 0 must not reach kill, which would then signal the test's own
            // process group. SIGKILL is used because a service in "ignore-term" mode does not
            // leave on a stop request.
            if (platform::ServiceControl::queryStatus(name, status) == platform::kOk && status.processId)
                ::kill(pid_t(status.processId), SIGKILL);
        }
        dvtest::TempEnvTest::TearDown();
    }

    // Only registers the service; nothing runs until a test or the updater starts it. The fake
    // gets its service name as first argument and the optional mode as second.
    static void record(const std::string &name, const std::string &mode = std::string())
    {
        platform::ServiceConfig config;
        config.programPath = dvtest::buildDir() + "/" DV_FAKE_SERVICE;
        config.arguments = {name};
        if (!mode.empty())
            config.arguments.push_back(mode);
        ASSERT_EQ(platform::ServiceControl::createService(name, config), platform::kOk);
    }
    static std::uint32_t state(const std::string &name)
    {
        platform::ServiceStatus status;
        platform::ServiceControl::queryStatus(name, status);
        return status.state;
    }

    std::string log;
};

TEST_F(UpdateServicesTest, NoServiceInstalledStopsAndStartsNothing)
{
    std::string error;
    EXPECT_TRUE(stopUpdateServices(error));
    startUpdateServices();
    // A service that is not installed must not be reported as one that failed to start.
    EXPECT_EQ(log.find("启动失败"), std::string::npos) << log;
}

TEST_F(UpdateServicesTest, StopsARunningServiceAndCountsAStoppedOne)
{
    record("DovrelSvc");
    record("dovrelsrv");
    // Only one of the two is started, so the stop has to handle a running and an already stopped
    // service in the same call.
    ASSERT_EQ(platform::ServiceControl::startService("DovrelSvc", 10000), platform::kOk);
    std::string error;
    EXPECT_TRUE(stopUpdateServices(error)) << error; // dovrelsrv was never started
    EXPECT_EQ(state("DovrelSvc"), platform::kServiceStopped);
    EXPECT_EQ(state("dovrelsrv"), platform::kServiceStopped);
}

TEST_F(UpdateServicesTest, AServiceThatIgnoresTheStopCancelsSoon)
{
    record("DovrelSvc", "ignore-term");
    ASSERT_EQ(platform::ServiceControl::startService("DovrelSvc", 10000), platform::kOk);
    const std::int64_t start = platform::monotonicMs();
    std::string error;
    // One service that stays up is enough to fail the whole stop, and the error names it so the
    // user knows what blocked the update.
    EXPECT_FALSE(stopUpdateServices(error));
    EXPECT_EQ(error, "DovrelSvc 未能停止，更新已取消");
    EXPECT_LT(platform::monotonicMs() - start, 15000) << "well before the 20 s a stopping service is given";
}

TEST_F(UpdateServicesTest, AFailingStartIsLoggedAndTheOtherStillStarts)
{
    // The failing service must not keep the other from being started. The two names differ in
    // letters and case, so the log searches below cannot mistake one for the other.
    record("DovrelSvc", "fail-start");
    record("dovrelsrv");
    startUpdateServices();
    EXPECT_NE(log.find("更新后 DovrelSvc 启动失败："), std::string::npos) << log;
    EXPECT_EQ(log.find("dovrelsrv 启动失败"), std::string::npos) << log;
    EXPECT_EQ(state("dovrelsrv"), platform::kServiceRunning);
}

} // namespace
