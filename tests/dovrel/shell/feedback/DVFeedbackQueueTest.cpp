#include "../update/UpdateTestEnv.h"

#include "dovrel/core/base/ChildRuns.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"
#include "platform/fs/HiddenCopy.h"
#include "support/ChildProcess.h"
#include "support/MadeJournal.h"
#include "support/QtWait.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using updatetest::FakeUpdater;

namespace {

class FeedbackQueueTest : public updatetest::UpdateClientEnvTest {
protected:
    void SetUp() override
    {
        UpdateClientEnvTest::SetUp();
        feedback_detail::resetForTest();
        feedback_detail::setBuiltInsForTest(QStringLiteral("http://127.0.0.1:9/feedback"), QString());
    }
    void TearDown() override
    {
        feedback_detail::resetForTest();
        feedback_detail::resetBuiltInsForTest();
        feedback_detail::setTimeoutPerUrlForTest(0);
        feedback_detail::setClockForTest(nullptr);
        UpdateClientEnvTest::TearDown();
    }

    struct Outcome {
        int calls = 0;
        bool ok = false;
        QString error;
    };
    // One run to its end; waits a little longer to see a second callback.
    Outcome submitOnce(const QString &payload = QStringLiteral("{\"a\":1}"))
    {
        auto out = std::make_shared<Outcome>();
        submitFeedbackViaUpdater(payload, nullptr, [out](bool ok, const QString &error) {
            ++out->calls;
            out->ok = ok;
            out->error = error;
        });
        dvtest::waitWithEvents([&] { return out->calls > 0; });
        QTest::qWait(100);
        return *out;
    }
    QStringList payloadsSeen()
    {
        QFile file(argvLog() + QStringLiteral(".payloads"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(FeedbackQueueTest, UrlsSecretAndTimeoutRule)
{
    EXPECT_EQ(feedbackUrls(), QStringLiteral("http://127.0.0.1:9/feedback"));
    EXPECT_EQ(feedback_detail::submitTimeoutMs(feedbackUrls()), 45000);
    settings->setValue(QStringLiteral("feedback/url"), QStringLiteral("   "));
    settings->setValue(QStringLiteral("feedback/url2"), QStringLiteral(" http://b "));
    settings->setValue(QStringLiteral("feedback/url3"), QStringLiteral("http://c"));
    EXPECT_EQ(feedbackUrls(), QStringLiteral("http://127.0.0.1:9/feedback;http://b;http://c"));
    EXPECT_EQ(feedback_detail::submitTimeoutMs(feedbackUrls()), 135000);
    EXPECT_EQ(feedback_detail::submitTimeoutMs(QStringLiteral("a;b;c;d;e")), 180000);
    // No built-in relay and none set: nothing to post to.
    feedback_detail::setBuiltInsForTest(QString(), QStringLiteral("s3cret"));
    settings->remove(QStringLiteral("feedback"));
    EXPECT_TRUE(feedbackUrls().isEmpty());
    installFakeUpdater(FakeUpdater{});
    const Outcome none = submitOnce();
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.error, QStringLiteral("未配置反馈服务地址"));
    EXPECT_TRUE(runs().isEmpty());
    // A secret of blanks gives the built-in one.
    settings->setValue(QStringLiteral("feedback/secret"), QStringLiteral("  \t"));
    EXPECT_EQ(feedbackSecret(), QStringLiteral("s3cret"));
    settings->setValue(QStringLiteral("feedback/secret"), QStringLiteral(" mine "));
    EXPECT_EQ(feedbackSecret(), QStringLiteral("mine"));
}

TEST_F(FeedbackQueueTest, ArgumentOrderAndAPrivatePayloadRemovedAfterTheRun)
{
    settings->setValue(QStringLiteral("feedback/secret"), QStringLiteral("k"));
    installFakeUpdater(FakeUpdater{});
    const Outcome out = submitOnce(QStringLiteral("{\"text\":\"你好\"}"));
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.ok);
    ASSERT_EQ(runs().size(), 1);
    const QString folder = dataRoot() + QStringLiteral("/feedback");
    const QStringList argv = runs().first();
    ASSERT_EQ(argv.size(), 11);
    EXPECT_EQ(argv.mid(1, 3), (QStringList{"--feedback", "--url", "http://127.0.0.1:9/feedback"}));
    EXPECT_EQ(argv[4], QStringLiteral("--payload"));
    // The updater is handed the queue's folder by descriptor: the payload and
    // the result are in it, whatever is at its name meanwhile.
    const QRegularExpressionMatch handed =
        QRegularExpression(QStringLiteral("^/proc/self/fd/(\\d+)/payload-%1-\\d+\\.json$")
                               .arg(QCoreApplication::applicationPid()))
            .match(argv[5]);
    ASSERT_TRUE(handed.hasMatch()) << argv[5].toStdString();
    EXPECT_EQ(argv.mid(6), (QStringList{"--feedback-result",
                                        QStringLiteral("/proc/self/fd/%1/last-error.txt").arg(handed.captured(1)),
                                        "--quiet", "--secret", "k"}));
    EXPECT_EQ(payloadsSeen(), (QStringList{"600", "{\"text\":\"你好\"}"}));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("payload-*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(FeedbackQueueTest, ExitCodesGiveTheirTextsAndExactlyOneCallback)
{
    struct Case {
        const char *name;
        FakeUpdater fake;
        bool ok;
        QString error;
    };
    auto fake = [](int code, const QString &result = QString(), bool crash = false) {
        FakeUpdater f;
        f.exitCode = code;
        f.feedbackResult = result;
        f.crash = crash;
        return f;
    };
    const Case cases[] = {
        {"sent", fake(0), true, QString()},
        {"network down", fake(20), false, QStringLiteral("网络不通，反馈没发出去")},
        {"refused with reason", fake(21, QStringLiteral("  服务端返回 HTTP 403：denied \n")), false,
         QStringLiteral("服务端拒绝了这次提交：服务端返回 HTTP 403：denied")},
        {"too old", fake(40, QStringLiteral("ignored")), false,
         QStringLiteral("更新器版本过旧（不支持反馈提交），请安装最新版本后重试")},
        {"other code", fake(7), false, QStringLiteral("提交失败（错误码 7）")},
        {"crash", fake(0, QString(), true), false, QStringLiteral("提交进程异常退出")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        installFakeUpdater(c.fake);
        const Outcome out = submitOnce();
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.error, c.error);
    }
}

TEST_F(FeedbackQueueTest, ATimeOutAnswersOnceAndTheKilledProcessEndAddsNothing)
{
    FakeUpdater hanging;
    hanging.sleepSeconds = 30;
    installFakeUpdater(hanging);
    feedback_detail::setTimeoutPerUrlForTest(200);
    const Outcome out = submitOnce();
    QTest::qWait(300);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.error, QStringLiteral("提交超时，请检查网络后重试"));
}

TEST_F(FeedbackQueueTest, SavedNamesArePrivateAndOnlyTheNewestTwentyStay)
{
    const QString dir = feedbackPendingDir();
    QDir().mkpath(dir);
    for (int i = 0; i < 25; ++i) {
        QFile f(dir + QStringLiteral("/feedback_20000101_000000_000_%1.json").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString path = savePendingFeedback(QJsonObject{{QStringLiteral("k"), 1}});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/feedback_\\d{8}_\\d{6}_\\d{3}_\\d{3,}\\.json$")).match(path).hasMatch());
    const QStringList pending = listPendingFeedback();
    ASSERT_EQ(pending.size(), 20);
    EXPECT_EQ(pending.last(), path);
    EXPECT_TRUE(pending.first().endsWith(QStringLiteral("_006.json")));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("{\"k\":1}"));
}

TEST_F(FeedbackQueueTest, ADownRelayKeepsTheReportAndALaterPassDeletesIt)
{
    qint64 now = 1'800'000'000;
    feedback_detail::setClockForTest([&] { return now; });
    FakeUpdater down;
    down.exitCode = 20;
    installFakeUpdater(down);
    DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
    QSignalSpy notices(&queue, &DVFeedbackQueue::sigNotify);
    queue.Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("x")}});
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("反馈暂未发出"));
    EXPECT_TRUE(notices[0][1].toString().contains(feedbackPendingDir()));
    EXPECT_EQ(listPendingFeedback().size(), 1);
    EXPECT_EQ(settings->value(QStringLiteral("feedback/last-attempt")).toLongLong(), now);

