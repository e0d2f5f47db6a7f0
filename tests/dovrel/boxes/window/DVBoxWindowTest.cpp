/*
 * Drives a DVBoxWindow with hand-made mouse, drag and posted events and with stored records, then
 * checks the geometry, cursors, tab texts and file operations that follow. Boxes come from the
 * fixture's makeBox, either from a rectangle, a JSGridWindowNode, both or neither, and live in the
 * hub widget's coordinates. Mouse input goes through the two helpers below, which send events
 * synchronously, so results can be read right after a drag. Position records and geometry events
 * are posted or settled later, so those tests run the event loop before they read a place.
 */
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/BoxDropOverlay.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/window/BoxWindowEvents.h"
#include "support/ChildProcess.h"
#include "support/QtTestPaths.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QThreadPool>
#include <QTranslator>
#include <QUrl>
#include <QPainter>
#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Sends one mouse event straight to the box, as if the pointer stood at `local` in box
// coordinates. Qt separates the button that caused an event from the buttons held during it: a
// move has no causing button, so `button` is NoButton there, while `buttons` still tells a drag
// from a hover. The event can live on the stack because sendEvent returns only after it was
// handled.
void boxWindowMouse(DVBoxWindow *box, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, box->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &event);
}

// A press at `from` and moves with the left button to each point (box
// coordinates of the press), then a release.
void boxWindowDrag(DVBoxWindow *box, const QPoint &from, const QVector<QPoint> &hubPoints)
{
    // The press is given in box coordinates, but the later points are in the parent's. hubPoints
    // needs at least one point, since the release happens at the last one.
    boxWindowMouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (const QPoint &p : hubPoints) {
        // Mapped anew for each move: a resize from the top or left edge shifts the box's own
        // origin, so a point mapped before the drag would land elsewhere.
        boxWindowMouse(box, QEvent::MouseMove, box->mapFromParent(p), Qt::LeftButton);
    }
    // The release passes no held buttons, because Qt reports the state after the event, when the
    // left button is already up.
    boxWindowMouse(box, QEvent::MouseButtonRelease, box->mapFromParent(hubPoints.last()), Qt::NoButton);
}

} // namespace

TEST_F(BoxWindowTest, DefaultGeometryAtFractionalScaleAndNarrowRectWidened)
{
    DVBoxWindow *box = makeBox();
    // 800 x 450 at scale 1.5, centred on the primary work area 1920 x 1040.
    EXPECT_EQ(box->geometry(), QRect(360, 520 - 337, 1200, 675));
    // The same scale explains both sizes: 800 x 1.5 = 1200 and 450 x 1.5 = 675. Half of 675 is cut
    // to 337, which puts the top at 520 - 337 = 183.
    EXPECT_DOUBLE_EQ(box->boxScale(), 1.5);
    EXPECT_EQ(box->titleBar()->height(), 45);
    EXPECT_EQ(box->tabWidget()->count(), 1);
    EXPECT_EQ(box->tabWidget()->tabText(0), DVBoxWindow::defaultTabName(1));
    EXPECT_FALSE(box->id().empty());
    // The id is stored and compared as plain text, so it must come without the braces that a
    // UUID's usual text form carries.
    EXPECT_EQ(box->id().find('{'), std::string::npos);
    delete box; // the next one stands alone

    // Only the width is corrected: 500 becomes the minimum of 640, while the corner and the height
    // of 400 stay as asked.
    DVBoxWindow *narrow = makeBox(nullptr, QRect(100, 120, 500, 400));
    EXPECT_EQ(narrow->geometry(), QRect(100, 120, 640, 400));
    EXPECT_EQ(narrow->minimumWidth(), 640);
}

