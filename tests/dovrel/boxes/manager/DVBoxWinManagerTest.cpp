#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/manager/BoxManagerTasks.h"
#include "dovrel/boxes/manager/BoxPlacement.h"
#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/items/layout/LayoutDocuments.h"
#include "support/QtWait.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

class BoxManagerTest : public BoxDataTest {
protected:
    // The content document on disk, read back; false when missing or unreadable.
    static bool readContent(JSBoxesNode &doc)
    {
        std::string text;
        return readWholeFile(boxPublicFilePath(), text) && doc.FromJson(text);
    }
    static QString contentPath() { return QString::fromStdString(boxPublicFilePath()); }
    // Asks for the positions of a slot and waits until they were applied.
    static void loadPositions(DVBoxWinManager &manager, const QString &slot)
    {
        manager.requestBoxPositions(slot);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return manager.positionsLoaded(); }));
        QCoreApplication::processEvents();
    }
    static void writeContent(const JSBoxesNode &doc)
    {
        ASSERT_TRUE(atomicWriteFile(boxPublicFilePath(), doc.ToJson()));
    }
};


TEST_F(BoxManagerTest, ABoxWithoutTabsGivesOneNewEmptyBoxThatTheNextSaveWrites)
{
    JSBoxesNode doc;
    JSGridWindowNode empty;
    empty.id = "no-tabs";
    doc.boxes.push_back(empty);
    writeContent(doc);

    DVBoxWinManager manager(hub());
    ASSERT_EQ(manager.boxes().size(), 1u);
    const std::string id = manager.boxes().front()->id();
    EXPECT_NE(id, "no-tabs");
    EXPECT_EQ(id.size(), 36u);
    manager.saveBoxContent(false, false);
    JSBoxesNode saved;
    ASSERT_TRUE(readContent(saved));
    ASSERT_EQ(saved.boxes.size(), 1u);
    EXPECT_EQ(saved.boxes[0].id, id);
    EXPECT_EQ(saved.boxes[0].tabs.size(), 1u);
}

TEST_F(BoxManagerTest, UnchangedContentIsWrittenOnceAndAgainAfterAFailedWrite)
{
    DVBoxWinManager manager(hub());
    manager.saveBoxContent(false, false);
    ASSERT_TRUE(QFile::exists(contentPath()));
    ASSERT_TRUE(QFile::remove(contentPath()));

    // A new time stamp in the header alone is no change.
    const std::int64_t before = wallClockSeconds(); // the clock the header's stamp is read from
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return wallClockSeconds() != before; }, 60000));
    manager.saveBoxContent(false, false);
    EXPECT_FALSE(QFile::exists(contentPath()));

    // A write that fails (a folder stands in the way) is retried by the next save.
    ASSERT_TRUE(QDir().mkpath(contentPath()));
    manager.saveBoxContent(false, true);
    ASSERT_TRUE(QDir(contentPath()).removeRecursively());
    manager.saveBoxContent(false, false);
    EXPECT_TRUE(QFile::exists(contentPath()));

    // A forced save writes unchanged text.
    ASSERT_TRUE(QFile::remove(contentPath()));
    manager.saveBoxContent(false, true);
    EXPECT_TRUE(QFile::exists(contentPath()));
}

TEST(BoxPlacementTest, StackingGuardThreshold)
{
    std::pair<QPoint, QPoint> pair;
    EXPECT_TRUE(findStackedPair({QPoint(100, 100), QPoint(163, 110)}, &pair));
    EXPECT_EQ(pair.second, QPoint(163, 110));
    EXPECT_FALSE(findStackedPair({QPoint(100, 100), QPoint(164, 110)}, nullptr));
    EXPECT_FALSE(findStackedPair({QPoint(100, 100)}, nullptr));
    EXPECT_TRUE(findStackedPair({QPoint(0, 0), QPoint(500, 0), QPoint(540, 40)}, nullptr));
}

// What a box wants moves to `at` (as a drag there would move it).
void wantBoxAt(DVBoxWindow *box, const QPoint &at)
{
    platform::WantedPlace wanted = platform::wantedPlace(box);
    wanted.rect.moveTopLeft(at);
    platform::setWantedPlace(box, wanted);
}