    // Within a day: nothing; a day later: the silent retry sends and deletes it.
    installFakeUpdater(FakeUpdater{});
    now += 86399;
    queue.RetryDue();
    EXPECT_FALSE(queue.isBusy());
    now += 1;
    queue.RetryDue();
    EXPECT_TRUE(queue.isBusy());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return listPendingFeedback().isEmpty() && !queue.isBusy(); }));
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(settings->value(QStringLiteral("feedback/last-attempt")).toLongLong(), now);
    EXPECT_EQ(runs().size(), 2);

    // A user's report that goes through says thanks.
    queue.Submit(QJsonObject{});
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("反馈已提交"));
}

TEST_F(FeedbackQueueTest, StartMovesLegacyFilesAndArmsTheFirstPass)
{
    const QString legacy = userDataDir() + QStringLiteral("/feedback");
    QDir().mkpath(legacy + QStringLiteral("/pending"));
    for (const char *name : {"feedback_a.json", "feedback_b.json"}) {
        QFile f(legacy + QStringLiteral("/pending/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
        ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), 0644), 0); // as an older version left it
    }
    QFile err(legacy + QStringLiteral("/last-error.txt"));
    ASSERT_TRUE(err.open(QIODevice::WriteOnly));
    err.close();
    env().setVar("DOVREL_DIAG_FEEDBACK_RETRY_MS", "50");
    settings->setValue(QStringLiteral("feedback/last-attempt"), QDateTime::currentSecsSinceEpoch() - 86400 * 2);
    installFakeUpdater(FakeUpdater{});
    DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
    queue.Start();
    EXPECT_TRUE(queue.isStarted());
    EXPECT_EQ(listPendingFeedback().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(legacy + QStringLiteral("/pending/feedback_a.json")));
    for (const QString &moved : listPendingFeedback()) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(moved).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << moved.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(dataRoot() + QStringLiteral("/feedback/last-error.txt")));
    // The first pass after the short delay sends both, one after the other.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return runs().size() == 2 && listPendingFeedback().isEmpty(); }));
}

