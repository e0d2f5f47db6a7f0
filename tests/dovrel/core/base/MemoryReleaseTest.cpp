// Memory goes back to the system once a watched window has closed and the
// program is idle: once per close (however many windows closed together),
// never for a window that came back or only hid along with its parent.
#include "dovrel/core/base/MemoryRelease.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using memoryrelease_detail::closeReleaseCount;
using memoryrelease_detail::releasePending;

constexpr int kDelayMs = 30;

class MemoryReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memoryrelease_detail::setIdleDelayMs(kDelayMs);
        settle();
        before_ = closeReleaseCount();
    }
    void TearDown() override
    {
        settle();
        memoryrelease_detail::setIdleDelayMs(-1);
    }
    // Lets a pending release run (or be dropped).
    static void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return !releasePending(); }, 60000)) << "a release still pending";
    }
    int releases() const { return closeReleaseCount() - before_; }

    static std::unique_ptr<QWidget> shownWindow()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(120, 80);
        releaseMemoryAfterClose(window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
        return window;
    }

private:
    int before_ = 0;
};

TEST_F(MemoryReleaseTest, ClosedWindowsLeadToOneReleaseOnlyOnceTheProgramIsIdle)
{
    // One window, then three closed together: one release each time, none
    // before the idle delay has passed.
    for (const int count : {1, 3}) {
        const int start = releases();
        std::vector<std::unique_ptr<QWidget>> windows;
        for (int i = 0; i < count; ++i) {
            windows.push_back(shownWindow());
        }
        EXPECT_FALSE(releasePending());
        for (const auto &window : windows) {
            window->close();
        }
        EXPECT_TRUE(releasePending()) << count;
        EXPECT_EQ(releases(), start) << "nothing runs on the closing path";
        settle();
        EXPECT_EQ(releases(), start + 1) << count;
        QTest::qWait(3 * kDelayMs);
        EXPECT_EQ(releases(), start + 1) << "one release per close";
    }
}

TEST_F(MemoryReleaseTest, NoReleaseForAWindowThatCameBackOrOnlyHidWithItsParent)
{
    std::unique_ptr<QWidget> window = shownWindow();
    window->close();
    window->show(); // reopened before the program went idle
    EXPECT_FALSE(releasePending());
    QTest::qWait(3 * kDelayMs);
    EXPECT_EQ(releases(), 0);

    // A watched child is not closed when its parent hides; the parent is not watched.
    QWidget parent;
    parent.resize(200, 200);
    auto *child = new QWidget(&parent);
    releaseMemoryAfterClose(child);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 60000));
    parent.hide();
    EXPECT_FALSE(releasePending());
    QTest::qWait(3 * kDelayMs);
    EXPECT_EQ(releases(), 0);

    // Hiding the child itself closes it (a panel on the desktop).
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 60000));
    child->hide();
    EXPECT_TRUE(releasePending());
    settle();
    EXPECT_EQ(releases(), 1);
}

TEST_F(MemoryReleaseTest, AWindowDeletedWhileShowingCountsAsClosedAndANeverShownOneDoesNot)
{
    {
        auto never = std::make_unique<QWidget>();
        releaseMemoryAfterClose(never.get());
    }
    EXPECT_FALSE(releasePending());

    std::unique_ptr<QWidget> window = shownWindow();
    QPointer<QWidget> watched(window.get());
    window.reset();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(releasePending());
    settle();
    EXPECT_EQ(releases(), 1);
}

TEST_F(MemoryReleaseTest, AnOpenPopupMenuPutsTheReleaseOff)
{
    std::unique_ptr<QWidget> window = shownWindow();
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 60000));
    QMenu menu(&owner);
    menu.addAction(QStringLiteral("一项"));
    window->close();
    menu.popup(owner.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 60000));
    QTest::qWait(5 * kDelayMs);
    EXPECT_EQ(releases(), 0) << "the user is in a menu";
    EXPECT_TRUE(releasePending());

    menu.close();
    settle();
    EXPECT_EQ(releases(), 1);
}

} // namespace
