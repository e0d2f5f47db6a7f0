// The start-up pieces that do not need a running program: command line,
// update result file, command channel, store flush and migrations.
#include "dovrel/core/desktop/BoxManager.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/core/startup/SingleInstance.h"
#include "dovrel/core/startup/StartupMigration.h"
#include "dovrel/core/startup/StartupRequests.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/core/data/StoreFlush.h"
#include "dovrel/core/desktop/TodoManager.h"

#include "support/AppLogForTest.h"
#include "support/FifoGuard.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFile>
#include <QSharedMemory>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list) {
        out << QString::fromUtf8(a);
    }
    return out;
}

TEST(StartupRequests, SettingsPageFromCommandLine)
{
    const struct {
        std::initializer_list<const char *> argv;
        bool open;
        int page;
    } cases[] = {
        {{}, false, 0},
        {{"--open-settings"}, true, 0},
        {{"--open-settings=4"}, true, 4},
        {{"--open-settings=12"}, true, 9},
        {{"--open-settings=-3"}, true, 0},
        {{"--open-settings=7x"}, true, 0},
        {{"--open-settings=99999999999"}, true, 0},
        {{"--open-settings=glimra"}, true, 1},
        {{"--open-settings=glimra", "--open-settings"}, true, 1},
        {{"--open-settings=5", "--open-settings=abc"}, true, 5},
        {{"--Open-Settings=3"}, false, 0},
    };
    for (const auto &c : cases) {
        StartupRequests requests;
        collectStartupRequests(args(c.argv), requests);
        const QString text = args(c.argv).join(QLatin1Char(' '));
        EXPECT_EQ(requests.openSettings, c.open) << text.toStdString();
        EXPECT_EQ(requests.settingsPage, c.page) << text.toStdString();

        const ChannelMessage message = secondInstanceMessage(args(c.argv));
        EXPECT_EQ(message.command, c.open ? kChannelOpenSettings : kChannelRaise) << text.toStdString();
        EXPECT_EQ(message.page, c.page) << text.toStdString();
    }
}

TEST(StartupRequests, OtherFlagsAndWaitForPid)
{
    StartupRequests requests;
    collectStartupRequests(args({"--update-result=success", "--reset-layout", "--open-clean", "--x"}), requests);
    EXPECT_TRUE(requests.updateSucceeded);
    EXPECT_TRUE(requests.resetLayout);
    EXPECT_TRUE(requests.openClean);
    EXPECT_FALSE(requests.openSettings);

    EXPECT_EQ(waitForPidArgument(args({"--wait-for-pid=12", "--wait-for-pid=34"})), 34);
    EXPECT_EQ(waitForPidArgument(args({"--wait-for-pid=0"})), 0);
    EXPECT_EQ(waitForPidArgument(args({"--wait-for-pid=-5", "--wait-for-pid=1x"})), 0);
    EXPECT_EQ(waitForPidArgument(args({"--wait-for-pid=99999999999"})), 0);

    GpuProbeMode mode;
    bool attach = true;
    EXPECT_FALSE(findGpuProbeMode(args({"--open-clean"}), mode, attach));
    ASSERT_TRUE(findGpuProbeMode(args({"--attach", "--overlay-probe", "--host-gl-probe"}), mode, attach));
    EXPECT_EQ(mode, GpuProbeMode::Overlay);
    EXPECT_TRUE(attach);
}

class StartupFiles : public dvtest::TempEnvTest {};

// The updater's result file is read whole and removed whatever it holds (only
// "success" is a success); the log says so.
TEST_F(StartupFiles, UpdateResultFileIsReadWholeAndRemoved)
{
    const QString root = QString::fromStdString(env().path("root"));
    dvtest::AppLogForTest log(root);
    const struct {
        std::string text;
        UpdateResultFile result;
        bool removed;
    } cases[] = {
        {"success", UpdateResultFile::Success, true},
        {"  success\r\n", UpdateResultFile::Success, true},
        // Read whole: an answer padded past any fixed prefix still counts.
        {"success" + std::string(8000, ' '), UpdateResultFile::Success, true},
        // The answer in another case: no success, but the updater's word.
        {"Success", UpdateResultFile::Other, true},
        {"success!", UpdateResultFile::Other, true},
        {"", UpdateResultFile::Other, true},
        {"my notes on the update", UpdateResultFile::Other, true},
        {std::string(100 * 1024, 'x'), UpdateResultFile::Other, true},
    };
    const std::string file = env().path("root/update_result.txt");
    for (const auto &c : cases) {
        const std::string shown = c.text.substr(0, 24);
        ASSERT_TRUE(dvtest::writeFile(file, c.text));
        EXPECT_EQ(consumeUpdateResultFile(root), c.result) << shown;
        EXPECT_EQ(!QFile::exists(QString::fromStdString(file)), c.removed) << shown;
        EXPECT_TRUE(log.has(std::string(c.removed ? "[update] removed " : "[update] left alone ") + file + ": "))
            << shown << log.text();
        ::unlink(file.c_str());
    }
    EXPECT_EQ(consumeUpdateResultFile(root), UpdateResultFile::Missing);
}

