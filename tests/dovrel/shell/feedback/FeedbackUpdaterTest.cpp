// The feedback queue with the real updater posting to a relay on 127.0.0.1.
#include "../update/UpdateTestEnv.h"

#include "dovrel/shell/feedback/DVFeedbackQueue.h"
#include "support/ChildProcess.h"
#include "support/HttpServer.h"
#include "support/QtWait.h"

#include <QSignalSpy>

#include <atomic>

namespace {

class FeedbackUpdaterTest : public updatetest::UpdateClientEnvTest {
protected:
    void SetUp() override
    {
        UpdateClientEnvTest::SetUp();
        feedback_detail::resetForTest();
        // Has to come after the base SetUp, which points the program folder at an empty test
        // folder; the later call wins.
        update_detail::setProgramFolderForTest(
            QFileInfo(QString::fromStdString(dvtest::builtProgram("dvupdate"))).absolutePath());
    }
    void TearDown() override
    {
        feedback_detail::resetForTest();
        feedback_detail::resetBuiltInsForTest();
        // The test's clock reads a local variable by reference, so the hook must be gone once the
        // test body has ended. The base class clears only the update clock.
        feedback_detail::setClockForTest(nullptr);
        UpdateClientEnvTest::TearDown();
    }
};

} // namespace

TEST_F(FeedbackUpdaterTest, ARefusingRelayKeepsTheReportAndALaterPassSendsIt)
{
    // Read afresh for each request, so the same relay can refuse the first pass and accept the
    // next.
    std::atomic<int> status{503};
    dvtest::HttpServer relay([&](const dvtest::HttpRequest &) {
        dvtest::HttpResponse r;
        r.status = status.load();
        r.body = r.status == 200 ? "ok" : "busy";
        return r;
    });
    feedback_detail::setBuiltInsForTest(QString::fromStdString(relay.url("/feedback")), QStringLiteral("topsecret"));
    qint64 now = 1'800'000'000;
    feedback_detail::setClockForTest([&] { return now; });
    DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
    QSignalSpy notices(&queue, &DVFeedbackQueue::sigNotify);

    queue.Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("图标不见了")}});
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return notices.size() == 1; }, 60000));
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("反馈暂未发出"));
    EXPECT_TRUE(notices[0][1].toString().contains(QStringLiteral("服务端拒绝了这次提交：服务端返回 HTTP 503")));
    ASSERT_EQ(listPendingFeedback().size(), 1);
    ASSERT_EQ(relay.requests().size(), 1u);
    const dvtest::HttpRequest first = relay.requests().front();
    EXPECT_EQ(first.headers.at("x-feedback-secret"), "topsecret");
    EXPECT_EQ(QString::fromStdString(first.body), QStringLiteral(R"({"description":"图标不见了"})"));

    status = 200;
    // One day on, 1'800'086'400, so the kept report is due when RetryDue looks at it.
    now += 86400;
    queue.RetryDue();
    // Both conditions matter: the payload files are counted below, so the queue must be idle as
    // well as empty.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return listPendingFeedback().isEmpty() && !queue.isBusy(); }, 60000));
    EXPECT_EQ(relay.requests().size(), 2u);
    EXPECT_EQ(notices.size(), 1); // a retry is silent
    // Payload files of both runs are gone.
    EXPECT_TRUE(QDir(dataRoot() + QStringLiteral("/feedback")).entryList({QStringLiteral("payload-*")}, QDir::Files).isEmpty());
}