TEST_F(FeedbackQueueTest, ARelativeDataRootSendsFeedbackToTheHomeFolder)
{
    setCachedDataRoot(QStringLiteral("relative/root"));
    EXPECT_EQ(feedbackPendingDir(), QDir::homePath() + QStringLiteral("/Dovrel/feedback/pending"));
    const QString path = savePendingFeedback(QJsonObject{});
    EXPECT_TRUE(path.startsWith(QDir::homePath() + QStringLiteral("/Dovrel/feedback/pending/")));
    resetDataRootCacheForTest();
}

// A report leaves the queue only when a run said it was taken. A run cut off
// before it could say so (its time-out, a crash, the program's end) puts it
// back in the pending folder, and the next pass sends it; nothing of the run
// is left behind.
TEST_F(FeedbackQueueTest, AReportWhoseRunWasCutOffIsPendingAgainAndTheNextPassSendsIt)
{
    enum class Cut { TimeOut, Crash, ProgramEnd };
    struct Case {
        const char *name;
        Cut cut;
        QString notice; // the title the user is shown, "" for none
    };
    const Case cases[] = {
        {"time-out", Cut::TimeOut, QStringLiteral("反馈暂未发出")},
        {"the run killed", Cut::Crash, QStringLiteral("反馈暂未发出")},
        // Ending the program tells nobody; the report waits for a later start.
        {"the program's end", Cut::ProgramEnd, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        feedback_detail::resetForTest();
        QFile::remove(argvLog());
        qint64 now = 1'800'000'000;
        feedback_detail::setClockForTest([&] { return now; });
        FakeUpdater cutOff;
        cutOff.sleepSeconds = c.cut == Cut::Crash ? 0 : 60;
        cutOff.crash = c.cut == Cut::Crash;
        installFakeUpdater(cutOff);
        feedback_detail::setTimeoutPerUrlForTest(c.cut == Cut::TimeOut ? 300 : 60000);
        DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
        QSignalSpy notices(&queue, &DVFeedbackQueue::sigNotify);
        queue.Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("x")}});
        // A run timed out so soon may be cut off before it wrote down its
        // start on a busy machine: then it is only over.
        ASSERT_TRUE(dvtest::waitWithEvents(
            [&] { return runs().size() == 1 || (c.cut == Cut::TimeOut && !queue.isBusy()); }));
        if (c.cut == Cut::ProgramEnd) {
            EXPECT_TRUE(endChildRuns(30000));
        }
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !queue.isBusy(); }));
        // The queue is done with a run it cut off at once; the run's processes
        // end a moment later and may still write down their start meanwhile.
        ASSERT_TRUE(dvtest::waitWithEvents([] { return childRunsGoing() == 0; }));
        const int runsBefore = runs().size();
        QTest::qWait(100);
        if (c.notice.isEmpty()) {
            EXPECT_EQ(notices.size(), 0);
        } else {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_EQ(notices[0][0].toString(), c.notice);
        }
        const QString feedback = dataRoot() + QStringLiteral("/feedback");
        ASSERT_EQ(listPendingFeedback().size(), 1);
        EXPECT_TRUE(QDir(feedback + QStringLiteral("/sending")).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(feedback).entryList({QStringLiteral("payload-*")}, QDir::Files).isEmpty());

        // The next daily pass sends it, and a run that says it was taken removes it
        // (given all the time a loaded machine may need).
        installFakeUpdater(FakeUpdater{});
        feedback_detail::setTimeoutPerUrlForTest(60000);
        now += 86400;
        queue.RetryDue();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return listPendingFeedback().isEmpty() && !queue.isBusy(); }));
        EXPECT_EQ(runs().size(), runsBefore + 1);
        EXPECT_TRUE(QDir(feedback + QStringLiteral("/sending")).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(payloadsSeen().last(), QStringLiteral("{\"description\":\"x\"}"));
        feedback_detail::setClockForTest(nullptr);
    }
}

