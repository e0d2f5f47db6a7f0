// The lock-screen switch: its request, the reply reader, a fake service for
// the replies a real one rarely gives, and real runs against dovrel_svc.
#include "GlimraProcess.h"

#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeServer.h"
#include "platform/registry/Registry.h"
#include "saver/settings/SaverService.h"
#include "shared/pipe/PipeFrame.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(SaverServiceTextTest, LockRequestHasItsMembersInOrder)
{
    // The text is compared whole, so member order counts as well as content. In the raw string
    // each `\\` is two characters, the JSON escape for one backslash in the key's path.
    EXPECT_EQ(vx::LockScreenRequest(true),
              R"({"id":1,"op":"registry.set","args":{"hive":"HKLM","key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen","type":"dword","data":1}})");
    // The two closing braces in the searched text show that `data` is the last member of `args`,
    // and `args` the last of the request.
    EXPECT_NE(vx::LockScreenRequest(false).find(R"("data":0}})"), std::string::npos);
}

TEST(SaverServiceTextTest, FieldReaderTakesRawValues)
{
    // The reader scans text and does not parse JSON. Blanks after the colon are skipped, but one
    // before it means no match. A quoted value ends at the next quote even if that is escaped, so
    // `a\"b` gives `a\`, and without a closing quote nothing is found. An unquoted value runs to a
    // comma, a brace or the end of the text and keeps its trailing blank, as in `5 `. The first
    // match wins at any depth: `ok` inside `data` hides the outer one.
    const struct {
        const char *text;
        const char *name;
        bool found;
        const char *value;
    } cases[] = {
        {R"({"ok":true,"err":0})", "ok", true, "true"},
        {R"({"ok": 	true})", "ok", true, "true"},
        {R"({"ok" :true})", "ok", false, ""},
        {R"({"msg":"a\"b"})", "msg", true, "a\\"},
        {R"({"msg":"open)", "msg", false, ""},
        {R"({"err":5 })", "err", true, "5 "},
        {R"({"err":12)", "err", true, "12"},
        {R"({"data":{"ok":false},"ok":true})", "ok", true, "false"},
        {R"({"x":1})", "ok", false, ""},
    };
    for (const auto &c : cases) {
        std::string value;
        EXPECT_EQ(vx::FindJsonField(c.text, c.name, value), c.found) << c.text;
        // After a failed lookup the content of `value` is left open, so it is compared only for
        // found fields.
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

class SaverServiceCallTest : public dvtest::TempEnvTest {
protected:
    // Serves one connection with `reply` and hands back the request it got.
    vx::SaverServiceReply callFake(const std::string &reply, std::string &request)
    {
        // Listening starts before the client calls, so the call meets a service that is already
        // there. The server outlives the thread that uses it by reference.
        platform::PipeServer server;
        EXPECT_EQ(server.listen(kServicePipeName), platform::kOk);
        // ServiceCallRaw holds this thread until it has its result, so the service side needs a
        // thread of its own. It reads the whole request before it answers.
        std::thread service([&] {
            platform::PipeConnection connection;
            if (server.accept(connection, 5000) == platform::kOk &&
                readServiceFrame(&connection, request, 5000)) {
                writeServiceFrame(&connection, reply);
            }
        });
        const vx::SaverServiceReply result = vx::ServiceCallRaw(vx::LockScreenRequest(true));
        // The join must come before the return: `request` is filled on the other thread, and the
        // caller reads it as soon as this method is done.
        service.join();
        return result;
    }
};

TEST_F(SaverServiceCallTest, OnlyARawTrueIsSuccessAndAnEmptyFailureGetsAText)
{
    // Success needs the raw text `true`: `True` and the quoted `yes` both count as failure. An
    // `err` that is no number, as in `x`, reads as 0. A failure whose `msg` is empty or absent
    // gets the fixed Chinese text, while a success keeps its empty message.
    const struct {
        const char *reply;
        bool ok;
        std::uint32_t err;
        const char *msg;
    } cases[] = {
        {R"({"data":{},"err":0,"id":1,"msg":"","ok":true})", true, 0, ""},
        {R"({"err":5,"id":1,"msg":"key not allowed","ok":false})", false, 5, "key not allowed"},
        {R"({"err":0,"id":1,"msg":"","ok":True})", false, 0, "服务返回失败"},
        {R"({"err":87,"id":1,"ok":false})", false, 87, "服务返回失败"},
        {R"({"err":x,"ok":"yes"})", false, 0, "服务返回失败"},
    };
    for (const auto &c : cases) {
        std::string request;
        const vx::SaverServiceReply reply = callFake(c.reply, request);
        // The fake hands back what came out of the frame, so this also shows that the request
        // crosses the pipe unchanged.
        EXPECT_EQ(request, vx::LockScreenRequest(true));
        EXPECT_EQ(reply.ok, c.ok) << c.reply;
        EXPECT_EQ(reply.err, c.err) << c.reply;
        EXPECT_EQ(reply.msg, c.msg) << c.reply;
    }
}

TEST_F(SaverServiceCallTest, NoServiceIsReportedAfterOneTry)
{
    // Only a busy service is tried again: no service at all ends with "not
    // found" from the first try, where another try would end with a timeout.
    const vx::SaverServiceReply reply = vx::ServiceCallRaw(vx::LockScreenRequest(true));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.err, 2u);
    EXPECT_EQ(reply.msg, "dovrel 服务未运行（DovrelSvc）");
}

