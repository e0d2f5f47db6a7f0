// Messages for the user while windows are built and while the session ends:
// no box may hold the caller then.
#include "dovrel/core/startup/UserNotices.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class UserNoticesTest : public ::testing::Test {
protected:
    void SetUp() override { resetUserNoticesForTest(); }
    void TearDown() override
    {
        for (QMessageBox *box : openBoxes()) {
            delete box;
        }
        resetUserNoticesForTest();
    }
    static QList<QMessageBox *> openBoxes()
    {
        QList<QMessageBox *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->objectName() == QLatin1String("dvUserNotice") && box->isVisible()) {
                out << box;
            }
        }
        return out;
    }
};

TEST_F(UserNoticesTest, StartupNoticesWaitAndAppearTogetherOnceWithoutHoldingTheCaller)
{
    holdUserNoticesForStartup();
    EXPECT_TRUE(deferUserNotice(QStringLiteral("设置文件 /d/dvconfig.dat 无法读取")));
    tellUser(QStringLiteral("用户数据库已损坏，原文件已移到 /d/dovrel.db.corrupt"));
    tellUser(QStringLiteral("用户数据库已损坏，原文件已移到 /d/dovrel.db.corrupt")); // told once
    EXPECT_EQ(heldUserNoticeCount(), 2);
    EXPECT_TRUE(openBoxes().isEmpty()) << "nothing opens while windows are built";

    showHeldUserNotices(); // returns at once: the box runs no event loop of its own
    EXPECT_EQ(heldUserNoticeCount(), 0);
    const QList<QMessageBox *> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes[0]->isModal());
    EXPECT_TRUE(boxes[0]->text().contains(QStringLiteral("dvconfig.dat")));
    EXPECT_TRUE(boxes[0]->text().contains(QStringLiteral("dovrel.db.corrupt")));
    // Every line of the text has room in the box: none is cut off at its edge.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(boxes[0], 60000));
    const QLabel *label = boxes[0]->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    if (!label->wordWrap()) {
        for (const QString &line : label->text().split(QLatin1Char('\n'))) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        }
    }
    boxes[0]->grab().save(dvtest::qShotsDir() + QStringLiteral("/user-notices-at-startup.png"));

    showHeldUserNotices(); // a second call shows nothing more
    EXPECT_EQ(openBoxes().size(), 1);
    // After start-up callers show their own boxes; a text told before stays told.
    EXPECT_FALSE(deferUserNotice(QStringLiteral("图片粘贴失败")));
    tellUser(QStringLiteral("用户数据库已损坏，原文件已移到 /d/dovrel.db.corrupt"));
    EXPECT_EQ(openBoxes().size(), 1);
    tellUser(QStringLiteral("文件 /d/a.json 无法读取"));
    EXPECT_EQ(openBoxes().size(), 2);
}

// A box of its own that a worker hands over during the start (a copy that
// failed, what a move of an earlier run left) waits for ready; then each runs
// from the event loop, in the order they came, none inside the ready call; at
// session end it is dropped, and while the program runs it shows at once.
TEST_F(UserNoticesTest, BoxesOfTheirOwnWaitForReadyAndRunFromTheEventLoop)
{
    holdUserNoticesForStartup();
    std::vector<int> ran;
    std::thread worker([&ran] {
        for (int i = 1; i <= 2; ++i) {
            QMetaObject::invokeMethod(
                qApp, [&ran, i] { showWhenBoxesMayOpen([&ran, i] { ran.push_back(i); }); }, Qt::QueuedConnection);
        }
    });
    worker.join();
    QCoreApplication::sendPostedEvents(); // what a call during the start may deliver
    EXPECT_TRUE(ran.empty()) << "a box opened during the start";
    EXPECT_EQ(heldBoxCount(), 2);

    showHeldUserNotices();
    EXPECT_TRUE(ran.empty()) << "a kept box ran inside the ready call";
    EXPECT_EQ(heldBoxCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 60000));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    showWhenBoxesMayOpen([&ran] { ran.push_back(3); });
    EXPECT_EQ(ran.back(), 3) << "once ready a box shows at once";

    holdUserNoticesForStartup();
    showWhenBoxesMayOpen([&ran] { ran.push_back(4); });
    beginSessionEndNotices();
    showWhenBoxesMayOpen([&ran] { ran.push_back(5); });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heldBoxCount(), 0);
    EXPECT_EQ(ran.back(), 3) << "at session end nobody is there to answer a box";
}

TEST_F(UserNoticesTest, AtSessionEndNoticesAreOnlyLogged)
{
    holdUserNoticesForStartup();
    tellUser(QStringLiteral("kept during start-up"));
    beginSessionEndNotices();
    EXPECT_EQ(heldUserNoticeCount(), 0) << "nobody is there to read them";
    EXPECT_TRUE(deferUserNotice(QStringLiteral("待办保存失败：disk I/O error")));
    tellUser(QStringLiteral("another"));
    showHeldUserNotices();
    EXPECT_TRUE(openBoxes().isEmpty());
}

// The session manager does not say when it cancels a logout it asked the
// program to save for: notices come back once the program is still running
// after the grace, unless a session end began meanwhile.
TEST_F(UserNoticesTest, CancellableSessionEndLogsOnlyUntilTheGraceEnds)
{
    beginCancellableSessionEndNotices(100);
    tellUser(QStringLiteral("during the logout"));
    EXPECT_TRUE(openBoxes().isEmpty());
    // A second request: the first grace no longer counts. Its own grace is
    // long enough that a busy machine cannot reach it before the look below.
    beginCancellableSessionEndNotices(2000);
    QTest::qWait(300); // past the first grace
    EXPECT_TRUE(deferUserNotice(QStringLiteral("still logging")));
    ASSERT_TRUE(QTest::qWaitFor([] { return !deferUserNotice(QStringLiteral("shown again")); }, 60000));
    tellUser(QStringLiteral("after the cancelled logout"));
    ASSERT_EQ(openBoxes().size(), 1);
    EXPECT_EQ(openBoxes()[0]->text(), QStringLiteral("after the cancelled logout"));

    beginCancellableSessionEndNotices(50);
    beginSessionEndNotices(); // the program quits after all
    QTest::qWait(200);
    EXPECT_TRUE(deferUserNotice(QStringLiteral("at the real end")));
}

// An earlier test's box is gone with the reset, as in a new process.
TEST_F(UserNoticesTest, ResetClosesTheBoxesLeftOpen)
{
    tellUser(QStringLiteral("left open"));
    ASSERT_EQ(openBoxes().size(), 1);
    resetUserNoticesForTest();
    EXPECT_TRUE(openBoxes().isEmpty());
    tellUser(QStringLiteral("left open")); // and it may be told again
    EXPECT_EQ(openBoxes().size(), 1);
}

TEST_F(UserNoticesTest, NoticeFromAnotherThreadReachesTheGuiThread)
{
    holdUserNoticesForStartup();
    std::thread worker([] { tellUser(QStringLiteral("from a worker")); });
    worker.join();
    EXPECT_EQ(heldUserNoticeCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(heldUserNoticeCount(), 1);
}

} // namespace