TEST_F(BoxManagerTest, PositionsAreWrittenOnlyWhenLoadedUnfrozenUnstackedAndOnTheSameLayout)
{
    DVBoxWinManager manager(hub());
    DVBoxWindow *second = manager.newBox(QRect(900, 100, 700, 400));
    wantBoxAt(manager.boxes().front(), QPoint(100, 100));
    manager.saveBoxPositions(false, true); // before the first load: nothing
    EXPECT_TRUE(manager.positionFile().empty());

    loadPositions(manager, QStringLiteral("slot"));
    const QString file = QString::fromStdString(manager.positionFile());
    ASSERT_FALSE(file.isEmpty());
    QFile::remove(file);

    manager.setPositionsFrozen(true);
    manager.saveBoxPositions(false, true);
    EXPECT_FALSE(QFile::exists(file));
    manager.setPositionsFrozen(false);

    // Shown piled on the first box (a passing state): nothing is written.
    second->setGeometry(QRect(QPoint(163, 110), second->size()));
    manager.saveBoxPositions(false, true);
    EXPECT_FALSE(QFile::exists(file));
    second->setGeometry(QRect(QPoint(164, 110), second->size()));
    manager.saveBoxPositions(false, true);
    ASSERT_TRUE(QFile::exists(file));
    QFile::remove(file);

    // Two boxes that want nearly the same place (new boxes open at one
    // place) but are shown apart: what they want is written, and a later
    // move of either is too.
    wantBoxAt(second, QPoint(120, 100));
    second->setGeometry(QRect(QPoint(900, 100), second->size()));
    manager.saveBoxPositions(false, true);
    ASSERT_TRUE(QFile::exists(file));
    JSBoxPosList written;
    {
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        ASSERT_TRUE(written.FromJson(saved.readAll().toStdString()));
    }
    ASSERT_EQ(written.boxes.size(), 2u);
    EXPECT_EQ(written.boxes[1].geometry.topLeft(), QPoint(120, 100));
    QFile::remove(file);
    wantBoxAt(manager.boxes().front(), QPoint(300, 600));
    second->setGeometry(QRect(QPoint(900, 100), second->size()));
    manager.saveBoxPositions(false, false);
    ASSERT_TRUE(QFile::exists(file));
    QFile::remove(file);

    // The monitors changed and no new slot was asked for.
    platform::FakeMonitorSource other;
    other.setMonitors({boxTestMonitor(QStringLiteral("Q"), QRect(0, 0, 2560, 1440), QRect(0, 0, 2560, 1400), 96,
                                      true)},
                      false);
    platform::MonitorSource::setInstance(&other);
    ScreenList::instance().refresh();
    manager.saveBoxPositions(false, true);
    EXPECT_FALSE(QFile::exists(file));
    platform::MonitorSource::setInstance(nullptr);
}

TEST_F(BoxManagerTest, FallbackTakesTheNewestUsableSlotAndSkipsAnAllStackedOne)
{
    const QString dir = userDataDir();
    const auto writeSlot = [&](const QString &name, const std::vector<QPoint> &corners, int ageSeconds) {
        JSBoxPosList list;
        for (const QPoint &p : corners) {
            JSBoxPosNode node;
            node.id = "b";
            node.geometry = QRect(p, QSize(700, 400));
            list.boxes.push_back(node);
        }
        const QString path = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(atomicWriteFile(path.toStdString(), list.ToJson()));
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        return path.toStdString();
    };
    const std::string current = writeSlot(QStringLiteral("userv1-box-pos-current.json"), {}, 0);
    QFile::resize(QString::fromStdString(current), 0); // unreadable current slot
    writeSlot(QStringLiteral("userv1-box-pos-old.json"), {QPoint(10, 10), QPoint(900, 10)}, 300);
    writeSlot(QStringLiteral("userv1-box-pos-stacked.json"), {QPoint(10, 10), QPoint(10, 10)}, 100);
    writeSlot(QStringLiteral("userv1-box-pos-newer.json"), {QPoint(50, 50), QPoint(50, 900)}, 200);

    JSBoxPosList found;
    ASSERT_TRUE(found.FromJson(findNearestSlotPositions(dir, current)));
    ASSERT_EQ(found.boxes.size(), 2u);
    EXPECT_EQ(found.boxes[1].geometry.topLeft(), QPoint(50, 900));

    // A document with one box counts as usable.
    writeSlot(QStringLiteral("userv1-box-pos-single.json"), {QPoint(5, 5)}, 50);
    ASSERT_TRUE(found.FromJson(findNearestSlotPositions(dir, current)));
    EXPECT_EQ(found.boxes.size(), 1u);
}

