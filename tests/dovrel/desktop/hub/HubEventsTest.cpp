// What reaches the hub: folder batches, announcements, icon refreshes.
#include "HubTestFixture.h"
#include "boxes/BoxListFixture.h"

#include "core/FakeScreens.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/desktop/hub/HubEvents.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/items/files/FileActionMonitor.h"
#include "dovrel/items/files/FileTasks.h"
#include "platform/fs/HiddenCopy.h"
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::vector<std::string> g_iconUpdates;
void recordIconUpdate(const QString &path)
{
    g_iconUpdates.push_back(QFileInfo(path).fileName().toStdString());
}

void deliver(DVDesktopWindow &hub, QStringList add, QStringList remove)
{
    QCoreApplication::postEvent(&hub, new FilesChangeEvent(std::move(add), std::move(remove), true));
    QCoreApplication::sendPostedEvents(&hub);
}

TEST_F(HubTest, OneAddedAndOneRemovedPathIsARenameKeepingTheCell)
{
    const QString old = file("old.txt");
    file("other.txt");
    DVDesktopWindow &h = makeHub();
    const QRect cell = item(old)->cellRect;
    const QString renamed = desk + "/renamed.txt";
    ASSERT_TRUE(QFile::rename(old, renamed));
    deliver(h, {renamed}, {old});
    EXPECT_EQ(item(old), nullptr);
    ASSERT_NE(item(renamed), nullptr);
    EXPECT_EQ(item(renamed)->cellRect, cell);
}

TEST_F(HubTest, TwoByTwoBatchCreatesFirstThenDeletes)
{
    const QString c = file("c.txt");
    const QString d = file("d.txt");
    DVDesktopWindow &h = makeHub();
    RecordingReceiver receiver;
    FileActionInfo action;
    action.single = true;
    action.setReceiver(&receiver);
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    h.OnFilesCreating({}, a, action);
    h.OnFilesCreating({}, b, action);
    deliver(h, {a, b}, {c, d});
    const std::vector<std::string> expected = {"receiver " + a.toStdString() + " at 0,0",
                                               "receiver " + b.toStdString() + " at 0,0", "delete " + c.toStdString(),
                                               "delete " + d.toStdString()};
    EXPECT_EQ(hubLog(), expected);
    EXPECT_EQ(item(c), nullptr);
    EXPECT_EQ(FileActionMonitor::Instance().Count(), 0) << "delivered announcements are dropped";
}

// Holds a copy after its first piece until the test lets it go on.
std::atomic<bool> g_copyHeld{false};
std::atomic<bool> g_copyGoesOn{false};