TEST_F(SaverServiceCallTest, AnAnswerTheServiceLeftBeforeItClosedIsTheReply)
{
    // The service answers at once and ends the connection without waiting
    // for the request: the saver's write may fail or its read see a reset,
    // and it still reads that answer, every time.
    std::string refusal;
    // The frame is built once up front, so the service thread has nothing to do between accepting
    // and writing.
    buildServiceFrame(R"({"err":5,"id":null,"msg":"access denied: program not allowed to use the service","ok":false})",
                      refusal);
    platform::PipeServer server;
    ASSERT_EQ(server.listen(kServicePipeName), platform::kOk);
    // Whether the close comes before, during or after the client's write depends on timing, so one
    // run proves little. Both loops use the same count, one accepted connection for each call.
    constexpr int kRepeats = 50;
    std::thread service([&] {
        for (int i = 0; i < kRepeats; ++i) {
            platform::PipeConnection connection;
            if (server.accept(connection, 5000) != platform::kOk) {
                return;
            }
            std::size_t written = 0;
            connection.writeMessage(refusal.data(), refusal.size(), written);
            // Closing with the client's request unread is the point of the test; a read before
            // this line would take the race away.
            connection.close();
        }
    });
    int refused = 0;
    for (int i = 0; i < kRepeats; ++i) {
        const vx::SaverServiceReply reply = vx::ServiceCallRaw(vx::LockScreenRequest(false));
        EXPECT_EQ(reply.err, 5u) << i << ": " << reply.msg;
        // The full text is compared, so a reply cut short would not be counted even if its `err`
        // had been read.
        refused += reply.msg == "access denied: program not allowed to use the service" ? 1 : 0;
    }
    service.join();
    EXPECT_EQ(refused, kRepeats);
}

class SaverLockSwitchRunTest : public dvtest::TempEnvTest {
protected:
    // The service runs inside the test's environment, so it is stopped before the base class takes
    // that down. A test that never called startService passes 0 here.
    void TearDown() override
    {
        dvtest::stopServiceRun(service_);
        dvtest::TempEnvTest::TearDown();
    }
    void startService()
    {
        std::string socket;
        ASSERT_EQ(platform::pipeSocketPath(kServicePipeName, socket), platform::kOk);
        service_ = dvtest::startServiceRun(env(), socket);
        ASSERT_GT(service_, 0);
    }
    // Runs the built saver as a child with its log switched on and sent to a path in the test's
    // folder, where the test can read it afterwards.
    dvtest::ChildResult runSwitch(const std::string &arg)
    {
        dvtest::ChildOptions options;
        options.env["VX_SAVER_LOG"] = "1";
        options.env["VX_SAVER_LOGPATH"] = env().path("saver.log");
        return dvtest::runChild(dvtest::builtProgram("Glimra"), {arg}, options);
    }
    pid_t service_ = 0;
};