TEST_F(BoxManagerTest, PositionEventPlacesKnownBoxesAndLeavesOthers)
{
    DVBoxWinManager manager(hub());
    DVBoxWindow *first = manager.boxes().front();
    first->setGeometry(100, 100, 700, 400);
    DVBoxWindow *second = manager.newBox(QRect(1000, 500, 700, 400));
    JSBoxPosList list;
    JSBoxPosNode known;
    known.id = first->id();
    known.geometry = QRect(200, 150, 800, 450);
    known.scale = 1.5;
    JSBoxPosNode unknown;
    unknown.id = "nobody";
    unknown.geometry = QRect(0, 0, 700, 400);
    list.boxes = {unknown, known};
    QCoreApplication::postEvent(&manager, new BoxPosUpdateEvent(list, false));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    platform::refitWindows();
    EXPECT_TRUE(manager.positionsLoaded());
    EXPECT_EQ(first->geometry(), QRect(200, 150, 800, 450));
    EXPECT_EQ(second->geometry(), QRect(1000, 500, 700, 400));
}

// Two boxes whose places stored for these screens overlap: the next start
// wants them as they are stored (the upper one shows clear of the lower
// one's title strip); places taken from another layout's slot are pushed
// apart, and that is what they want from then on.
TEST_F(BoxManagerTest, OverlappingPlacesStoredForTheseScreensAreKeptAFallbacksArePushedApart)
{
    for (const bool ownSlot : {true, false}) {
        SCOPED_TRACE(ownSlot ? "stored for these screens" : "from another layout");
        // The boxes of the round before are gone.
        qDeleteAll(hub()->findChildren<DVBoxWindow *>());
        DVBoxWinManager manager(hub());
        DVBoxWindow *first = manager.boxes().front();
        DVBoxWindow *second = manager.newBox(QRect(100, 100, 640, 360));
        JSBoxPosList list;
        JSBoxPosNode a;
        a.id = first->id();
        a.geometry = QRect(384, 658, 640, 110);
        a.scale = 1.5; // the test screens' scale: sizes as stored
        JSBoxPosNode b;
        b.id = second->id();
        b.geometry = QRect(0, 658, 640, 110);
        b.scale = 1.5;
        list.boxes = {a, b};
        QCoreApplication::postEvent(&manager, new BoxPosUpdateEvent(list, false, ownSlot));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return manager.positionsLoaded(); }));
        QTest::qWait(400); // past the moment the boxes are pushed apart
        platform::refitWindows();
        EXPECT_EQ(platform::wantedPlace(first).rect, a.geometry);
        EXPECT_EQ(first->geometry(), a.geometry);
        const QRect firstStrip(first->pos(), QSize(first->width(), first->titleBar()->height()));
        EXPECT_FALSE(second->geometry().intersects(firstStrip));
        if (ownSlot) {
            EXPECT_EQ(platform::wantedPlace(second).rect, b.geometry);
        } else {
            EXPECT_FALSE(platform::wantedPlace(second).rect.intersects(a.geometry));
        }
    }
}