TEST_F(StartupFiles, UpdateResultPipeIsNotWaitedOn)
{
    const QString root = QString::fromStdString(env().path("root"));
    ASSERT_TRUE(dvtest::writeFile(env().path("root/x"), ""));
    fifoguard::FifoGuard fifo(env().path("root/update_result.txt"));
    ASSERT_TRUE(fifo.created());
    EXPECT_EQ(consumeUpdateResultFile(root), UpdateResultFile::Unreadable);
    EXPECT_TRUE(fifo.finish());
}

// Only the user's own updater reports a success: another user's file, or a
// link, at that name is no answer and is left alone.
TEST_F(StartupFiles, AnUpdateResultOfAnotherUserOrALinkIsNoAnswer)
{
    const QString root = QString::fromStdString(env().path("root"));
    const std::string file = env().path("root/update_result.txt");
    const std::string target = env().path("elsewhere/result.txt");
    ASSERT_TRUE(dvtest::writeFile(target, "success"));
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    EXPECT_EQ(consumeUpdateResultFile(root), UpdateResultFile::Unreadable);
    EXPECT_EQ(dvtest::readFile(target), "success");
    ASSERT_EQ(::unlink(file.c_str()), 0);
    if (::geteuid() == 0) {
        ASSERT_TRUE(dvtest::writeFile(file, "success"));
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_EQ(consumeUpdateResultFile(root), UpdateResultFile::Unreadable);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    }
}

TEST_F(StartupFiles, OldSettingsFileIsCopiedOnceThenSetAside)
{
    const QString old = QString::fromStdString(env().path("old/dvconfig.dat"));
    const QString root = QString::fromStdString(env().root() + "/newroot");
    dvtest::writeFile(old.toStdString(), "[settings]\nold=1\n");

    migrateOldSettingsFile(old, root); // only the old file: copied
    EXPECT_EQ(dvtest::readFile((root + "/dvconfig.dat").toStdString()), "[settings]\nold=1\n");
    EXPECT_TRUE(QFile::exists(old));

    dvtest::writeFile((root + "/dvconfig.dat").toStdString(), "new");
    migrateOldSettingsFile(old, root); // both: the old one is renamed
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(old + ".migrated"));
    EXPECT_EQ(dvtest::readFile((root + "/dvconfig.dat").toStdString()), "new");

    dvtest::writeFile(old.toStdString(), "again");
    migrateOldSettingsFile(old, root); // a ".migrated" copy exists: nothing happens
    EXPECT_EQ(dvtest::readFile(old.toStdString()), "again");
    EXPECT_EQ(dvtest::readFile((root + "/dvconfig.dat").toStdString()), "new");
}

TEST_F(StartupFiles, CommandChannelCarriesOneMessageOnce)
{
    SingleInstanceGuard first;
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(first.channelAvailable());
    SingleInstanceGuard second;
    EXPECT_FALSE(second.acquire());

    ASSERT_TRUE(sendToFirstInstance({kChannelOpenSettings, 9}, 0, 0));
    ChannelMessage message;
    ASSERT_TRUE(takeChannelMessage(*first.channel(), message));
    EXPECT_EQ(message.command, kChannelOpenSettings);
    EXPECT_EQ(message.page, 9);
    EXPECT_FALSE(takeChannelMessage(*first.channel(), message)) << "consumed";

    // The last write before a poll wins.
    ASSERT_TRUE(sendToFirstInstance({kChannelOpenSettings, 4}, 0, 0));
    ASSERT_TRUE(sendToFirstInstance({kChannelRaise, 0}, 0, 0));
    ASSERT_TRUE(takeChannelMessage(*first.channel(), message));
    EXPECT_EQ(message.command, kChannelRaise);

    first.releaseChannel();
    first.releaseMutex();
    EXPECT_FALSE(sendToFirstInstance({kChannelRaise, 0}, 1, 10)) << "no channel to reach";
    SingleInstanceGuard third;
    EXPECT_TRUE(third.acquire());
}