TEST_F(SaverLockSwitchRunTest, SwitchSetsThePolicyThroughTheRealService)
{
    startService();
    EXPECT_EQ(runSwitch("/nolock:1").exitCode, 0);
    // 99 is neither of the values the switch writes, so a read that left the variable alone would
    // show.
    std::uint32_t value = 99;
    const char *key = "SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization";
    ASSERT_EQ(platform::Registry::getDword(platform::Hive::LocalMachine, key, "NoLockScreen", value), platform::kOk);
    EXPECT_EQ(value, 1u);
    // The second run also covers the other spelling of the switch: a dash for the slash, and
    // capitals.
    EXPECT_EQ(runSwitch("-NOLOCK:0").exitCode, 0);
    ASSERT_EQ(platform::Registry::getDword(platform::Hive::LocalMachine, key, "NoLockScreen", value), platform::kOk);
    EXPECT_EQ(value, 0u);
    // The first run's line is looked for after the second run, so the log has to be appended to
    // and not started anew.
    EXPECT_NE(glimratest::readUtf16File(env().path("saver.log")).indexOf(QStringLiteral("/nolock: enable=1 ok=1 err=0")), -1);
}

// A copy of the saver outside the install folder, run by a user who is no
// administrator, is refused by the service: it reads and logs that refusal,
// every time.
TEST_F(SaverLockSwitchRunTest, ACopyOutsideTheInstallFolderLogsTheServicesRefusalEveryTime)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the copy as another user needs root";
    }
    startService();
    ::chmod(env().root().c_str(), 0755); // the other user reaches its copy and its log
    const std::string copy = env().path("elsewhere/Glimra");
    ASSERT_TRUE(dvtest::writeFile(copy, dvtest::readFile(dvtest::builtProgram("Glimra"))));
    // The other user needs the execute bit on the copy, and on the folder below to reach it.
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(env().path("elsewhere").c_str(), 0755), 0);
    const std::string log = env().path("elsewhere/saver.log");
    ASSERT_TRUE(dvtest::writeFile(log, ""));
    // With mode 0755 the folder lets only its owner create files. The log is therefore made
    // beforehand and given to uid 65534, or the child could not write it.
    ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
    constexpr int kRuns = 20;
    for (int i = 0; i < kRuns; ++i) {
        dvtest::ChildOptions options;
        options.uid = 65534;
        options.gid = 65534;
        options.env["VX_SAVER_LOG"] = "1";
        options.env["VX_SAVER_LOGPATH"] = log;
        // HOME moves along with the user, to a folder that uid 65534 can enter.
        options.env["HOME"] = env().path("elsewhere");
        EXPECT_EQ(dvtest::runChild(copy, {"/nolock:0"}, options).exitCode, 1);
    }
    const QString text = glimratest::readUtf16File(log);
    // The text runs through to the line end, so only whole lines count: 20 runs must leave exactly
    // 20 of them.
    EXPECT_EQ(text.count(QStringLiteral("/nolock: enable=0 ok=0 err=5 msg=access denied: program not allowed to use "
                                        "the service\r\n")),
              kRuns)
        << text.toStdString();
}

TEST_F(SaverLockSwitchRunTest, SwitchWithoutServiceEndsWithOneAndLogsWhy)
{
    EXPECT_EQ(runSwitch("/nolock:1").exitCode, 1);
    // UTF-16LE without a byte-order mark, lines ending in CR LF.
    const std::string bytes = dvtest::readFile(env().path("saver.log"));
    // Without four bytes the subtraction below would wrap around and substr would throw.
    ASSERT_GE(bytes.size(), 4u);
    // The length is given because a std::string made from a plain literal stops at its first NUL.
    // `[` followed by a zero byte is that character in UTF-16LE; a byte-order mark would stand
    // here in its place.
    EXPECT_EQ(bytes.substr(0, 2), std::string("[\0", 2));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_NE(glimratest::readUtf16File(env().path("saver.log"))
                  .indexOf(QStringLiteral("/nolock: enable=1 ok=0 err=2 msg=dovrel 服务未运行（DovrelSvc）\r\n")),
              -1);
}

} // namespace
