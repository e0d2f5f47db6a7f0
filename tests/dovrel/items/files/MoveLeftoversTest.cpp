// A move across file systems whose source changed while it ran: what stayed
// in the source is named in a box, with why, and in a log line. The move
// runs as a paste runs it (a file task on the pool), the box is the real
// modal box.
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/verbs/MoveLeftoverBox.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Paths.h"

#include "support/ModalAnswerer.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QThreadPool>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_source; // the folder being moved, for the hook

// Once the copy has its name and before the source goes: a file appears in a
// copied folder and a copied file is written to.
void changeTheSource(std::size_t step)
{
    if (step == 0) {
        dvtest::writeFile(g_source + "/d1/new.txt", "added while it moved");
        dvtest::writeFile(g_source + "/d2/c.txt", "ccc and more");
    }
}

std::mutex g_logMutex;
QStringList g_log;

void recordLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log << text;
}

class MoveLeftoversTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        struct stat here {};
        struct stat shm {};
        if (::stat(env().root().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
            GTEST_SKIP() << "no second file system here";
        }
        char made[] = "/dev/shm/dvleft-XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        other = made;
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        platform::move_detail::setStepHook(nullptr);
        setMoveLeftoverReport(nullptr);
        qInstallMessageHandler(nullptr);
        if (!other.empty()) {
            dvtest::removeTree(other);
        }
        dvtest::TempEnvTest::TearDown();
    }
    std::string other;
};

} // namespace

TEST_F(MoveLeftoversTest, WhatStayedInTheSourceIsNamedInABoxAndTheLog)
{
    g_source = env().root() + "/src/tree";
    ASSERT_TRUE(dvtest::writeFile(g_source + "/d1/a.txt", "a"));
    ASSERT_TRUE(dvtest::writeFile(g_source + "/d2/c.txt", "ccc"));
    platform::move_detail::setStepHook(&changeTheSource);
    setMoveLeftoverReport(&tellMoveLeftovers);
    g_log.clear();
    qInstallMessageHandler(&recordLog);
    // The box as the user sees it goes to build/test-shots, then it is confirmed.
    bool shot = false;
    dvtest::ModalAnswerer answerer(
        [&](QWidget *box) {
            if (!shot) {
                QDir().mkpath(dvtest::qShotsDir());
                shot = box->grab().save(dvtest::qShotsDir() + QStringLiteral("/move-leftovers-box.png"));
            }
            dvtest::ModalAnswerer::acceptDialog()(box);
        },
        dvtest::ModalAnswerer::closeMenu());
    async::CopyFiles({QString::fromStdString(g_source)}, QString::fromStdString(other), true, nullptr);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return answerer.dialogCount() > 0; }));
    EXPECT_EQ(answerer.dialogTitles().value(0), QStringLiteral("有项目留在原处"));
    EXPECT_TRUE(shot);
    const QString text = answerer.dialogTexts().value(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("「tree」已移到「%1/tree」，但有 2 个项目留在了原处「%2」：")
                                    .arg(QString::fromStdString(other), QString::fromStdString(g_source))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("d1/new.txt（移动期间新增）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("d2/c.txt（移动期间被修改）"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("a.txt"))) << "what went is not named";
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        EXPECT_TRUE(g_log.filter(QStringLiteral("move: 2 entries of %1 stayed").arg(QString::fromStdString(g_source)))
                        .size() == 1)
            << g_log.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(dvtest::namesIn(g_source + "/d1"), std::vector<std::string>{"new.txt"});
    EXPECT_EQ(dvtest::readFile(other + "/tree/d1/a.txt"), "a");
}

// The box's text for what stayed: each entry with its reason, the source
// itself by its name, and a long list cut short with how many more.
TEST(MoveLeftoverTextTest, EachEntryIsNamedWithWhyItStayed)
{
    platform::MoveLeftovers left;
    left.source = "/home/u/src/a.txt";
    left.target = "/media/usb/a.txt";
    left.standsAt = left.source;
    left.kept.push_back({"", platform::KeptWhy::Changed, platform::kOk});
    EXPECT_EQ(moveLeftoverText(left), QStringLiteral("「a.txt」已移到「/media/usb/a.txt」，但有 1 个项目留在了原处"
                                                     "「/home/u/src/a.txt」：\n\na.txt（移动期间被修改）"));
    left.source = "/home/u/src/tree";
    left.target = "/media/usb/tree";
    left.standsAt = "/home/u/src/tree (2)";
    left.kept.clear();
    left.kept.push_back({"mnt", platform::KeptWhy::Mounted, platform::kOk});
    left.kept.push_back({"ro/x", platform::KeptWhy::NotRemoved, platform::kAccessDenied});
    for (int i = 0; i < 20; ++i) {
        left.kept.push_back({"n" + std::to_string(i), platform::KeptWhy::Appeared, platform::kOk});
    }
    left.unlisted = 5;
    const QString text = moveLeftoverText(left);
    EXPECT_TRUE(text.contains(QStringLiteral("但有 27 个项目留在了原处「/home/u/src/tree (2)」"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("mnt（这里挂载着另一个文件系统，没有进入）")));
    EXPECT_TRUE(text.contains(QStringLiteral("ro/x（无法删除：")));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2 + kMoveLeftoverLines) << "the lines shown and one for the rest";
    EXPECT_TRUE(text.endsWith(QStringLiteral("……另外 %1 个项目").arg(27 - kMoveLeftoverLines)));
}

// The box's text for a move of an earlier run a start could not finish:
// why, that the source stands whole where it is now, and, while its record
// is kept, that a later start finishes it once the copy is back; what the
// finish left behind is named by path and why, for the copy too.
TEST(MoveLeftoverTextTest, AnUnfinishedMoveSaysWhyWhereTheSourceIsAndWhatComesNext)
{
    platform::MoveLeftovers left;
    left.source = "/home/u/src/tree";
    left.target = "/media/usb/tree";
    left.standsAt = "/home/u/src/tree (2)";
    left.unfinished = platform::MoveVerdict::CopyMissing;
    left.recordKept = true;
    EXPECT_FALSE(left.empty());
    const QString text = moveLeftoverText(left);
    EXPECT_TRUE(text.startsWith(QStringLiteral("把「tree」移到「/media/usb/tree」时程序被中断了，这次启动没能完成移动："
                                               "目标位置没有它的副本")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("「tree」原样保留在「/home/u/src/tree (2)」，没有删除任何内容。")));
    EXPECT_TRUE(text.contains(QStringLiteral("副本回到「/media/usb/tree」后，下次启动时会完成这次移动")));
    EXPECT_TRUE(moveLeftoverLogLine(left).contains(QStringLiteral("its record is kept for a later start")));
    left.recordKept = false;
    EXPECT_FALSE(moveLeftoverText(left).contains(QStringLiteral("下次启动时会完成")));

    platform::MoveLeftovers finished;
    finished.source = "/home/u/src/tree";
    finished.target = "/media/usb/tree";
    finished.kept.push_back({"d1/a.txt", platform::KeptWhy::CopyMissing, platform::kOk});
    finished.kept.push_back({"d2/c.txt", platform::KeptWhy::CopyDiffers, platform::kOk});
    const QString kept = moveLeftoverText(finished);
    EXPECT_TRUE(kept.contains(QStringLiteral("d1/a.txt（目标里没有它的副本）"))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("d2/c.txt（目标里的副本与它不同）")));
}