// The first box on a first start shows its outline on any wallpaper: a dark
// border for light ones, a faint light edge inside it for dark ones.
TEST_F(BoxWindowTest, OutlineShowsOnDarkAndLightWallpapers)
{
    DVBoxWindow *box = makeBox(nullptr, QRect(100, 120, 700, 400));
    const QRect g = box->geometry();
    // Room for two shots side by side. Each is g.width() + 20 wide and the first starts at 20, so
    // the width is 20 + 2 x (g.width() + 20) = 2 x g.width() + 60.
    QImage sheet(g.width() * 2 + 60, g.height() + 40, QImage::Format_RGB32);
    QPainter sheetPainter(&sheet);
    int column = 0;
    for (const QColor &wallpaper : {QColor(Qt::black), QColor(Qt::white)}) {
        QPalette pal = hub()->palette();
        pal.setBrush(QPalette::Window, wallpaper);
        hub()->setPalette(pal);
        QCoreApplication::processEvents();
        // The hub is grabbed, not the box, so that the wallpaper around the box is in the picture.
        // The 10 px margin means that box pixel (x, y) lies at (x + 10, y + 10) in the shot.
        const QImage shot = hub()->grab(g.adjusted(-10, -10, 10, 10)).toImage();
        // x = 4 falls in the 10 px margin, so this is bare wallpaper; the next sample lies 40 px
        // inside the box, well past the outline.
        const QColor outside = shot.pixelColor(4, shot.height() / 2);
        const QColor inside = shot.pixelColor(10 + 40, 10 + g.height() / 2);
        // The column of the outline (border and the edge inside it).
        int strongest = 0;
        // Scans the border and three pixels more at half height, and keeps the largest lightness
        // step against either side. One clear line is enough, so a dark border may vanish on black
        // as long as the light edge beside it stands out.
        for (int x = 10; x < 10 + box->borderWidth() + 3; ++x) {
            const QColor edge = shot.pixelColor(x, 10 + g.height() / 2);
            strongest = std::max({strongest, std::abs(edge.lightness() - outside.lightness()),
                                  std::abs(edge.lightness() - inside.lightness())});
        }
        EXPECT_GE(strongest, 24) << wallpaper.name().toStdString() << " outside " << outside.lightness()
                                 << " inside " << inside.lightness();
        sheetPainter.drawImage(20 + column * (g.width() + 20), 20, shot);
        ++column;
    }
    // The painter must let go of the image before it is saved.
    sheetPainter.end();
    EXPECT_TRUE(sheet.save(dvtest::qShotsDir() + QStringLiteral("/box-outline-dark-and-light-wallpaper.png")));
}

TEST_F(BoxWindowTest, LoadClampsCurrentClearsTabDataAndDumpsBack)
{
    // With three tabs the valid indexes are 0 to 2: 7 is pulled down to 2, -4 up to 0, and 1 is
    // kept.
    const struct {
        int current;
        int expected;
    } cases[] = {{7, 2}, {-4, 0}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        JSGridWindowNode record;
        record.id = "box-" + std::to_string(c.current);
        record.current = c.current;
        record.tabs = {tabOf(QStringLiteral("Docs"), {QStringLiteral("a%1.txt").arg(c.current)}, 7),
                       tabOf(QStringLiteral("Empty"), {}), tabOf(QStringLiteral("Pics"), {}, 16)};
        // Points at a file that was not created, so loading has something to drop from the second
        // tab.
        record.tabs[1].items.push_back(JSItemNode{QStringLiteral("gone"), desktopFolderPath() + "/gone.txt", {}, {}});
        DVBoxWindow *box = makeBox(&record);
        EXPECT_EQ(box->id(), record.id);
        ASSERT_EQ(box->tabWidget()->count(), 3);
        EXPECT_EQ(box->tabWidget()->currentIndex(), c.expected);
        // Loading clears the two lowest bits of the tab data: 7 (binary 111) becomes 4 (binary
        // 100), while 16 has neither bit and passes unchanged.
        EXPECT_EQ(box->tabWidget()->tabBar()->tabData(0).toInt(), 4);
        EXPECT_EQ(box->tabWidget()->tabBar()->tabData(2).toInt(), 16);
        EXPECT_EQ(box->tabWidget()->boxTabBar()->boxId(), QString::fromStdString(record.id));

        // Dumping must give back what the box holds now, not what the record said: the cleaned
        // value 4 and the items that still exist.
        JSGridWindowNode out;
        box->dump(out);
        // The count is asserted because the lines after it index into the list.
        ASSERT_EQ(out.tabs.size(), 3u);
        EXPECT_EQ(out.tabs[0].name, QStringLiteral("Docs"));
        EXPECT_EQ(out.tabs[0].tabData, 4);
        ASSERT_EQ(out.tabs[0].items.size(), 1u);
        EXPECT_TRUE(out.tabs[1].items.empty()); // the missing file was dropped
        delete box;
    }
}