// A lock held by a process that never takes a message (a hung program, or
// a copy of it stuck before it ran anything: here a fork that only waits,
// holding the lock's descriptor and the channel): a second start does not
// end without a word, it names the holder. A first instance that takes the
// message in time is not accused.
TEST_F(StartupFiles, ASecondStartSaysSoWhenTheLockHolderNeverTakesItsMessage)
{
    {
        SingleInstanceGuard first;
        ASSERT_TRUE(first.acquire());
        ASSERT_TRUE(sendToFirstInstance({kChannelRaise, 0}, 0, 0));
        std::thread poll([&first] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ChannelMessage message;
            takeChannelMessage(*first.channel(), message);
        });
        EXPECT_TRUE(firstInstanceTookMessage(dvtest::kWaitMs, 10));
        poll.join();
    }
    pid_t copy = -1;
    {
        SingleInstanceGuard first;
        ASSERT_TRUE(first.acquire());
        copy = ::fork();
        ASSERT_GE(copy, 0);
        if (copy == 0) {
            for (;;) {
                ::pause();
            }
        }
    } // the first instance is gone; its copy holds on
    SingleInstanceGuard second;
    EXPECT_FALSE(second.acquire());
    ASSERT_TRUE(sendToFirstInstance({kChannelRaise, 0}, 0, 0));
    EXPECT_FALSE(firstInstanceTookMessage(300, 10));
    const QString text = tellFirstInstanceDoesNotAnswer(false);
    EXPECT_TRUE(text.contains(QString::number(copy))) << text.toStdString();
    ::kill(copy, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    SingleInstanceGuard third;
    EXPECT_TRUE(third.acquire()) << "the lock is free once the copy is gone";
}

// The system keys a channel by its key file's inode, of which it takes only
// the low 16 bits: another program running at the time (another instance in a
// test of its own, with a temp folder of its own) can hold a segment under the
// same key; a stranger can plant one (made by another user, or open to all).
// The first instance neither shares nor reads it: it makes a private channel
// of its own under another key, which a second instance reaches, and the
// other segment's bytes stay as they are.
TEST_F(StartupFiles, AnotherProgramsOrAStrangersSegmentUnderTheChannelsKeyIsNotUsed)
{
    struct Row {
        const char *name;
        bool attached; // a running program holds it (else it looks left behind)
        bool stranger; // made by another user and open to all
    };
    const Row rows[] = {
        {"another program's segment, in use", true, false},
        {"a stranger's segment left behind", false, true},
        {"a stranger's segment, in use", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stranger && ::geteuid() != 0) {
            continue; // making a segment of another user needs root
        }
        const QByteArray keyFile = QFile::encodeName(QSharedMemory(commandChannelSystemKey()).nativeKey());
        // The key comes from the key file's inode: a segment some other run
        // left under the same key (the machine's, not this test's) is
        // stepped around with a key file of another inode.
        int id = -1;
        for (int attempt = 0; attempt < 20 && id < 0; ++attempt) {
            const std::string next = keyFile.toStdString() + ".next";
            ASSERT_TRUE(dvtest::writeFile(next, ""));
            ASSERT_EQ(::rename(next.c_str(), keyFile.constData()), 0);
            id = ::shmget(::ftok(keyFile.constData(), 'Q'), 2, IPC_CREAT | IPC_EXCL | 0600);
        }
        ASSERT_GE(id, 0) << "every key tried is taken already";
        auto *other = static_cast<unsigned char *>(::shmat(id, nullptr, 0));
        ASSERT_NE(other, reinterpret_cast<unsigned char *>(-1));
        other[0] = kChannelRaise;
        other[1] = 7;
        if (row.stranger) {
            struct shmid_ds ds {};
            ASSERT_EQ(::shmctl(id, IPC_STAT, &ds), 0);
            ds.shm_perm.uid = 65534;
            ds.shm_perm.mode = 0666;
            ASSERT_EQ(::shmctl(id, IPC_SET, &ds), 0);
        }
        if (!row.attached) {
            ::shmdt(other);
        }
        {
            SingleInstanceGuard first;
            ASSERT_TRUE(first.acquire());
            ASSERT_TRUE(first.channelAvailable());
            EXPECT_TRUE(channelIsOwnAndPrivate(*first.channel()));
            ChannelMessage message;
            EXPECT_FALSE(takeChannelMessage(*first.channel(), message)) << "the other segment's command was taken";
            ASSERT_TRUE(sendToFirstInstance({kChannelOpenSettings, 3}, 0, 0));
            ASSERT_TRUE(takeChannelMessage(*first.channel(), message));
            EXPECT_EQ(message.command, kChannelOpenSettings);
            EXPECT_EQ(message.page, 3);
        }
        if (!row.attached) {
            other = static_cast<unsigned char *>(::shmat(id, nullptr, 0));
            ASSERT_NE(other, reinterpret_cast<unsigned char *>(-1));
        }
        EXPECT_EQ(other[0], kChannelRaise) << "the other segment was written";
        EXPECT_EQ(other[1], 7);
        ::shmdt(other);
        ::shmctl(id, IPC_RMID, nullptr);
    }
}

