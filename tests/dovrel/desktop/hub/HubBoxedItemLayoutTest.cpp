// An item that goes into a box leaves the desk layout documents on the disk
// within the usual save delay, also the document of a screen layout that was
// not shown when the box took it: a program killed afterwards leaves a
// document whose next start shows the item in its box only.
#include "HubTestFixture.h"

#include "support/QtTestPaths.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QTest>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The paths a stored desk layout lists (false when it cannot be read).
bool storedPaths(const std::string &path, QStringList *paths)
{
    JSDeskNode doc;
    if (!doc.FromJson(dvtest::readFile(path))) {
        return false;
    }
    paths->clear();
    for (const JSScreenNode &screen : doc.screens) {
        for (const JSItemNode &node : screen.items) {
            *paths << node.path;
        }
    }
    return true;
}

bool lists(const std::string &path, const QString &item)
{
    QStringList paths;
    return storedPaths(path, &paths) && paths.contains(item);
}

class HubBoxedItemLayoutTest : public HubTest {
protected:
    void changeScreen(int width, int height)
    {
        monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, width, height), true)}, false);
        ScreenList::instance().refresh();
        hostWidget->resize(width, height - 1);
        hub->ApplyHostGeometry();
        hub->onScreensChanged();
        const QString key = screenSlotKey(ScreenList::instance().screens(), dataConfig()->GetDeskIconSize());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub->screenFitPending() && hub->items()->LayoutFileKey() == key; },
                                    60000));
    }

    // The box takes `path` only when the desktop is tidied.
    void tidyOnly(const QString &path)
    {
        RecordingBoxLayer::tidyRefused.clear();
        for (DeskGridItem *item : qAsConst(hub->items()->items)) {
            if (item->Key() != path) {
                RecordingBoxLayer::tidyRefused << item->Key();
            }
        }
        hub->TidyIconsIntoBox();
        ASSERT_TRUE(RecordingBoxLayer::boxKeys.contains(path));
        ASSERT_FALSE(hub->items()->keyIndex.contains(path));
    }
};

} // namespace

// The child's part: a desktop on a 1280 x 800 screen, switched to 1920 x 1080
// where the box takes b.txt, and back. It names the first screen's document
// in the mark and waits to be killed.
TEST_F(HubBoxedItemLayoutTest, AnItemTakenIntoABoxLeavesEveryShownLayoutDocumentAndAKillKeepsItOut)
{
    if (const char *mark = std::getenv("DV_TEST_BOXED_MARK")) {
        const QString a = file(QStringLiteral("a.txt"));
        const QString b = file(QStringLiteral("b.txt"));
        DVDesktopWindow &h = makeHub();
        const std::string small = deskLayoutFilePath(h.items()->LayoutFileKey());
        ASSERT_TRUE(dvtest::waitSleeping([&] { return lists(small, a) && lists(small, b); }, 60000));

        changeScreen(1920, 1080);
        const std::string large = deskLayoutFilePath(h.items()->LayoutFileKey());
        ASSERT_NE(large, small);
        tidyOnly(b);
        // The shown screen's document drops it after the tidy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lists(large, a) && !lists(large, b); }, 60000))
            << "the tidied item is still in " << large;
        EXPECT_TRUE(lists(small, b)) << "the other screen's document is as it was";

        changeScreen(1280, 800);
        ASSERT_FALSE(h.items()->keyIndex.contains(b)) << "the reload leaves the boxed item out";
        ASSERT_TRUE(h.items()->keyIndex.contains(a));
        ASSERT_TRUE(dvtest::writeFile(std::string(mark) + ".tmp", small));
        ASSERT_EQ(::rename((std::string(mark) + ".tmp").c_str(), mark), 0);
        for (;;) {
            QTest::qWait(100);
        }
    }

    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string root = env().root();
    const std::string mark = root + "/reloaded";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DV_TEST_BOXED_MARK", mark.c_str(), 1);
        // The child's own test folder lies inside this one, and goes with it.
        ::setenv("DV_TEST_TMP_BASE", root.c_str(), 1);
        const std::string filter =
            "--gtest_filter=HubBoxedItemLayoutTest.AnItemTakenIntoABoxLeavesEveryShownLayoutDocumentAndAKillKeepsItOut";
        ::execl(self, self, filter.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const bool reloaded = dvtest::waitSleeping(
        [&] { return QFileInfo::exists(QString::fromStdString(mark)) || ::waitpid(child, &status, WNOHANG) == child; },
        120000);
    if (!QFileInfo::exists(QString::fromStdString(mark))) {
        if (reloaded) {
            FAIL() << "the child ended before the reload, status " << status;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child never reloaded the first screen's layout";
    }
    const std::string small = dvtest::readFile(mark);
    // The reloaded grid is written within the usual delay (the deadline is
    // only there for a busy machine); without that the document would keep
    // b.txt until the program's end.
    const bool dropped = dvtest::waitSleeping(
        [&] {
            QStringList paths;
            return storedPaths(small, &paths) && !paths.isEmpty() &&
                   std::none_of(paths.cbegin(), paths.cend(), [](const QString &p) { return p.endsWith(QLatin1String("/b.txt")); });
        },
        30000);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_TRUE(dropped) << "b.txt, taken into a box, is still in " << small;

    // What the next start reads: a whole document with a.txt and without b.txt.
    QStringList paths;
    ASSERT_TRUE(storedPaths(small, &paths)) << dvtest::readFile(small);
    EXPECT_TRUE(std::any_of(paths.cbegin(), paths.cend(), [](const QString &p) { return p.endsWith(QLatin1String("/a.txt")); }))
        << paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(std::any_of(paths.cbegin(), paths.cend(), [](const QString &p) { return p.endsWith(QLatin1String("/b.txt")); }))
        << paths.join(QLatin1Char(' ')).toStdString();
}