// The desktop killed while its report is on its way (a child process here,
// killed with SIGKILL): the next start, in another process, finds the report
// pending again, removes the dead run's payload, and its pass sends the report.
TEST_F(FeedbackQueueTest, AReportOnItsWayWhenTheProgramWasKilledIsPendingAtTheNextStart)
{
    const QString feedback = dataRoot() + QStringLiteral("/feedback");
    FakeUpdater slow;
    slow.sleepSeconds = 60;
    installFakeUpdater(slow);
    char self[4096] = {0};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    dvtest::ChildOptions options;
    options.env["DV_FEEDBACK_CHILD_ROOT"] = dataRoot().toStdString();
    options.env["DV_FEEDBACK_CHILD_PROGRAM"] = updaterProgramPath().toStdString();
    options.env["DV_FEEDBACK_CHILD_ARGV"] = argvLog().toStdString();
    const dvtest::ChildResult killed =
        dvtest::runChild(self, {"--gtest_filter=FeedbackQueueChild.SubmitsAndIsKilledDuringTheRun"}, options);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(QDir(feedback + QStringLiteral("/sending")).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(listPendingFeedback().isEmpty());

    installFakeUpdater(FakeUpdater{});
    settings->setValue(QStringLiteral("feedback/last-attempt"), QDateTime::currentSecsSinceEpoch() - 86400 * 2);
    env().setVar("DOVREL_DIAG_FEEDBACK_RETRY_MS", "50");
    DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
    // The next start reads what the killed run noted of what it wrote.
    dvtest::startAgainWithJournal(QFile::encodeName(dataRoot() + QStringLiteral("/copies-in-progress")).toStdString());
    queue.Start();
    platform::setHiddenCopyJournal("");
    EXPECT_TRUE(QDir(feedback).entryList({QStringLiteral("payload-*")}, QDir::Files).isEmpty());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return runs().size() == 2 && listPendingFeedback().isEmpty(); }));
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !queue.isBusy(); }));
    EXPECT_EQ(payloadsSeen().last(), QStringLiteral("{\"description\":\"killed\"}"));
    EXPECT_TRUE(QDir(feedback + QStringLiteral("/sending")).entryList(QDir::Files).isEmpty());
}

namespace {
QStringList appLogLines();
} // namespace