// A desktop window that records the order of the saves.
class RecordingDesktop : public IDesktopWindow, public IBoxManager, public INoteManager, public ITodoManager {
public:
    std::vector<std::string> calls;
    QWidget *widget() override { return nullptr; }
    IBoxManager *boxManager() override { return this; }
    INoteManager *noteManager() override { return this; }
    ITodoManager *todoManager() override { return this; }
    void OpenSettingsPage(int) override {}
    void ShowCleanWindow() override {}
    void resetLayout() override {}
    void DumpDesktopItemsDiag(const QString &) override {}
    void SaveDesktopLayout(bool respectFreeze, bool force) override
    {
        calls.push_back(std::string("desk ") + (respectFreeze ? "freeze" : "any") + (force ? " force" : ""));
    }
    void SaveWidgetsLayout(bool force) override { calls.push_back(force ? "widgets force" : "widgets"); }
    void ShowUpdateDoneToast() override {}
    void saveBoxContent(bool queued, bool force) override
    {
        calls.push_back(std::string("boxes") + (queued ? " queued" : " now") + (force ? " force" : ""));
    }
    void saveBoxPositions(bool queued, bool force) override
    {
        calls.push_back(std::string("positions") + (queued ? " queued" : " now") + (force ? " force" : ""));
    }
    bool saveAll() override
    {
        calls.push_back("notes");
        return true;
    }
    void SaveAll() override { calls.push_back("todos"); }
    void ShowTodoWindow() override {}
    void KeepWindowOnScreen() override {}
    int AddFileTodos(const QStringList &, const std::string &) override { return 0; }
    int CountBoxTodos(const std::string &) const override { return 0; }
    bool IsWindowOpen() const override { return false; }
};

class RecordingHost : public IHostWindow {
public:
    RecordingDesktop desk;
    QWidget *widget() override { return nullptr; }
    IDesktopWindow *desktopWindow() override { return &desk; }
    void RequestReattach() override {}
};

qint64 g_startupNow = 100000;
qint64 testClock()
{
    return g_startupNow;
}

TEST_F(StartupFiles, FlushSavesEveryStoreInOrderAtMostOncePer3000ms)
{
    RecordingHost host;
    setHostWindow(&host);
    setFlushClockForTest(&testClock);

    EXPECT_TRUE(flushAllOnSessionEnd("session-end: commit-data"));
    const std::vector<std::string> expected = {"boxes now force", "positions now force", "desk any force",
                                               "widgets force",   "todos",               "notes"};
    EXPECT_EQ(host.desk.calls, expected);

    g_startupNow += 2999;
    EXPECT_FALSE(flushAllOnSessionEnd("about-to-quit: flush"));
    EXPECT_EQ(host.desk.calls.size(), expected.size());
    g_startupNow += 1;
    EXPECT_TRUE(flushAllOnSessionEnd("about-to-quit: flush"));
    EXPECT_EQ(host.desk.calls.size(), 2 * expected.size());

    setHostWindow(nullptr);
    g_startupNow += 5000;
    EXPECT_TRUE(flushAllOnSessionEnd("no desktop")) << "the settings alone";
    setFlushClockForTest(nullptr);
}

// After the session manager's request to save, a save failure is only logged
// (nobody may be there to click), but a logout it cancels is not announced:
// once the grace has passed the program tells the user again, unless the quit
// flush came meanwhile, even one too close to the first to save again.
TEST_F(StartupFiles, CommitDataRequestLogsNoticesOnlyUntilTheSessionGoesOn)
{
    setFlushClockForTest(&testClock);
    for (const bool quits : {false, true}) {
        g_startupNow += 10000;
        EXPECT_TRUE(flushOnCommitDataRequest(100)) << quits;
        EXPECT_TRUE(deferUserNotice(QStringLiteral("待办保存失败：disk I/O error"))) << quits;
        if (quits) {
            g_startupNow += 1000;
            EXPECT_FALSE(flushAllOnSessionEnd("about-to-quit: flush"));
        }
        if (quits) {
            QTest::qWait(400); // past the grace: still only logged
            EXPECT_TRUE(deferUserNotice(QStringLiteral("文件 /d/a.json 无法读取")));
        } else {
            // Shown again once the grace has passed.
            EXPECT_TRUE(
                QTest::qWaitFor([] { return !deferUserNotice(QStringLiteral("文件 /d/a.json 无法读取")); }, 60000));
        }
        resetUserNoticesForTest();
    }
    setFlushClockForTest(nullptr);
}

} // namespace