// A position record of these screens is what a box wants when nothing kept
// a place for it: at a monitor of another scale than the record's it shows
// at the size that scale gives it; a record of an earlier run that kept a
// folded box at its title's height unfolds to the height kept with its
// content; a box that wants a place kept for it leaves the record alone.
TEST_F(BoxWindowTest, APositionRecordIsWhatABoxWithoutAKeptPlaceWants)
{
    const struct {
        const char *why;
        QRect geo;
        double scale;
        bool folder;
        QRect shown;
    } cases[] = {
        {"a record made at 1.0, on the 1.25 monitor", QRect(2000, 100, 800, 400), 1.0, false,
         QRect(2000, 100, 1000, 500)},
        {"a record made at 1.25, on the 1.25 monitor", QRect(2000, 100, 800, 400), 1.25, false,
         QRect(2000, 100, 800, 400)},
        {"an old record of a folded box (its title's height)", QRect(2100, 200, 800, 47), 1.25, true,
         QRect(2100, 200, 800, 520)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        JSGridWindowNode record;
        // The pointer difference is the case's index, which gives each box an id of its own.
        // Places are kept by id, so a shared one would let the first case decide the later ones.
        record.id = "record-" + std::to_string(&c - cases);
        // Matters for the folded case only, where the record's height of 47 is replaced by these
        // 520.
        record.expandedHeight = 520;
        DVBoxWindow *box = makeBox(&record);
        JSBoxPosNode pos;
        pos.id = record.id;
        pos.geometry = c.geo;
        pos.scale = c.scale;
        pos.folder = c.folder;
        box->applyPosition(pos, false);
        // The place is settled in two steps: pending events are delivered first, then the windows
        // are fitted to the places they want.
        QCoreApplication::processEvents();
        platform::refitWindows();
        // The size is multiplied by the monitor's scale over the record's: 800 x 400 times 1.25 /
        // 1.0 gives 1000 x 500, and 1.25 / 1.25 changes nothing. The corner is not scaled.
        EXPECT_EQ(box->geometry(), c.shown);
        EXPECT_DOUBLE_EQ(box->boxScale(), 1.25);

        // It wants that place now (kept by its id): a later record does not move it.
        pos.geometry = QRect(2200, 300, 700, 400);
        box->applyPosition(pos, false);
        QCoreApplication::processEvents();
        platform::refitWindows();
        EXPECT_EQ(box->geometry(), c.shown);
        delete box;
    }
}

TEST_F(BoxWindowTest, DefaultPlacementMovesOnlyABoxMostlyOffThePrimaryScreen)
{
    // The limit is 60 % of the width on the 1920 px wide primary screen. From x = 1600 only 320 of
    // 700 px are on it, about 46 %, so this box is moved; from x = 1500 it is 420 of 700, exactly
    // 60 %, which still counts as enough.
    DVBoxWindow *off = makeBox(nullptr, QRect(1600, 100, 700, 500)); // 320 of 700 px on it
    DVBoxWindow *edge = makeBox(nullptr, QRect(1500, 100, 700, 500)); // 420 px: exactly 60 %
    DVBoxWindow *on = makeBox(nullptr, QRect(100, 100, 700, 500));
    for (DVBoxWindow *box : {off, edge, on}) {
        // Each box gets its own heap event, because postEvent takes ownership and deletes it after
        // delivery.
        QCoreApplication::postEvent(box, new GridGeoChangeEvent(true, QRect()));
    }
    QCoreApplication::processEvents();
    // The moved box keeps its size and is centred on the work area: half of 700 x 500 taken from
    // the centre (960, 520) gives the corner (610, 270). The wanted place is read here instead of
    // the widget's geometry.
    EXPECT_EQ(platform::wantedPlace(off).rect, QRect(960 - 350, 520 - 250, 700, 500));
    EXPECT_EQ(platform::wantedPlace(edge).rect, QRect(1500, 100, 700, 500));
    EXPECT_EQ(platform::wantedPlace(on).rect, QRect(100, 100, 700, 500));

    // A rectangle 50 px wide or less is ignored.
    QCoreApplication::postEvent(on, new GridGeoChangeEvent(false, QRect(10, 10, 50, 400)));
    QCoreApplication::processEvents();
    EXPECT_EQ(platform::wantedPlace(on).rect, QRect(100, 100, 700, 500));
}

TEST_F(BoxWindowTest, ResizeStopsAtTheMinimumSize)
{
    DVBoxWindow *box = makeBox(nullptr, QRect(100, 100, 700, 500));
    // Right edge: a width of 639 px is refused, 651 px taken.
    boxWindowDrag(box, QPoint(box->width() - 2, 200), {QPoint(100 + 638, 300)});
    // The pointer's own pixel is counted in: x = 738 with the left edge at 100 gives 738 - 100 + 1
    // = 639, one short of 640, so the box keeps its old width. In the next drag x = 750 gives 651.
    EXPECT_EQ(box->geometry(), QRect(100, 100, 700, 500));
    boxWindowDrag(box, QPoint(box->width() - 2, 200), {QPoint(100 + 650, 300)});
    EXPECT_EQ(box->geometry(), QRect(100, 100, 651, 500));
    // Top edge: follows the pointer down to a height of 361 px, then stops.
    boxWindowDrag(box, QPoint(300, 2), {QPoint(300, 239), QPoint(300, 260)});
    // The bottom edge stays at y = 100 + 500 = 600 throughout. The move to y = 239 leaves 361 px,
    // while y = 260 would leave 340 and is refused, so the box stays where the last good move put
    // it.
    EXPECT_EQ(box->geometry(), QRect(100, 239, 651, 361));
}

TEST_F(BoxWindowTest, NoResizeCursorsWhenLockedOrFolded)
{
    DVBoxWindow *box = makeBox(nullptr, QRect(100, 100, 700, 500));
    const QPoint rightEdge(box->width() - 3, 250);
    QEvent enter(QEvent::Enter); // the box tracks the pointer while it is inside
    QCoreApplication::sendEvent(box, &enter);
    // A move with no button held is a hover, which changes the cursor but starts no resize.
    boxWindowMouse(box, QEvent::MouseMove, rightEdge, Qt::NoButton);
    EXPECT_EQ(box->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(box->edgeAt(QPoint(2, 2)), kEdgeTopLeft);
    EXPECT_EQ(box->edgeAt(QPoint(box->width() - 1, box->height() - 1)), kEdgeBottomRight);

    box->toggleLock();
    EXPECT_TRUE(box->tabWidget()->boxTabBar()->isLocked());
    // The lock works at two levels: edgeAt reports no edge, so the cursor goes back to the arrow,
    // and a drag from the same spot leaves the width at 700.
    EXPECT_EQ(box->edgeAt(rightEdge), kNoEdge);
    boxWindowMouse(box, QEvent::MouseMove, rightEdge, Qt::NoButton);
    EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);
    boxWindowDrag(box, rightEdge, {QPoint(1000, 300)});
    EXPECT_EQ(box->width(), 700);

    // Unlocked first, so that folding alone must account for the missing edge. The point at y = 10
    // lies within the height of a folded box.
    box->toggleLock();
    box->toggleFold();
    EXPECT_EQ(box->edgeAt(QPoint(box->width() - 3, 10)), kNoEdge);
}

TEST_F(BoxWindowTest, FoldAndUnfoldRestoreTheHeight)
{
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("文档"), {QStringLiteral("报告.txt"), QStringLiteral("notes.md"),
                                                  QStringLiteral("plan.txt")}),
                   tabOf(QStringLiteral("图片"), {QStringLiteral("photo.png")})};
    DVBoxWindow *box = makeBox(&record, QRect(200, 150, 700, 600));
    EXPECT_FALSE(box->tabWidget()->isHidden());
    QCoreApplication::processEvents();
    saveBoxShot(box, QStringLiteral("box-window-open"));

    box->toggleFold();
    EXPECT_TRUE(box->isFolded());
    EXPECT_TRUE(box->tabWidget()->isHidden());
    // A folded box is just its title bar and the top and bottom borders; the tab widget is hidden,
    // not destroyed, so unfolding can show it again.
    EXPECT_EQ(box->height(), box->titleBar()->height() + 2 * box->borderWidth());
    QCoreApplication::processEvents();
    saveBoxShot(box, QStringLiteral("box-window-folded"));

    box->toggleFold();
    EXPECT_FALSE(box->isFolded());
    EXPECT_EQ(box->height(), 600);
    EXPECT_EQ(box->expandedHeight(), 600);

    // A box loaded folded keeps its expanded height for later.
    JSGridWindowNode folded;
    folded.folder = true;
    folded.expandedHeight = 520;
    // The rectangle's height of 600 and the record's expanded height of 520 differ on purpose:
    // unfolding must use the stored one.
    DVBoxWindow *second = makeBox(&folded, QRect(900, 150, 700, 600));
    EXPECT_EQ(second->height(), second->titleBar()->height() + 2 * second->borderWidth());
    second->toggleFold();
    EXPECT_EQ(second->height(), 520);
}

