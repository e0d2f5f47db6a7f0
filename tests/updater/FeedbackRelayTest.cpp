/*
 * Runs the updater's feedback and history commands against loopback HTTP servers and checks the
 * exit code, the printed text and the files left behind. The fixture gives each test a temporary
 * environment and silences the debug log, so the captured standard error can be compared word for
 * word. For feedback, 20 means that the last relay could not be reached, 21 that it refused, and
 * 40 that the payload could not be read. For history, 20 means a failed fetch and 40 a document
 * that is invalid or cannot be stored.
 */
#include "updater/FeedbackRelay.h"

#include "shared/update/settings/UpdateLog.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace updater;

namespace {

class FeedbackRelayTest : public dvtest::TempEnvTest {
protected:
    // Log lines stay out of the captured standard error.
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        update_engine::setDebugOutput([](const std::string &) {});
    }
    void TearDown() override
    {
        update_engine::setDebugOutput(update_engine::DebugOutput());
        dvtest::TempEnvTest::TearDown();
    }

    int runFeedback(const UpdaterOptions &o, std::string *err = nullptr)
    {
        // GoogleTest allows one open capture for a stream at a time, so it is closed below even
        // when the caller does not want the text.
        testing::internal::CaptureStderr();
        const int code = runFeedbackCommand(o);
        const std::string text = testing::internal::GetCapturedStderr();
        if (err)
            *err = text;
        return code;
    }
    int runHistory(const UpdaterOptions &o, std::string *out = nullptr, std::string *err = nullptr)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runHistoryCommand(o);
        const std::string e = testing::internal::GetCapturedStderr();
        const std::string s = testing::internal::GetCapturedStdout();
        if (out)
            *out = s;
        if (err)
            *err = e;
        return code;
    }
};

dvtest::HttpResponse answer(int status, const std::string &body = std::string())
{
    dvtest::HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

TEST(RelayListTest, SeparatorsAndBlanks)
{
    EXPECT_EQ(splitRelayList(" http://a/x ;http://b/ y|http://c\r\n\r\n|;"),
              (std::vector<std::string>{"http://a/x", "http://b/y", "http://c"}));
    EXPECT_TRUE(splitRelayList(" ;|\t\r\n ").empty());
}

TEST_F(FeedbackRelayTest, RelaysAreTriedInOrderUntilOneTakesTheDocument)
{
    dvtest::HttpServer server([](const dvtest::HttpRequest &r) {
        return r.target == "/two" ? answer(201, "{}") : answer(500);
    });
    const std::string payload = env().path("fb/payload.json");
    ASSERT_TRUE(dvtest::writeFile(payload, "{\"text\":\"反馈\"}"));
    UpdaterOptions o;
    // The two kinds of separator are mixed on purpose: all three relays must come out of one
    // string.
    o.url = server.url("/one") + "; " + server.url("/two") + "|" + server.url("/three");
    o.payload = payload;
    o.secret = "s3cr3t";
    EXPECT_EQ(runFeedback(o), 0);
    auto requests = server.requests();
    // The first relay fails with 500 and the second takes the document with 201, so "/three" must
    // not be asked at all.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/one");
    EXPECT_EQ(requests[1].target, "/two");
    EXPECT_EQ(requests[1].body, "{\"text\":\"反馈\"}");
    EXPECT_EQ(requests[1].headers.at("x-feedback-secret"), "s3cr3t");

    o.secret.clear();
    o.url = server.url("/two");
    EXPECT_EQ(runFeedback(o), 0);
    // Without a secret the header is left out altogether, not sent with an empty value.
    EXPECT_EQ(server.requests().back().headers.count("x-feedback-secret"), 0u);
}

TEST_F(FeedbackRelayTest, TheLastRelayDecidesTheExitCode)
{
    int closedPort = 0;
    {
        // This server lives only to the end of the inner scope. Its port was just in use and has
        // no listener afterwards, so a connection to it is refused.
        dvtest::HttpServer gone([](const dvtest::HttpRequest &) { return answer(200); });
        closedPort = gone.port();
    }
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedPort) + "/fb";
    // The two Chinese characters take three bytes each in UTF-8, right after the 298 x. The
    // expected text ends after the x, so the shortened body must not keep a piece of a character.
    const std::string body = std::string(298, 'x') + "错误" + std::string(50, 'y');
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) { return answer(500, body); });
    const std::string payload = env().path("fb/payload.json");
    ASSERT_TRUE(dvtest::writeFile(payload, "{}"));
    const std::string result = env().path("fb/result.txt");
    const std::string unreachableText = "无法连接服务器(WinHTTP 12029)：被防火墙/代理拦截，或该地址不可达";
    const std::string refusedText = "服务端返回 HTTP 500：" + std::string(298, 'x');

    UpdaterOptions o;
    o.payload = payload;
    o.feedback_result = result;
    // The same two relays are tried in both orders. With the unreachable one last the code is 20,
    // with the refusing one last it is 21, and the result file holds only the text of the last.
    o.url = server.url("/fb") + ";" + unreachable;
    std::string err;
    EXPECT_EQ(runFeedback(o, &err), 20);
    EXPECT_EQ(err, "反馈提交失败：" + unreachableText + "\n");
    EXPECT_EQ(dvtest::readFile(result), unreachableText);

    o.url = unreachable + "|" + server.url("/fb");
    EXPECT_EQ(runFeedback(o, &err), 21);
    EXPECT_EQ(err, "反馈提交失败：" + refusedText + "\n");
    EXPECT_EQ(dvtest::readFile(result), refusedText);
}