// What earlier processes left is handled at the start: the reports that were
// on their way go back to the pending folder, payloads and half-written
// temporaries go when the copies journal says an earlier run wrote them,
// still those files; files of the same names put there by hand stay. Only
// the user's own files count.
TEST_F(FeedbackQueueTest, StartPutsReportsOnTheirWayBackAndRemovesWhatRunsLeft)
{
    const QString folder = dataRoot() + QStringLiteral("/feedback");
    QDir().mkpath(folder + QStringLiteral("/sending"));
    QDir().mkpath(feedbackPendingDir());
    const auto make = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("{}") == 2;
    };
    const QStringList gone = {folder + QStringLiteral("/payload-999999-1.json"),
                              folder + QStringLiteral("/payload-999999-2.json.tmp.AbC123"),
                              feedbackPendingDir() + QStringLiteral("/feedback_20260101_000000_000_004.json.tmp.x1Y2z3")};
    const QStringList byHand = {folder + QStringLiteral("/payload-999998-1.json"),
                                folder + QStringLiteral("/payload-999998-2.json.tmp.ZyX987"),
                                feedbackPendingDir() + QStringLiteral("/feedback_20260101_000000_000_005.json.tmp.q9W8e7")};
    std::vector<std::string> noted;
    for (const QString &path : gone) {
        ASSERT_TRUE(make(path));
        noted.push_back(QFile::encodeName(path).toStdString());
    }
    for (const QString &path : byHand) {
        ASSERT_TRUE(make(path));
    }
    const std::string journal = env().root() + "/journal/copies-in-progress";
    dvtest::noteAsLeftByCutOffRun(journal, noted);
    initDiagnostics(dataRoot());
    ASSERT_TRUE(make(folder + QStringLiteral("/sending/feedback_20260101_000000_000_001.json")));
    ASSERT_TRUE(make(feedbackPendingDir() + QStringLiteral("/feedback_20260101_000000_000_002.json")));
    const QString strangers = feedbackPendingDir() + QStringLiteral("/feedback_20260101_000000_000_003.json");
    ASSERT_TRUE(make(strangers));
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(QFile::encodeName(strangers).constData(), 65534, 65534), 0);
    }
    DVFeedbackQueue::Instance().Start();
    platform::setHiddenCopyJournal("");
    for (const QString &path : gone) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString &path : byHand) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QDir(folder + QStringLiteral("/sending")).entryList(QDir::Files).isEmpty());
    QStringList names;
    for (const QString &path : listPendingFeedback()) {
        names << QFileInfo(path).fileName();
    }
    QStringList expected = {QStringLiteral("feedback_20260101_000000_000_001.json"),
                            QStringLiteral("feedback_20260101_000000_000_002.json")};
    if (!asRoot) {
        expected << QFileInfo(strangers).fileName();
    }
    EXPECT_EQ(names, expected) << "a stranger's report is never sent";
    const QString log = appLogLines().join(QLatin1Char('\n'));
    for (const QString &path : byHand) {
        EXPECT_TRUE(log.contains(QStringLiteral("[feedback] left alone %1: ").arg(path))) << path.toStdString();
    }
}

namespace {

// The application log's lines so far.
QStringList appLogLines()
{
    flushDiagLog();
    QFile file(diagDir() + QLatin1Char('/') + QLatin1String(diagLogFileName(int(DiagCategory::App))));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The names a fresh process of the program finds pending.
QStringList pendingSeenByAFreshProcess(const QString &root)
{
    char self[4096] = {0};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        return {QStringLiteral("<no program>")};
    }
    dvtest::ChildOptions options;
    options.env["DV_FEEDBACK_CHILD_ROOT"] = root.toStdString();
    const dvtest::ChildResult child =
        dvtest::runChild(self, {"--gtest_filter=FeedbackQueueChild.ListsWhatIsPending"}, options);
    QStringList names;
    for (const QString &line : QString::fromStdString(child.out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("pending: "))) {
            names << line.mid(9);
        }
    }
    return names;
}

} // namespace