TEST_F(BoxWindowTest, EnglishRetranslatesOnlyDefaultTabNames)
{
    // Three names that test the match: a default name with its number, a name of the user's own,
    // and one that starts like a default name but ends in an extra letter. Only the first may be
    // translated.
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("新建格子 3"), {}), tabOf(QStringLiteral("我的文件"), {}),
                   tabOf(QStringLiteral("新建格子3x"), {})};
    DVBoxWindow *box = makeBox(&record);
    QTranslator english;
    // Asserted before the translator is installed, so a missing translation file ends the test
    // without leaving the language changed.
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents();
    box->retranslate();
    // The texts are copied while the translator is still installed, since removing it changes the
    // language again and could alter what the box shows.
    const QStringList names{box->tabWidget()->tabText(0), box->tabWidget()->tabText(1),
                            box->tabWidget()->tabText(2)};
    const QString title = box->titleBar()->titleLabel()->text();
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(names, (QStringList{QStringLiteral("New grid 3"), QStringLiteral("我的文件"),
                                  QStringLiteral("新建格子3x")}));
    // The title is built from the current tab's name and its item count, so it must follow the new
    // tab name too.
    EXPECT_EQ(title, QStringLiteral("New grid 3 · 0 items"));
}

// A box stored while the program spoke Chinese and loaded in English (a
// later start): its default-named tabs show the English name at once, and
// store it, while a name the user gave stays.
TEST_F(BoxWindowTest, DefaultTabNamesStoredInAnotherLanguageShowInTheCurrentOneOnLoad)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents(); // the language changed before the box is made
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("新建格子 2"), {}), tabOf(QStringLiteral("我的文件"), {})};
    DVBoxWindow *box = makeBox(&record);
    const QStringList names{box->tabWidget()->tabText(0), box->tabWidget()->tabText(1)};
    const QString title = box->titleBar()->titleLabel()->text();
    JSGridWindowNode stored;
    // Dumped while English is still active, so the record shows which name would be stored.
    box->dump(stored);
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(names, (QStringList{QStringLiteral("New grid 2"), QStringLiteral("我的文件")}));
    EXPECT_EQ(title, QStringLiteral("New grid 2 · 0 items"));
    ASSERT_EQ(stored.tabs.size(), 2u);
    EXPECT_EQ(stored.tabs[0].name, QStringLiteral("New grid 2"));
}