// The relay writes its result only into a folder of this user's that nobody
// else may change, and sends only a payload of this user's: a path that leads
// into a stranger's folder (one swapped in for the desktop's) or to a
// stranger's file gets neither.
TEST_F(FeedbackRelayTest, ResultAndPayloadAreTheUsersOwnOnly)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's files are made by root only";
    }
    dvtest::HttpServer server([](const dvtest::HttpRequest &) { return answer(500); });
    const std::string payload = env().path("fb/payload.json");
    ASSERT_TRUE(dvtest::writeFile(payload, "{}"));
    // Cutting the six characters of "/.keep" leaves the path of the folder itself, which has to
    // exist for the chown below.
    const std::string theirs = env().path("theirs/.keep").substr(0, env().path("theirs/.keep").size() - 6);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    UpdaterOptions o;
    o.url = server.url("/fb");
    o.payload = payload;
    o.feedback_result = theirs + "/last-error.txt";
    // The code is still the relay's 21: a result file that may not be written does not change the
    // outcome of the sending.
    EXPECT_EQ(runFeedback(o), 21);
    EXPECT_EQ(dvtest::namesIn(theirs), std::vector<std::string>{}) << "written into a stranger's folder";
    // A folder of the user's that others may write, without the sticky bit, is no better.
    const std::string open = env().path("open/.keep").substr(0, env().path("open/.keep").size() - 6);
    // In a folder with mode 0777 any user can rename or replace entries, so owning the folder is
    // not enough.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    o.feedback_result = open + "/last-error.txt";
    EXPECT_EQ(runFeedback(o), 21);
    EXPECT_EQ(dvtest::namesIn(open), std::vector<std::string>{});

    const std::string strangers = env().path("fb/strangers.json");
    ASSERT_TRUE(dvtest::writeFile(strangers, "{\"not\":\"the user's\"}"));
    ASSERT_EQ(::chown(strangers.c_str(), 65534, 65534), 0);
    o.payload = strangers;
    // No result file is asked for here, so the payload's owner is the only thing left to refuse.
    o.feedback_result.clear();
    std::string err;
    EXPECT_EQ(runFeedback(o, &err), 40);
    EXPECT_EQ(err, "反馈：读取内容失败：不是本用户的文件：" + strangers + "\n");
}

TEST_F(FeedbackRelayTest, HistoryIsFetchedCheckedAndStored)
{
    std::string history = "[{\"version\":\"1.7.0\"}]";
    int status = 200;
    // The handler holds `status` and `history` by reference, so the assignments further down
    // change what the same server answers.
    dvtest::HttpServer server([&](const dvtest::HttpRequest &r) {
        return r.target == "/quorbel/stable/x64/history.json" ? answer(status, history) : answer(404);
    });
    const std::string json = env().path("data/history.json");
    UpdaterOptions o;
    o.manifest_url = server.url("/quorbel/stable/x64/latest.json");
    o.json = json;
    // The last part of the manifest's path is replaced; the folder in front of it stays.
    EXPECT_EQ(historyUrlFor(o), server.url("/quorbel/stable/x64/history.json"));
    std::string out, err;
    EXPECT_EQ(runHistory(o, &out, &err), 0) << err;
    EXPECT_EQ(dvtest::readFile(json), history);
    // Standard output gets the document with a line end added, while the file holds exactly the
    // bytes received.
    EXPECT_EQ(out, history + "\n");
    o.quiet = true;
    EXPECT_EQ(runHistory(o, &out), 0);
    EXPECT_EQ(out, "");

    ::unlink(json.c_str());
    history = "not json";
    EXPECT_EQ(runHistory(o, &out, &err), 40);
    // Searching from position 0 backwards makes this a test for a prefix; the detail that follows
    // is left open.
    EXPECT_EQ(err.rfind("更新历史 JSON 无效：", 0), 0u);
    // The file of the first run was removed above, so its absence now shows that the invalid
    // document was not stored.
    EXPECT_NE(::access(json.c_str(), F_OK), 0);
    // A body nested past the reader's depth limit is refused like any other.
    history = std::string(5000, '[') + std::string(5000, ']');
    // The brackets are balanced, so only the depth of 5000 can be the reason for the refusal.
    EXPECT_EQ(runHistory(o, &out, &err), 40);
    EXPECT_EQ(err.rfind("更新历史 JSON 无效：", 0), 0u);
    EXPECT_NE(::access(json.c_str(), F_OK), 0);

    // A folder where the file belongs: nothing can be created there.
    history = "[]";
    ASSERT_EQ(::mkdir(json.c_str(), 0700), 0);
    EXPECT_EQ(runHistory(o, &out, &err), 40);
    EXPECT_EQ(err.rfind("写入 JSON 失败：创建文件失败：" + json + " err=", 0), 0u) << err;
    // rmdir() fails on a folder with something in it, so this also shows that no partial file was
    // left inside.
    ASSERT_EQ(::rmdir(json.c_str()), 0);

    status = 304;
    // A 304 brings no document to store, so it counts as a failed fetch.
    EXPECT_EQ(runHistory(o, &out, &err), 20);
    EXPECT_EQ(err, "拉取更新历史失败：服务器返回 HTTP 304\n");

    o.history_url = server.url("/elsewhere.json");
    // An explicit history address wins over the one derived from the manifest. The server does not
    // know it, which gives the 404 below.
    EXPECT_EQ(historyUrlFor(o), server.url("/elsewhere.json"));
    EXPECT_EQ(runHistory(o, &out, &err), 20);
    EXPECT_EQ(err, "拉取更新历史失败：服务器返回 HTTP 404\n");

    UpdaterOptions bare;
    bare.manifest_url = "latest.json";
    // An address without a slash has no folder part to keep and comes back unchanged.
    EXPECT_EQ(historyUrlFor(bare), "latest.json");
}

} // namespace