void holdCopy(std::uint64_t)
{
    g_copyHeld = true;
    while (!g_copyGoesOn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(HubTest, AFileWhoseBoxWentWhileItWasCopiedLandsOnTheDesktop)
{
    DVDesktopWindow &h = makeHub();
    auto *box = new FakeBox;
    auto *list = new DeskBoxList(box, 0, 48);
    const QString source = QString::fromStdString(env().path("elsewhere/slow.bin"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(256 * 1024, 'x'));
    }
    // As a drop from another program on the box's tab starts it; the copy is
    // announced again as it takes its name, after the box is gone.
    FileActionInfo action;
    action.notify = &h;
    action.pos = QPoint(30, 40);
    action.setReceiver(list);
    setCopyReannounceAfterMs(0);
    g_copyHeld = false;
    g_copyGoesOn = false;
    platform::hidden_detail::setPieceHook(&holdCopy);
    async::CopyFiles({source}, desk, false, &action);
    const bool held = dvtest::waitWithEvents([] { return g_copyHeld.load(); });
    delete box; // the box closes while its copy runs
    g_copyGoesOn = true;
    QThreadPool::globalInstance()->waitForDone();
    platform::hidden_detail::setPieceHook(nullptr);
    setCopyReannounceAfterMs(10000);
    ASSERT_TRUE(held);
    const QString arrived = desk + "/slow.bin";
    ASSERT_TRUE(QFileInfo::exists(arrived));
    deliver(h, {arrived}, {});
    EXPECT_NE(item(arrived), nullptr) << "the desktop shows the file its box can no longer take";
}

TEST_F(HubTest, AnnouncedFileReachesItsReceiverAtItsHint)
{
    DVDesktopWindow &h = makeHub();
    RecordingReceiver receiver;
    FileActionInfo action;
    action.single = false; // a folder: the new paths are folder + source name
    action.setReceiver(&receiver);
    action.pos = QPoint(30, 40);
    const QString source = QString::fromStdString(env().path("elsewhere/photo.png"));
    h.OnFilesCreating({source}, desk, action);
    h.OnFilesCreated({source}, desk, action, 0);
    const QString arrived = file("photo.png");
    const QString unannounced = file("plain.txt");
    deliver(h, {arrived, unannounced}, {});
    ASSERT_EQ(hubLog().size(), 1u);
    EXPECT_EQ(hubLog()[0], "receiver " + arrived.toStdString() + " at 30,40");
    EXPECT_EQ(item(arrived), nullptr) << "the grid does not show a file a box took";
    EXPECT_NE(item(unannounced), nullptr);
}

TEST_F(HubTest, NewShortcutsGetThreeExtraIconRefreshes)
{
    startDiagnostics();
    DVDesktopWindow::setIconUpdateForTest(&recordIconUpdate);
    g_iconUpdates.clear();
    // The files exist before the hub watches, so only this batch reports them.
    QStringList added;
    for (int i = 0; i < 10; ++i) {
        added << file(QStringLiteral("doc%1.txt").arg(i));
    }
    added << file("Site.URL") << file("App.lnk");
    DVDesktopWindow &h = makeHub();
    for (const QString &path : added) {
        h.items()->OnFileDeleted(path); // the batch brings them back
    }
    QElapsedTimer sinceBatch; // started before the batch: the shortcuts' last refresh is due 2.5 s in
    sinceBatch.start();
    h.OnFilesChange(added, {}, true);
    std::map<std::string, int> counts;
    const auto count = [&] {
        counts.clear();
        for (const std::string &name : g_iconUpdates) {
            ++counts[name];
        }
    };
    // Past the last refresh's time and with every refresh seen (a busy
    // machine runs the timers late, never early).
    (void)QTest::qWaitFor(
        [&] {
            count();
            return sinceBatch.elapsed() >= 2800 && counts["Site.URL"] - counts["doc0.txt"] >= 3 &&
                   counts["App.lnk"] - counts["doc0.txt"] >= 3;
        },
        60000);
    QTest::qWait(100);
    count();
    // Every new file is refreshed once more when its size settled; shortcuts
    // get three refreshes on top.
    EXPECT_EQ(counts["Site.URL"] - counts["doc0.txt"], 3);
    EXPECT_EQ(counts["App.lnk"] - counts["doc0.txt"], 3);
    EXPECT_EQ(counts["doc0.txt"], counts["doc9.txt"]);
    ASSERT_NE(item(added.front()), nullptr) << "the batch reached the grid";
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Refresh, "[fs] batch");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[fs] batch add=12 remove=0 desk=1 add-sample=[doc0.txt, doc1.txt, doc2.txt, doc3.txt, "
                        "doc4.txt] remove-sample=[]");
}

TEST_F(HubTest, EmptyBatchLogsNothingButStillPostsTheEvent)
{
    startDiagnostics();
    DVDesktopWindow &h = makeHub();
    const QString arrived = file("late.txt");
    h.OnFilesChange({}, {}, true);
    QCoreApplication::sendPostedEvents(&h);
    EXPECT_TRUE(screentest::diagTextsStartingWith(DiagCategory::Refresh, "[fs] batch").empty());
    EXPECT_EQ(item(arrived), nullptr);
}

} // namespace

namespace {

TEST_F(HubTest, CreatedItemIsRenamedOnceItShowsWithItsExactPath)
{
    QStringList renamed;
    hubPrompts().rename = [&](const QRect &, const QString &current, const QFont &, QWidget *, QString &) {
        renamed << current;
        return false;
    };
    DVDesktopWindow &h = makeHub();
    QDir().mkpath(desk + "/new folder");
    h.RenameCreatedItem(desk + "/New folder"); // another file on this platform
    h.RenameCreatedItem(desk + "//new folder/");
    // The folder monitor brings the folder in; the renames look every 100 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(desk + "/new folder") != nullptr; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !renamed.isEmpty(); }, 60000));
    QTest::qWait(300); // a few more looks: the second request asks nothing more
    resetHubPrompts();
    EXPECT_EQ(renamed, QStringList{item(desk + "/new folder")->name});
}

} // namespace

namespace {

TEST_F(HubTest, WorkerWritesDocumentsAndShowsTheIconsAgainAfterARefresh)
{
    DVDesktopWindow &h = makeHub();
    SaveDataTask save;
    save.path = env().path("data/out/desk.json");
    platform::makeDirs(env().path("data/out"));
    save.text = "{\"data\":1}";
    h.HandleTask(nullptr, &save);
    EXPECT_EQ(dvtest::readFile(save.path), "{\"data\":1}");

    h.items()->iconsHidden = true;
    DeskRefreshTask refresh;
    h.HandleTask(nullptr, &refresh);
    EXPECT_TRUE(h.items()->iconsHidden) << "the icons show once the posted event is handled";
    QCoreApplication::sendPostedEvents(&h);
    EXPECT_FALSE(h.items()->iconsHidden);
}

} // namespace