// Once the start's windows stand, where a box opens is kept as what it wants:
// no record of another screen layout (nor the place of a box without one)
// gives it another, and none is pushed off the others for those screens.
TEST_F(BoxManagerTest, ABoxWithAKeptPlaceWantsItWhateverTheRecordsOfOtherScreensSay)
{
    qDeleteAll(hub()->findChildren<DVBoxWindow *>());
    DVBoxWinManager manager(hub());
    DVBoxWindow *first = manager.boxes().front();
    wantRect(first, QRect(100, 100, 640, 360), 1.5, false);
    keepOpeningPlaces();
    DVBoxWindow *second = manager.newBox(QRect(300, 200, 640, 360));
    const QRect firstWants = platform::wantedPlace(first).rect;
    const QRect secondWants = platform::wantedPlace(second).rect;
    EXPECT_TRUE(hasRememberedPlace(first->placeKey()));
    EXPECT_TRUE(hasRememberedPlace(second->placeKey()));
    for (const bool defaults : {false, true}) {
        SCOPED_TRACE(defaults ? "no record for these screens" : "records of another layout");
        JSBoxPosList list;
        for (DVBoxWindow *box : {first, second}) {
            JSBoxPosNode node;
            node.id = box->id();
            node.geometry = QRect(0, 0, 640, 360); // both at the same place
            node.scale = 1.5;
            list.boxes.push_back(node);
        }
        QCoreApplication::postEvent(&manager, new BoxPosUpdateEvent(list, defaults, false));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return manager.positionsLoaded(); }));
        QTest::qWait(400); // past the moment boxes from other records are pushed apart
        EXPECT_EQ(platform::wantedPlace(first).rect, firstWants);
        EXPECT_EQ(platform::wantedPlace(second).rect, secondWants);
    }
    keepOpeningPlaces(false);
}

TEST(BoxPlacementTest, OverlappingBoxesArePushedRightThenBelowAndClamped)
{
    const std::vector<QRect> three(3, QRect(0, 0, 700, 400));
    EXPECT_EQ(pushRectsApart(three, 3519, 1079),
              (std::vector<QRect>{QRect(0, 0, 700, 400), QRect(711, 0, 700, 400), QRect(1422, 0, 700, 400)}));
    // No room right of the last one: below it; clamped into the bottom edge.
    EXPECT_EQ(pushRectsApart(three, 1499, 899),
              (std::vector<QRect>{QRect(0, 0, 700, 400), QRect(711, 0, 700, 400), QRect(711, 411, 700, 400)}));
    EXPECT_EQ(pushRectsApart({QRect(0, 0, 700, 600), QRect(10, 10, 700, 600)}, 1000, 700)[1], QRect(0, 100, 700, 600));
    // Without bounds nothing is clamped.
    EXPECT_EQ(pushRectsApart(three, -1, -1)[2], QRect(1422, 0, 700, 400));
    // Apart already: unchanged.
    EXPECT_EQ(pushRectsApart({QRect(0, 0, 100, 100), QRect(200, 0, 100, 100)}, 1000, 1000)[1],
              QRect(200, 0, 100, 100));
}