// Another user planted something where the queue sets a report aside while
// it is on its way ("sending"): a link to a folder of its own, or a folder of
// its own. The report never goes there: it stays pending (a fresh process
// finds it), the user is told it waits and why, the log names the folder
// and what was found, what was planted is left as it is, and once it is
// gone the next pass sends the report.
TEST_F(FeedbackQueueTest, AReportIsNeverSetAsideIntoASendingFolderSomeoneElsePlanted)
{
    enum class Plant { Link, StrangersFolder, StrangersPrivateFolder };
    struct Case {
        const char *name;
        Plant plant;
        bool rootOnly;
        QString found; // what the log says was there
    };
    const Case cases[] = {
        {"a link to a folder elsewhere", Plant::Link, false, QStringLiteral("a symbolic link")},
        {"a stranger's folder open to all", Plant::StrangersFolder, true, QStringLiteral("owner 65534 mode 777")},
        {"a stranger's private folder", Plant::StrangersPrivateFolder, true, QStringLiteral("owner 65534 mode 700")},
    };
    initDiagnostics(dataRoot());
    qint64 now = 1'800'000'000;
    feedback_detail::setClockForTest([&] { return now; });
    const QString feedback = dataRoot() + QStringLiteral("/feedback");
    const QString sending = feedback + QStringLiteral("/sending");
    const QString elsewhere = QString::fromStdString(env().root()) + QStringLiteral("/elsewhere");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0) {
            continue; // a folder of another owner is made by root only
        }
        feedback_detail::resetForTest();
        QFile::remove(argvLog());
        installFakeUpdater(FakeUpdater{});
        std::filesystem::remove_all(QFile::encodeName(sending).toStdString()); // a link as a link
        QDir().mkpath(feedback);
        QDir().mkpath(elsewhere);
        if (c.plant == Plant::Link) {
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(sending).constData()), 0);
        } else {
            const mode_t mode = c.plant == Plant::StrangersFolder ? 0777 : 0700;
            ASSERT_EQ(::mkdir(QFile::encodeName(sending).constData(), mode), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(sending).constData(), mode), 0);
            ASSERT_EQ(::chown(QFile::encodeName(sending).constData(), 65534, 65534), 0);
        }
        DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
        QSignalSpy notices(&queue, &DVFeedbackQueue::sigNotify);
        queue.Submit(QJsonObject{{QStringLiteral("description"), QLatin1String(c.name)}});
        QTest::qWait(200);
        EXPECT_FALSE(queue.isBusy());
        EXPECT_TRUE(runs().isEmpty());
        ASSERT_EQ(listPendingFeedback().size(), 1);
        const QString report = listPendingFeedback().first();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0][0].toString(), QStringLiteral("反馈暂未发出"));
        const QString why = sending + QStringLiteral(" is not a folder of this user's (") + c.found + QLatin1Char(')');
        EXPECT_TRUE(notices[0][1].toString().contains(why)) << notices[0][1].toString().toStdString();
        bool logged = false;
        for (const QString &line : appLogLines()) {
            logged = logged || line.contains(QStringLiteral("[feedback] ") + report + QStringLiteral(
                                                 " cannot be set aside for sending (") + why +
                                             QStringLiteral("): it stays pending for a later pass"));
        }
        EXPECT_TRUE(logged) << appLogLines().join(QLatin1Char('\n')).toStdString();
        // What was planted holds nothing of the user's and is as it was.
        EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(sending).constData(), &st), 0);
        if (c.plant == Plant::Link) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        } else {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_mode & 07777, c.plant == Plant::StrangersFolder ? 0777u : 0700u);
            EXPECT_TRUE(QDir(sending).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        }
        // A later start of the program (a process of its own) finds it pending.
        EXPECT_EQ(pendingSeenByAFreshProcess(dataRoot()), QStringList{QFileInfo(report).fileName()});

        // The planted thing gone, the next daily pass sends it.
        std::filesystem::remove_all(QFile::encodeName(sending).toStdString());
        now += 86400;
        queue.RetryDue();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return listPendingFeedback().isEmpty() && !queue.isBusy(); }));
        EXPECT_EQ(runs().size(), 1);
        EXPECT_EQ(payloadsSeen().last(), QStringLiteral("{\"description\":\"") + QLatin1String(c.name) +
                                             QStringLiteral("\"}"));
        now += 86400;
    }
    feedback_detail::setClockForTest(nullptr);
    shutdownDiagnostics();
}