// One drop on a half of the list: the choice the overlay must report (0 on the left for a link, 1
// on the right for a move) and the action the drag must then propose.
struct BoxDropCase {
    bool rightHalf;
    int expectedChoice;
    Qt::DropAction proposed;
};

TEST_F(BoxWindowTest, OutsideDropStartsLinkOrMoveWithTheListAsReceiver)
{
    const BoxDropCase cases[] = {{false, 0, Qt::LinkAction}, {true, 1, Qt::MoveAction}};
    for (const BoxDropCase &c : cases) {
        SCOPED_TRACE(c.rightHalf);
        DVBoxWindow *box = makeBox(nullptr, QRect(100, 100, 800, 500));
        auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->currentWidget());
        ASSERT_NE(list, nullptr);
        // The file lies outside the desktop folder, so linking and moving leave different traces,
        // and each case has a name of its own.
        const QString source = writeTextFile(env().path(c.rightHalf ? "outside/moved.txt" : "outside/linked.txt"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(source)});
        // The overlay is placed in box coordinates, so the list's rectangle is mapped into them
        // before the two are compared.
        const QRect page(list->mapTo(box, QPoint(0, 0)), list->size());
        const QPoint at(c.rightHalf ? page.right() - 40 : page.left() + 40, page.center().y());
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // The overlay must exist once an outside drag has been accepted; it is asserted because
        // the next lines dereference it.
        ASSERT_NE(box->dropOverlay(), nullptr);
        EXPECT_TRUE(box->dropOverlay()->isVisible());
        EXPECT_EQ(box->dropOverlay()->geometry(), page);
        EXPECT_EQ(box->dropChoice(), c.expectedChoice);
        EXPECT_EQ(enter.dropAction(), c.proposed);
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_FALSE(box->dropOverlay()->isVisible());
        // The file operation runs on the global thread pool, so neither the receivers nor the disk
        // can be checked before it is done. The wait ends after 60 seconds at the latest.
        QThreadPool::globalInstance()->waitForDone(60000);
        QMutexLocker lock(&recording().mutex);
        ASSERT_EQ(recording().receivers.size(), 1);
        // The cast matters: with several base classes the interface part can have another address
        // than the list object, and the recorded pointer is of the interface type.
        EXPECT_EQ(recording().receivers[0], static_cast<IFileChangeEvent *>(list));
        // Emptied for the next case, which again expects exactly one receiver.
        recording().receivers.clear();
        if (c.rightHalf) {
            EXPECT_FALSE(QFileInfo::exists(source));
            EXPECT_TRUE(QFileInfo::exists(desktopFolderPath() + QStringLiteral("/moved.txt")));
        } else {
            EXPECT_TRUE(QFileInfo::exists(source));
            // The link's exact name is left open: one entry containing "linked" must appear, and
            // the source must still be there.
            EXPECT_EQ(QDir(desktopFolderPath()).entryList(QDir::Files).filter(QStringLiteral("linked")).size(), 1);
        }
    }
}

TEST_F(BoxWindowTest, InternalDragsPassThrough)
{
    DVBoxWindow *box = makeBox(nullptr, QRect(100, 100, 800, 500));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(desktopFile(QStringLiteral("x.txt")))});
    // This property marks the drag as started inside the program. The URL alone looks like an
    // outside file drag, so without the mark the box would accept it and show its overlay.
    data.setProperty("drag-from", 100);
    QDragEnterEvent enter(QPoint(200, 300), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // A drag that is passed through must not even create the overlay.
    EXPECT_EQ(box->dropOverlay(), nullptr);
}