TEST_F(BoxManagerTest, RemovingTheLastBoxCreatesANewOneOnTheNextPass)
{
    DVBoxWinManager manager(hub());
    DVBoxWindow *only = manager.boxes().front();
    manager.removeBox(only);
    EXPECT_TRUE(manager.boxes().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(manager.boxes().size(), 1u);
    EXPECT_NE(manager.boxes().front(), only);
}

// The user closes every tab of a box holding files: the box goes with its
// lists at the next pass and a new one takes its place. Its lists are emptied
// while the box is destroyed; nothing of the box may be reached then.
TEST_F(BoxManagerTest, ABoxEmptiedByItsUserGoesWithItsFilledListsAndIsReplaced)
{
    JSBoxesNode doc;
    JSGridWindowNode filled;
    filled.id = "filled";
    filled.tabs = {tabOf(QStringLiteral("Docs"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")}),
                   tabOf(QStringLiteral("Pics"), {QStringLiteral("c.txt")})};
    doc.boxes.push_back(filled);
    writeContent(doc);

    DVBoxWinManager manager(hub());
    ASSERT_EQ(manager.boxes().size(), 1u);
    QPointer<DVBoxWindow> box = manager.boxes().front();
    ASSERT_EQ(box->tabWidget()->count(), 2);
    for (int i = 0; i < 2; ++i) {
        answerNextMessageBox(true);
        box->closeTab(0);
    }
    EXPECT_TRUE(manager.boxes().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.isNull());
    ASSERT_EQ(manager.boxes().size(), 1u);
    EXPECT_NE(manager.boxes().front()->id(), "filled");
    EXPECT_EQ(recording().created.size(), 3);
}

TEST_F(BoxManagerTest, MovingAndSplittingTabs)
{
    DVBoxWinManager manager(hub());
    DVBoxWindow *a = manager.boxes().front();
    a->addNewTab();
    DVBoxWindow *b = manager.newBox(QRect(1000, 100, 700, 400));
    EXPECT_FALSE(manager.moveTabToBox(a->id(), 0, a->id(), 0));
    EXPECT_FALSE(manager.moveTabToBox(a->id(), 0, "missing", 0));
    EXPECT_EQ(a->tabWidget()->count(), 2);

    const QString moved = a->tabWidget()->tabText(1);
    ASSERT_TRUE(manager.moveTabToBox(a->id(), 1, b->id(), 0));
    EXPECT_EQ(b->tabWidget()->tabText(0), moved);
    EXPECT_EQ(b->tabWidget()->currentIndex(), 0);
    ASSERT_TRUE(manager.moveTabToBox(a->id(), 0, b->id(), 99)); // the only tab: its box goes
    EXPECT_EQ(manager.boxes().size(), 1u);
    EXPECT_EQ(b->tabWidget()->count(), 3);

    // Split from a box narrower than 200 px: 560 x 360, placed at the point.
    EXPECT_EQ(splitBoxRect(QSize(150, 400), QPoint(500, 300), QSize(3520, 1080)), QRect(460, 284, 560, 360));
    EXPECT_EQ(splitBoxRect(QSize(700, 400), QPoint(3500, 20), QSize(3520, 1080)), QRect(2820, 4, 700, 400));
    ASSERT_TRUE(manager.splitTabToNewBox(b->id(), 2, QPoint(600, 500)));
    ASSERT_EQ(manager.boxes().size(), 2u);
    DVBoxWindow *split = manager.boxes().back();
    EXPECT_EQ(split->geometry(), QRect(560, 484, b->width(), b->height()));
    EXPECT_EQ(split->tabWidget()->count(), 1);
    EXPECT_FALSE(manager.splitTabToNewBox("missing", 0, QPoint()));
}

TEST_F(BoxManagerTest, DeletionsAndRenamesReachEveryBox)
{
    JSBoxesNode doc;
    JSGridWindowNode first;
    first.id = "first";
    first.tabs = {tabOf(QStringLiteral("A"), {QStringLiteral("keep.txt")})};
    JSGridWindowNode second;
    second.id = "second";
    second.tabs = {tabOf(QStringLiteral("B"), {QStringLiteral("old.txt"), QStringLiteral("gone.txt")})};
    doc.boxes = {first, second};
    writeContent(doc);
    DVBoxWinManager manager(hub());
    ASSERT_EQ(manager.boxes().size(), 2u);
    auto *list = qobject_cast<DeskBoxList *>(manager.boxes()[1]->tabWidget()->widget(0));
    const QString desk = desktopFolderPath() + QLatin1Char('/');

    manager.OnFileDeleted(desk + "gone.txt");
    EXPECT_EQ(list->count(), 1);
    ASSERT_TRUE(QFile::rename(desk + "old.txt", desk + "new.txt"));
    EXPECT_TRUE(manager.OnFileRenamed(desk + "old.txt", desk + "new.txt"));
    EXPECT_EQ(list->recordOf(list->item(0))->path, desk + "new.txt");
    EXPECT_FALSE(manager.OnFileRenamed(desk + "nobody.txt", desk + "x.txt"));

    QHash<QString, int> keys;
    manager.collectKeys(keys);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys.contains(desk + "keep.txt"));
    EXPECT_TRUE(manager.isPointOnBox(manager.boxes()[0]->geometry().adjusted(10, 10, -10, -10)));
    EXPECT_FALSE(manager.isPointOnBox(QRect(3400, 1000, 10, 10)));
}

// A box asked for at a point near a screen's edge (the desktop menu's "新建盒子"
// near a corner, a tab dropped there) opens wholly on that screen.
TEST_F(BoxManagerTest, ANewBoxNearAScreensCornerLiesWhollyOnThatScreen)
{
    DVBoxWinManager manager(hub());
    const QRect primaryWork(0, 0, 1920, 1040);
    const QRect second(1920, 0, 1600, 900);
    const struct {
        const char *why;
        QPoint click;
        QRect screen;
    } rows[] = {
        {"near the primary screen's bottom-right corner", QPoint(1900, 1030), primaryWork},
        {"near the right screen's bottom-right corner", QPoint(3500, 880), second},
        {"near the primary screen's top-left corner", QPoint(5, 5), primaryWork},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        // The rectangle the desktop asks for: the point 280 px from its left, 16 px below its top.
        DVBoxWindow *box = manager.newBox(QRect(QPoint(row.click.x() - 280, row.click.y() - 16),
                                                QPoint(row.click.x() + 279, row.click.y() + 343)));
        EXPECT_TRUE(row.screen.contains(box->geometry())) << box->x() << "," << box->y() << " " << box->width();
        EXPECT_EQ(box->height(), 360);
    }
    DVBoxWindow *source = manager.boxes().back();
    source->addNewTab();
    ASSERT_TRUE(manager.splitTabToNewBox(source->id(), 1, QPoint(3510, 890)));
    EXPECT_TRUE(second.contains(manager.boxes().back()->geometry())) << "a tab dropped near the corner";
}

// A tab dragged along the bar, the tab clicked to show it, a view chosen and a
// tab renamed are in the content document a moment later, with the program
// still running (an end that never comes, a kill, loses nothing of them), and
// a fresh store reads them back from what was on disk then.
TEST_F(BoxManagerTest, TabOrderShownTabViewAndNameAreSavedSoonAfterTheChange)
{
    JSBoxesNode doc;
    JSGridWindowNode record;
    record.id = "tabs";
    record.tabs = {tabOf(QStringLiteral("A"), {}), tabOf(QStringLiteral("B"), {}), tabOf(QStringLiteral("C"), {})};
    doc.boxes = {record};
    writeContent(doc);
    auto manager = std::make_unique<DVBoxWinManager>(hub());
    ASSERT_EQ(manager->boxes().size(), 1u);
    DVBoxWindow *box = manager->boxes().front();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    DVBoxTabBar *bar = box->tabWidget()->boxTabBar();
    const auto onDisk = [](const std::function<bool(const JSGridWindowNode &)> &holds) {
        return dvtest::waitWithEvents([&] {
            JSBoxesNode saved;
            return readContent(saved) && saved.boxes.size() == 1 && holds(saved.boxes[0]);
        }, 60000);
    };
    const auto names = [](const JSGridWindowNode &b) {
        QStringList out;
        for (const JSTabNode &tab : b.tabs) {
            out << tab.name;
        }
        return out;
    };

    // A along the bar past B, with the mouse.
    const QPoint start = bar->tabRect(0).center();
    const QPoint to(bar->tabRect(1).right() - 2, start.y());
    sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i) {
        sendMouse(bar, QEvent::MouseMove, start + (to - start) * i / 10, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(bar, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return bar->tabText(0) == QStringLiteral("B"); }, 60000));
    EXPECT_TRUE(onDisk([&](const JSGridWindowNode &b) { return names(b) == QStringList({"B", "A", "C"}); }));

    // C shown by a click on it.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    ASSERT_EQ(box->tabWidget()->currentIndex(), 2);
    EXPECT_TRUE(onDisk([](const JSGridWindowNode &b) { return b.current == 2; }));

    // Large icons chosen in C's menu.
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(2));
    std::unique_ptr<QMenu> menu(list->buildBlankMenu());
    menu->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(onDisk([](const JSGridWindowNode &b) { return b.tabs.size() == 3 && b.tabs[2].viewType == 96; }));

    // B renamed in its editor (not the tab shown).
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<RenameDlg *>(w);
            if (dialog && dialog->isVisible()) {
                dialog->editor->setPlainText(QStringLiteral("B2"));
                dialog->done(QDialog::Accepted);
                answer.stop();
                return;
            }
        }
    });
    answer.start(10);
    box->tabWidget()->renameTab(0);
    EXPECT_TRUE(onDisk([&](const JSGridWindowNode &b) { return names(b) == QStringList({"B2", "A", "C"}); }));

    std::string before;
    ASSERT_TRUE(readWholeFile(boxPublicFilePath(), before));
    manager.reset(); // its end writes the same; what counts is what was there before it
    ASSERT_TRUE(atomicWriteFile(boxPublicFilePath(), before));
    DVBoxWinManager fresh(hub());
    ASSERT_EQ(fresh.boxes().size(), 1u);
    DVBoxTabWidget *tabs = fresh.boxes().front()->tabWidget();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("B2"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("A"));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(qobject_cast<DeskBoxList *>(tabs->widget(2))->viewType(), 96);
}