// The queue's other folders planted the same way: reports are never written
// into a pending folder that is not the user's own, nor read from one (a
// link to a folder of the user's elsewhere could hand the relay files of the
// user's that are no reports), and what earlier runs left is looked for only
// in the user's own folders.
TEST_F(FeedbackQueueTest, NoReportIsWrittenOrReadThroughAQueueFolderSomeoneElsePlanted)
{
    const QString feedback = dataRoot() + QStringLiteral("/feedback");
    const QString elsewhere = QString::fromStdString(env().root()) + QStringLiteral("/elsewhere");
    const QString mine = elsewhere + QStringLiteral("/feedback_20260101_000000_000_001.json");
    const QString payload = elsewhere + QStringLiteral("/payload-999999-1.json");
    struct Case {
        const char *name;
        QString link; // replaced by a link to `elsewhere`
    };
    const Case cases[] = {
        {"the pending folder", feedback + QStringLiteral("/pending")},
        {"the feedback folder", feedback},
    };
    installFakeUpdater(FakeUpdater{});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        feedback_detail::resetForTest();
        std::filesystem::remove_all(QFile::encodeName(feedback).toStdString());
        QDir().mkpath(QFileInfo(c.link).path());
        QDir().mkpath(elsewhere);
        for (const QString &file : {mine, payload}) {
            std::ofstream(QFile::encodeName(file).toStdString()) << "{\"secret\":1}";
        }
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(c.link).constData()), 0);
        DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
        QSignalSpy notices(&queue, &DVFeedbackQueue::sigNotify);
        EXPECT_TRUE(listPendingFeedback().isEmpty());
        queue.Start(); // its leftovers pass
        queue.RetryDue();
        queue.Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("x")}});
        QTest::qWait(200);
        EXPECT_TRUE(runs().isEmpty());
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0][0].toString(), QStringLiteral("反馈未提交"));
        EXPECT_TRUE(notices[0][1].toString().contains(QStringLiteral("a symbolic link")))
            << notices[0][1].toString().toStdString();
        QStringList left = QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(left, (QStringList{QFileInfo(mine).fileName(), QFileInfo(payload).fileName()}));
        queue.resetForTest();
    }
}

// A data folder others may write, without the sticky bit: a stranger could
// swap "feedback" for a folder of their own while a report is on its way,
// stranding the report in the renamed folder and having the relay's error
// written into their folder. The run makes the data folder private before it
// takes the report (said in the log), so the swap is refused; the relay is
// handed the queue's folder by descriptor and writes its result there; the
// report is pending again in the user's own folder, where a fresh process
// finds it. A data folder of a stranger's that others may write is refused
// with a word.
TEST_F(FeedbackQueueTest, AStrangerWhoSwapsTheFeedbackFolderDuringASendStrandsNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a stranger's process is run by root only";
    }
    initDiagnostics(dataRoot());
    const QString root = dataRoot();
    const QString feedback = root + QStringLiteral("/feedback");
    // The stranger reaches the data folder.
    for (QString folder = root; folder.size() > 1 && folder.startsWith(QString::fromStdString(env().root()));
         folder = QFileInfo(folder).path()) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0777), 0);
    // An updater that waits for the test's word, then fails with a result.
    const QString go = QString::fromStdString(env().root()) + QStringLiteral("/go");
    installFakeUpdater(FakeUpdater{});
    {
        QFile file(updaterProgramPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; echo --end--; } >> '%1'\n"
                                  "out=\nprev=\nfor a in \"$@\"; do [ \"$prev\" = --feedback-result ] && out=\"$a\"; "
                                  "prev=\"$a\"; done\n"
                                  "while [ ! -e '%2' ]; do sleep 0.05; done\n"
                                  "printf '%s' 'relay unreachable' > \"$out\"\nexit 20\n")
                       .arg(argvLog(), go)
                       .toUtf8());
    }
    DVFeedbackQueue &queue = DVFeedbackQueue::Instance();
    QSignalSpy notices(&queue, &DVFeedbackQueue::sigNotify);
    queue.Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("swapped")}});
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo::exists(argvLog()); })) << "the run did not start";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u) << "the data folder is still open to others";

    // The stranger's swap, as it would be made during the send.
    dvtest::ChildOptions stranger;
    stranger.uid = 65534;
    stranger.gid = 65534;
    const std::string swap = "mv '" + feedback.toStdString() + "' '" + feedback.toStdString() + ".old' && mkdir '" +
                             feedback.toStdString() + "' && chmod 777 '" + feedback.toStdString() + "'";
    const dvtest::ChildResult swapped = dvtest::runChild("/bin/sh", {"-c", swap}, stranger);
    EXPECT_NE(swapped.exitCode, 0) << "the stranger swapped the folder";
    ASSERT_TRUE(dvtest::writeFile(go.toStdString(), ""));
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !queue.isBusy() && notices.size() >= 1; }));

    // The result was read from the folder the run holds, and said.
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("反馈暂未发出"));
    EXPECT_TRUE(notices[0][1].toString().contains(QStringLiteral("relay unreachable")))
        << notices[0][1].toString().toStdString();
    const QStringList argv = runs().value(0);
    const int payloadAt = argv.indexOf(QStringLiteral("--payload")) + 1;
    const int resultAt = argv.indexOf(QStringLiteral("--feedback-result")) + 1;
    ASSERT_GT(payloadAt, 0);
    ASSERT_GT(resultAt, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/proc/self/fd/\\d+/payload-\\d+-\\d+\\.json$")).match(argv[payloadAt]).hasMatch())
        << argv[payloadAt].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/proc/self/fd/\\d+/last-error\\.txt$")).match(argv[resultAt]).hasMatch())
        << argv[resultAt].toStdString();
    // Nothing of the user's in anything of the stranger's, nothing stranded.
    for (const QString &name : QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        ASSERT_EQ(::lstat(QFile::encodeName(root + QLatin1Char('/') + name).constData(), &st), 0);
        EXPECT_NE(st.st_uid, 65534u) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(feedback + QStringLiteral(".old")));
    EXPECT_EQ(QDir(feedback + QStringLiteral("/sending")).entryList(QDir::Files | QDir::Hidden), QStringList());
    ASSERT_EQ(listPendingFeedback().size(), 1);
    EXPECT_EQ(pendingSeenByAFreshProcess(root), QStringList{QFileInfo(listPendingFeedback().first()).fileName()});
    bool saidPrivate = false;
    for (const QString &line : appLogLines()) {
        saidPrivate = saidPrivate || line.contains(QStringLiteral("[feedback] %1 was open to others (mode 0777): made private").arg(root));
    }
    EXPECT_TRUE(saidPrivate) << appLogLines().join(QLatin1Char('\n')).toStdString();

    // A data folder of a stranger's, open to all: the report is not saved there, and the user is told why.
    queue.resetForTest();
    QSignalSpy refused(&queue, &DVFeedbackQueue::sigNotify);
    const QString theirs = QString::fromStdString(env().root()) + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
    setCachedDataRoot(theirs);
    queue.Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("theirs")}});
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("反馈未提交"));
    EXPECT_TRUE(refused[0][1].toString().contains(
        theirs + QStringLiteral(" may be changed by others (mode 0777, owner 65534) and cannot be made private")))
        << refused[0][1].toString().toStdString();
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    setCachedDataRoot(root);
    shutdownDiagnostics();
}

// Lists what is pending, in a fresh process of the test above.
TEST(FeedbackQueueChild, ListsWhatIsPending)
{
    const QString root = qEnvironmentVariable("DV_FEEDBACK_CHILD_ROOT");
    if (root.isEmpty()) {
        GTEST_SKIP() << "run by AReportIsNeverSetAsideIntoASendingFolderSomeoneElsePlanted";
    }
    setCachedDataRoot(root);
    for (const QString &path : listPendingFeedback()) {
        std::printf("pending: %s\n", qPrintable(QFileInfo(path).fileName()));
    }
    std::fflush(stdout);
}

// The program killed during a run, in a child process of the test above.
TEST(FeedbackQueueChild, SubmitsAndIsKilledDuringTheRun)
{
    const QString root = qEnvironmentVariable("DV_FEEDBACK_CHILD_ROOT");
    if (root.isEmpty()) {
        GTEST_SKIP() << "run by AReportOnItsWayWhenTheProgramWasKilledIsPendingAtTheNextStart";
    }
    setCachedDataRoot(root);
    // As the program keeps it: what its writes make is noted there.
    platform::setHiddenCopyJournal(QFile::encodeName(root + QStringLiteral("/copies-in-progress")).toStdString());
    QSettings settings(root + QStringLiteral("/child-settings.ini"), QSettings::IniFormat);
    update_detail::setSettingsForTest(&settings);
    update_detail::setProgramFolderForTest(QFileInfo(qEnvironmentVariable("DV_FEEDBACK_CHILD_PROGRAM")).absolutePath());
    feedback_detail::setBuiltInsForTest(QStringLiteral("http://127.0.0.1:9/feedback"), QString());
    DVFeedbackQueue::Instance().Submit(QJsonObject{{QStringLiteral("description"), QStringLiteral("killed")}});
    const QString argv = qEnvironmentVariable("DV_FEEDBACK_CHILD_ARGV");
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        QFile log(argv);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("--end--");
    }));
    ::kill(::getpid(), SIGKILL);
}
