/*
 * Drives a box's tab bar and the tab widget around it with synthetic mouse, drag and drop events.
 * One path starts at a press: moving inside the bar reorders tabs, leaving it starts a tab drag,
 * whose payload a drop on another bar parses and turns into a signal. The other paths cover
 * layout, labels, context menus and the rename editor. Tests of the bar alone use BarFixture,
 * whose recording bar notes drag starts; tests that need lists or a box size build a whole tab
 * widget. The locked flag and the system bit in a tab's data, 4, gate many of these actions.
 */
#include "BoxListFixture.h"

#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVTabBarStyle.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QStyleOptionTab>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A tab bar that records drag starts instead of running a drag.
class RecordingTabBar : public DVBoxTabBar {
public:
    using DVBoxTabBar::DVBoxTabBar;
    // Running a drag would enter an event loop of its own and take the mouse release, so the index
    // is noted and control returns to the test at once.
    void startTabDrag(int index) override { drags << index; }
    using DVBoxTabBar::dragEnterEvent;
    using DVBoxTabBar::dropEvent;
    QList<int> drags;
};

// Gives each test a temporary environment and a way to build a full tab widget. The widget gets no
// geometry here: tests that depend on layout set it themselves before showing the box.
class DVBoxTabBarTest : public dvtest::TempEnvTest {
protected:
    // A box with `tabs` tabs, each a box list.
    DVBoxTabWidget *makeTabs(QWidget *box, int tabs, double scale = 1.0)
    {
        auto *widget = new DVBoxTabWidget(box, scale);
        for (int i = 0; i < tabs; ++i) {
            // The names count from 0, so tab 1 is 格子1, which the label tests rely on.
            widget->addTab(new DeskBoxList(widget, 0, 48), QStringLiteral("格子%1").arg(i));
        }
        return widget;
    }
};

// The caller owns the returned data, hence the unique_ptr. A null result is how the bar refuses a
// drag: without a box id, for an index outside the tabs, or for a system tab.
TEST_F(DVBoxTabBarTest, PayloadBytesAndRefusals)
{
    QWidget box;
    box.resize(500, 320);
    DVBoxTabWidget *tabs = makeTabs(&box, 3);
    DVBoxTabBar *bar = tabs->boxTabBar();
    EXPECT_EQ(bar->buildTabDragData(1), nullptr); // no box id yet
    bar->setBoxId(QStringLiteral("b1"));
    std::unique_ptr<QMimeData> data(bar->buildTabDragData(1));
    ASSERT_TRUE(data);
    // Comparing raw bytes works because the keys come in alphabetical order without spaces. The
    // size is that of the box, 500 x 320, although the tab widget itself was given no geometry.
    EXPECT_EQ(data->data(QLatin1String(kBoxTabMime)), QByteArray(R"({"box":"b1","h":320,"index":1,"w":500})"));
    // The origin mark travels as a property of the mime object, beside the JSON and not in it. The
    // drop test below sets the same value by hand.
    EXPECT_EQ(data->property("drag-from").toInt(), 300);
    EXPECT_EQ(bar->buildTabDragData(3), nullptr);
    EXPECT_EQ(bar->buildTabDragData(-1), nullptr);
    bar->setTabData(2, 4);
    EXPECT_EQ(bar->buildTabDragData(2), nullptr); // system tab

    // A tab widget without a parent has no box to measure, so `w` and `h` are left out. The
    // parsing test accepts that shorter form.
    DVBoxTabWidget loose(nullptr, 1.0);
    loose.addTab(new QWidget, QStringLiteral("x"));
    loose.boxTabBar()->setBoxId(QStringLiteral("b2"));
    std::unique_ptr<QMimeData> plain(loose.boxTabBar()->buildTabDragData(0));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->data(QLatin1String(kBoxTabMime)), QByteArray(R"({"box":"b2","index":0})"));
}

// A payload needs a non-empty box id and an index that is a JSON number of at least 0; the size is
// optional. An index given as the string "1" is refused rather than converted.
TEST_F(DVBoxTabBarTest, PayloadParsing)
{
    struct Case {
        const char *bytes;
        bool ok;
    };
    const Case cases[] = {
        {R"({"box":"b1","h":320,"index":1,"w":500})", true},
        {R"({"box":"b1","index":0})", true},
        {R"({"box":"","index":0})", false},
        {R"({"index":0})", false},
        {R"({"box":"b1"})", false},
        {R"({"box":"b1","index":"1"})", false},
        {R"({"box":"b1","index":-1})", false},
        {R"(["b1",1])", false},
        {"not json", false},
    };
    for (const Case &c : cases) {
        QString box;
        int index = -2;
        // The return value alone is checked here; nothing is asserted about `box` and `index`,
        // neither after a success nor after a refusal.
        EXPECT_EQ(DVBoxTabBar::parseTabPayload(QByteArray(c.bytes), box, index), c.ok) << c.bytes;
    }
}

TEST_F(DVBoxTabBarTest, TabSizePerScaleAndTheBarLeavesRoomForTheAddButton)
{
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        QWidget box;
        box.resize(700, 300);
        DVBoxTabWidget *tabs = makeTabs(&box, 2, scale);
        tabs->setGeometry(0, 0, 700, 300);
        box.show();
        // The height follows the scale and is cut to whole pixels, 30 * 1.25 = 37.5 becoming 37,
        // while the width stays 200 at each scale.
        EXPECT_EQ(tabs->boxTabBar()->tabRect(0).size(), QSize(200, static_cast<int>(30 * scale))) << scale;
    }
    QWidget box;
    box.resize(520, 300);
    DVBoxTabWidget *tabs = makeTabs(&box, 5);
    tabs->setGeometry(0, 0, 520, 300);
    box.show();
    QApplication::processEvents();
    const QRect add = tabs->addButton()->geometry();
    EXPECT_EQ(add.size(), QSize(30, 30));
    EXPECT_LE(add.right(), 520 - 4);
    EXPECT_GE(add.left(), tabs->boxTabBar()->geometry().right() + 1);
    // Five tabs of 200 px would need 1000 px, so the bar has to stop early: 38 px stay free for
    // the 30 px button with 4 px on either side.
    EXPECT_LE(tabs->boxTabBar()->width(), 520 - 38);
    saveShot(&box, QStringLiteral("box-tab-bar-many"));

    // Two tabs: the button sits 4 px right of the last one.
    QWidget small;
    small.resize(700, 300);
    DVBoxTabWidget *two = makeTabs(&small, 2);
    two->setGeometry(0, 0, 700, 300);
    small.show();
    QApplication::processEvents();
    // QRect::right() is the last pixel inside, so right() + 1 is the first free one and right() +
    // 5 leaves the gap of 4 px.
    EXPECT_EQ(two->addButton()->x(), two->boxTabBar()->geometry().right() + 5);
}

TEST_F(DVBoxTabBarTest, ManyTabsNarrowUntilTheyAllFitTheBar)
{
    for (const double scale : {1.0, 1.5}) {
        QWidget box;
        box.resize(520, 300);
        DVBoxTabWidget *tabs = makeTabs(&box, 5, scale);
        tabs->setGeometry(0, 0, 520, 300);
        box.show();
        QApplication::processEvents();
        const DVBoxTabBar *bar = tabs->boxTabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect rect = bar->tabRect(i);
            // Whole tabs only: none reaches past the bar, none is squeezed below a readable width.
            EXPECT_LE(rect.right(), bar->width() - 1) << scale << " tab " << i;
            // The lower bound grows with the scale, 48 px at 1.0 and 72 px at 1.5. The upper bound
            // below is the fixed tab width of 200 at both scales.
            EXPECT_GE(rect.width(), static_cast<int>(48 * scale)) << scale << " tab " << i;
            EXPECT_LE(rect.width(), 200);
        }
        saveShot(&box, scale > 1 ? QStringLiteral("box-tab-bar-many-fit-150") : QStringLiteral("box-tab-bar-many-fit"));
    }
}

TEST_F(DVBoxTabBarTest, DropIndexEitherSideOfTheCentre)
{
    QWidget box;
    box.resize(700, 300);
    DVBoxTabWidget *tabs = makeTabs(&box, 2);
    tabs->setGeometry(0, 0, 700, 300);
    box.show();
    DVBoxTabBar *bar = tabs->boxTabBar();
    const QRect first = bar->tabRect(0);
    // For a 200 px tab at x = 0, right() is 199 and the centre 99. A point on the centre still
    // counts as the left half, so 99 inserts before the tab and 100 after it.
    const int centre = (first.left() + first.right()) / 2;
    EXPECT_EQ(bar->dropIndexAt(QPoint(centre - 10, 5)), 0);
    EXPECT_EQ(bar->dropIndexAt(QPoint(centre, 5)), 0);
    EXPECT_EQ(bar->dropIndexAt(QPoint(centre + 1, 5)), 1);
    const QRect last = bar->tabRect(1);
    // The result is an insertion slot and not a tab index: with two tabs it runs from 0 to 2,
    // where 2 appends.
    EXPECT_EQ(bar->dropIndexAt(QPoint(last.right() - 2, 5)), 2);
    EXPECT_EQ(bar->dropIndexAt(QPoint(last.right() + 40, 5)), 2); // empty space
}

// A recording bar with three tabs on a plain host, without a tab widget. The host is 100 px high
// and the bar 40, so a point at y = 90 is outside the bar but still in the window. The host owns
// the bar, so `bar` is valid as long as the fixture lives.
struct BarFixture {
    explicit BarFixture(bool locked)
    {
        host.resize(700, 100);
        bar = new RecordingTabBar(&host, 1.0);
        bar->addTab(QStringLiteral("一"));
        bar->addTab(QStringLiteral("二"));
        bar->addTab(QStringLiteral("三"));
        bar->setBoxId(QStringLiteral("box"));
        bar->setLocked(locked);
        bar->setGeometry(0, 0, 650, 40);
        host.show();
    }
    // Press on tab 0 and move to `to` in steps.
    void pressAndMove(const QPoint &to)
    {
        // Taken once before the press, because the tab may change places while it is being moved.
        const QPoint start = bar->tabRect(0).center();
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i) {
            // Moving in steps resembles a real pointer and lets the bar see the drag begin; the
            // last step, i = 10, lands exactly on `to`. In a move event `button` is none and the
            // held button shows in `buttons`.
            sendMouse(bar, QEvent::MouseMove, start + (to - start) * i / 10, Qt::NoButton, Qt::LeftButton);
        }
    }
    void release(const QPoint &at) { sendMouse(bar, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // The names in their present order, which is how a reorder becomes visible.
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < bar->count(); ++i) {
            out << bar->tabText(i);
        }
        return out;
    }
    QWidget host;
    RecordingTabBar *bar = nullptr;
};

TEST_F(DVBoxTabBarTest, ReorderInsideAndDragOutOnlyWhenUnlocked)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        BarFixture f(locked);
        // 60 px past the centre of the second tab, so that the first tab is carried far enough to
        // change places with it.
        const QPoint inside = f.bar->tabRect(1).center() + QPoint(60, 0);
        f.pressAndMove(inside);
        f.release(inside);
        QApplication::processEvents();
        // The order is polled while events run. For the locked bar the unchanged order meets the
        // condition at once, so that case does not wait.
        EXPECT_TRUE(dvtest::waitWithEvents([&] { return f.texts() == (locked ? QStringList{"一", "二", "三"}
                                                                : QStringList{"二", "一", "三"}); }, 60000))
            << f.texts().join(',').toStdString();
        EXPECT_TRUE(f.bar->drags.isEmpty()); // inside the bar: no tab drag

        // A fresh fixture, so that nothing of the first gesture reaches the second one.
        BarFixture out(locked);
        out.pressAndMove(QPoint(out.bar->tabRect(0).center().x(), 90)); // below the bar
        // Several of the ten steps lie below the bar, yet the list must hold a single 0: one
        // gesture starts one drag.
        EXPECT_EQ(out.bar->drags, locked ? QList<int>() : QList<int>{0});
        // The recorder ran no drag that could take the release, so the gesture is ended by hand.
        out.release(QPoint(10, 90));
    }
}

// A tab that followed the pointer along the bar before it left the bar as a
// tab drag goes back into its slot when the drag ends without a drop (Escape,
// or, here, a drag the platform ends at once): the drag took the release.
TEST_F(DVBoxTabBarTest, ACancelledTabDragLeavesEveryTabInItsSlot)
{
    QWidget box;
    paintAsBoxPanel(&box);
    box.resize(640, 120);
    DVBoxTabWidget *tabs = makeTabs(&box, 3);
    tabs->setGeometry(0, 0, 640, 120);
    DVBoxTabBar *bar = tabs->boxTabBar();
    bar->setBoxId(QStringLiteral("b1"));
    box.show();
    // The reference picture must show the finished window, as the end of the test compares the
    // whole bar with it pixel for pixel.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(50);
    const QImage before = bar->grab().toImage();
    const QStringList names{bar->tabText(0), bar->tabText(1), bar->tabText(2)};

    const QPoint start = bar->tabRect(0).center();
    sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Five steps of 4 px: 20 px in all, enough for the tab to follow but too little to pass its
    // neighbour, so the order of the names stays the same.
    for (int dx = 4; dx <= 20; dx += 4) { // along the bar: the tab follows
        sendMouse(bar, QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    }
    const QImage moving = bar->grab().toImage();
    EXPECT_NE(moving, before) << "the tab followed the pointer";
    // Out of the bar: the tab drag starts and ends without a drop.
    sendMouse(bar, QEvent::MouseMove, QPoint(start.x() + 20, bar->height() + 40), Qt::NoButton, Qt::LeftButton);
    // Checked straight after the event, before any waiting: the bar must have given up its
    // dragging state by the time the move returns.
    EXPECT_FALSE(bar->isDragging());
    QImage after;
    // The tab may slide back over some time, so the bar is grabbed again until it equals the first
    // picture. The last grab is saved even when the wait runs out, to show where the tab stayed.
    const bool settled = dvtest::waitWithEvents(
        [&] {
            after = bar->grab().toImage();
            return after == before;
        },
        60000);
    after.save(dvtest::qShotsDir() + QStringLiteral("/box-tab-drag-cancelled.png"));
    EXPECT_TRUE(settled) << "the tab is back in its slot";
    EXPECT_EQ((QStringList{bar->tabText(0), bar->tabText(1), bar->tabText(2)}), names);
}

// The tab Qt moves along with the pointer is drawn at the origin of a
// picture of its own: it still shows its own name and count, not those of
// the tab its picture lies over.
TEST_F(DVBoxTabBarTest, AMovingTabShowsItsOwnName)
{
    QWidget box;
    box.resize(640, 120);
    DVBoxTabWidget *tabs = makeTabs(&box, 3);
    tabs->setGeometry(0, 0, 640, 120);
    DVBoxTabBar *bar = tabs->boxTabBar();
    box.show();
    for (int index = 0; index < 3; ++index) {
        // The option is filled by hand as a style would receive it. initFrom() sets the general
        // widget state, while the text and rectangle of the tab have to be added.
        QStyleOptionTab placed;
        placed.initFrom(bar);
        placed.text = bar->tabText(index);
        placed.rect = bar->tabRect(index);
        EXPECT_EQ(DVTabBarStyle::tabIndexFor(bar, placed), index);
        QStyleOptionTab moving = placed;
        // Tabs 1 and 2 now lie where tab 0 is, so the position would point to the wrong tab and
        // the text has to decide.
        moving.rect.moveTopLeft(QPoint(0, 0)); // where Qt draws the moving tab's picture
        EXPECT_EQ(DVTabBarStyle::tabIndexFor(bar, moving), index);
        EXPECT_EQ(DVTabBarStyle::tabLabel(bar, DVTabBarStyle::tabIndexFor(bar, moving), moving.rect),
                  QStringLiteral("格子%1 (0)").arg(index));
    }
}

TEST_F(DVBoxTabBarTest, DoubleClickRenamesExceptSystemTabsAndLockedBoxes)
{
    BarFixture f(false);
    QSignalSpy renames(f.bar, &DVBoxTabBar::renameTabRequested);
    f.bar->setTabData(2, 4);
    sendMouse(f.bar, QEvent::MouseButtonDblClick, f.bar->tabRect(1).center(), Qt::LeftButton, Qt::LeftButton);
    sendMouse(f.bar, QEvent::MouseButtonDblClick, f.bar->tabRect(2).center(), Qt::LeftButton, Qt::LeftButton);
    // Two double clicks but one signal: tab 2 carries the system bit and is passed over. The
    // signal's argument is the index of the tab.
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0][0].toInt(), 1);
    f.bar->setLocked(true);
    sendMouse(f.bar, QEvent::MouseButtonDblClick, f.bar->tabRect(1).center(), Qt::LeftButton, Qt::LeftButton);
    // The count stays at 1, so the click on the locked bar added nothing.
    EXPECT_EQ(renames.size(), 1);
}

TEST_F(DVBoxTabBarTest, ContextMenus)
{
    BarFixture f(false);
    f.bar->setTabData(2, 4);
    // The menu is built but not opened, as opening it would block the test. The caller owns it,
    // and a null result means there is no menu for that place.
    std::unique_ptr<QMenu> menu(f.bar->buildContextMenu(0));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("解散此格子"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("重命名格子"));
    QSignalSpy closes(f.bar, &DVBoxTabBar::closeTabRequested);
    // trigger() stands in for a click and emits at once, so the spy can be read on the next line.
    menu->actions()[0]->trigger();
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes[0][0].toInt(), 0);
    EXPECT_EQ(f.bar->buildContextMenu(2), nullptr); // system tab
    EXPECT_EQ(f.bar->buildContextMenu(-1), nullptr);
    f.bar->setLocked(true);
    // A locked box still gets a menu, but its one entry is a disabled notice in place of the two
    // actions.
    std::unique_ptr<QMenu> lockedMenu(f.bar->buildContextMenu(0));
    ASSERT_EQ(lockedMenu->actions().size(), 1);
    EXPECT_EQ(lockedMenu->actions()[0]->text(), QStringLiteral("盒子已锁定"));
    EXPECT_FALSE(lockedMenu->actions()[0]->isEnabled());
}

// Calls the drop handler directly, without a drag before it, and returns whether the bar took the
// drop. The data stays with the caller, so one object can be dropped more than once.
bool dropOn(RecordingTabBar *bar, QMimeData *data, const QPoint &pos)
{
    QDropEvent drop(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that a true result can come from the handler alone.
    drop.setAccepted(false);
    bar->dropEvent(&drop);
    return drop.isAccepted();
}

TEST_F(DVBoxTabBarTest, TabDropsEmitTheTargetAndLockedBoxesRefuse)
{
    BarFixture f(false);
    QSignalSpy drops(f.bar, &DVBoxTabBar::tabDropped);
    QMimeData data;
    data.setData(QLatin1String(kBoxTabMime), R"({"box":"other","h":300,"index":2,"w":400})");
    data.setProperty("drag-from", 300);
    const QRect second = f.bar->tabRect(1);
    EXPECT_TRUE(dropOn(f.bar, &data, QPoint(second.right() - 3, 5)));
    ASSERT_EQ(drops.size(), 1);
    // The arguments are source box, source index, target box and target slot. The two 2s are
    // unrelated: one is read from the payload, the other comes from dropping on the right half of
    // tab 1.
    EXPECT_EQ(drops[0][0].toString(), QStringLiteral("other"));
    EXPECT_EQ(drops[0][1].toInt(), 2);
    EXPECT_EQ(drops[0][2].toString(), QStringLiteral("box"));
    EXPECT_EQ(drops[0][3].toInt(), 2);

    QMimeData bad;
    bad.setData(QLatin1String(kBoxTabMime), R"({"index":2})");
    EXPECT_FALSE(dropOn(f.bar, &bad, QPoint(5, 5)));
    f.bar->setLocked(true);
    // The same data was taken before, so the lock alone is the reason for the refusal. The drag
    // enter below is refused as well, so the pointer already shows it.
    EXPECT_FALSE(dropOn(f.bar, &data, QPoint(5, 5)));
    EXPECT_EQ(drops.size(), 1);
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    f.bar->dragEnterEvent(&enter);
    EXPECT_FALSE(enter.isAccepted());

    // Icons from the desktop are still taken by a locked box.
    QMimeData icons;
    icons.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    icons.setProperty("drag-from", 100);
    EXPECT_TRUE(dropOn(f.bar, &icons, f.bar->tabRect(2).center()));
    // The first tab was current until now, so the drop also brought the tab under the pointer to
    // the front.
    EXPECT_EQ(f.bar->currentIndex(), 2);
}

TEST_F(DVBoxTabBarTest, LabelsOfSystemTabsAndCounts)
{
    QWidget box;
    DVBoxTabWidget *tabs = makeTabs(&box, 3);
    auto *list = qobject_cast<DeskBoxList *>(tabs->widget(0));
    for (int i = 0; i < 10; ++i) {
        // Ten records, 报告0 to 报告9 with paths r0.txt to r9.txt, so that searches can match by name
        // or by file name.
        ASSERT_TRUE(list->addRecord(makeRecord(QStringLiteral("/d/r%1.txt").arg(i), QStringLiteral("报告%1").arg(i)),
                                    nullptr, -1));
    }
    DVBoxTabBar *bar = tabs->boxTabBar();
    bar->setTabData(1, 4);
    bar->setTabData(2, 8); // no system bit: shown like 0
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 0, bar->tabRect(0)), QStringLiteral("格子0 (10)"));
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 1, bar->tabRect(1)), QStringLiteral("*格子1(系统) (0)"));
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 2, bar->tabRect(2)), QStringLiteral("格子2 (0)"));
    // The rectangle does not match the tab's place in the bar, which marks it as moving. Its label
    // then leaves out the star and the system note, though the tab data still has the bit.
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 1, QRect(1, 2, 3, 4)), QStringLiteral("格子1 (0)")); // a tab in motion
    // A tab without a name is never shown as a bare count.
    bar->setTabText(2, QStringLiteral(" "));
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 2, bar->tabRect(2)), QStringLiteral("格子 (0)"));
    bar->setTabText(2, QStringLiteral("格子2"));
    // The blanks around the text are trimmed before matching. Just one name contains 报告1, as the
    // numbers end at 9.
    EXPECT_EQ(list->applySearch(QStringLiteral(" 报告1 ")), 1);
    EXPECT_EQ(list->applySearch(QStringLiteral("r")), 10); // the file name matches too
    EXPECT_EQ(list->applySearch(QStringLiteral("报告")), 10);
    list->item(0)->setHidden(false);
    list->applySearch(QStringLiteral("告3"));
    // While a search is active the label shows matches and total, 1/10; clearing the search below
    // brings back the plain count and the usual hint.
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 0, bar->tabRect(0)), QStringLiteral("格子0 (1/10)"));
    EXPECT_EQ(list->applySearch(QStringLiteral("none")), 0);
    EXPECT_EQ(list->hintLabel()->text(), QStringLiteral("没有匹配的项"));
    list->applySearch(QString());
    EXPECT_EQ(DVTabBarStyle::tabLabel(bar, 0, bar->tabRect(0)), QStringLiteral("格子0 (10)"));
    EXPECT_EQ(list->hintLabel()->text(), QStringLiteral("可拖动文件到当前格子 "));
}

TEST_F(DVBoxTabBarTest, RenameKeepsBlankNamesOutAndStoresTheTextAsEntered)
{
    QWidget box;
    box.resize(600, 300);
    DVBoxTabWidget *tabs = makeTabs(&box, 2);
    tabs->setGeometry(0, 0, 600, 300);
    box.show();
    QSignalSpy current(tabs, &QTabWidget::currentChanged);
    // Answers the rename editor once it is open.
    QTimer poll;
    QString reply;
    // renameTab() does not return until its dialog closes, so the answer has to come from a timer
    // that runs inside the dialog's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<RenameDlg *>(w);
            if (dialog && dialog->isVisible()) {
                dialog->editor->setPlainText(reply);
                dialog->done(QDialog::Accepted);
                poll.stop();
                return;
            }
        }
    });
    // Has to be called before renameTab(): afterwards the test is blocked and could not start the
    // timer any more.
    auto answer = [&](const QString &text) {
        reply = text;
        poll.start(10);
    };
    answer(QStringLiteral("   "));
    tabs->renameTab(0);
    // A name made of blanks alone is dropped, even though the dialog was accepted.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("格子0"));
    answer(QStringLiteral(" 新名字 "));
    tabs->renameTab(0);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral(" 新名字 "));
    // One signal from two renames: the refused one sent none, and the accepted one sent it
    // although the current index did not change. The spy was made after the tabs were added, so
    // their insertion is not counted.
    EXPECT_EQ(current.size(), 1); // the current tab: the box refreshes its title

    const QRect editor = tabs->renameEditorRect(1);
    // The editor is a window of its own with a rectangle in screen coordinates, so the tab's
    // corner is mapped to the screen before the two are compared.
    const QRect tab(tabs->boxTabBar()->mapToGlobal(tabs->boxTabBar()->tabRect(1).topLeft()),
                    tabs->boxTabBar()->tabRect(1).size());
    EXPECT_EQ(editor.right(), tab.right() - 6);
    // One pixel of tolerance, as centring heights of different parity has to round.
    EXPECT_NEAR(editor.center().y(), tab.center().y(), 1);
}

// The box moves while a tab's name is being edited (a change of the screens
// fits it anew): the editor goes with the tab, and the name typed is the tab's.
TEST_F(DVBoxTabBarTest, TheRenameEditorGoesWithItsTabWhenTheBoxMoves)
{
    QWidget box;
    box.setGeometry(100, 100, 600, 300);
    DVBoxTabWidget *tabs = makeTabs(&box, 2);
    tabs->setGeometry(0, 0, 600, 300);
    box.show();
    QTimer poll;
    QPoint opened;
    bool followed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<RenameDlg *>(w);
            if (dialog && dialog->isVisible()) {
                // Stopped before the wait below, which runs events itself: a further tick would
                // enter this handler again while the dialog is still open.
                poll.stop();
                opened = dialog->pos();
                box.move(340, 260);
                // The target is worked out anew on each check, so it follows the box while the
                // move is being handled.
                followed = QTest::qWaitFor([&] { return dialog->pos() == tabs->renameEditorRect(1).topLeft(); }, 10000);
                dialog->editor->setPlainText(QStringLiteral("moved with the box"));
                dialog->done(QDialog::Accepted);
                return;
            }
        }
    });
    poll.start(10);
    tabs->renameTab(1);
    EXPECT_TRUE(followed) << "opened at " << opened.x() << "," << opened.y();
    // Proves that the move really changed the editor's place; otherwise `followed` would hold
    // without the dialog having moved.
    EXPECT_NE(opened, tabs->renameEditorRect(1).topLeft());
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("moved with the box"));
}

TEST_F(DVBoxTabBarTest, ScreenshotOfATabBar)
{
    QWidget box;
    paintAsBoxPanel(&box);
    box.resize(760, 120);
    DVBoxTabWidget *tabs = makeTabs(&box, 3);
    tabs->setGeometry(0, 0, 760, 120);
    auto *list = qobject_cast<DeskBoxList *>(tabs->widget(1));
    ASSERT_TRUE(list->addRecord(makeRecord("/d/a", "a"), nullptr, -1));
    tabs->boxTabBar()->setTabData(2, 4);
    tabs->setCurrentIndex(1);
    box.show();
    const QString shot = saveShot(&box, QStringLiteral("box-tab-bar"));
    // Read back from the file, so the null check below also covers a failed save.
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The selected tab's label is yellow somewhere in its rectangle.
    const QRect selected = tabs->boxTabBar()->tabRect(1).translated(tabs->boxTabBar()->mapTo(&box, QPoint()));
    bool yellow = false;
    for (int y = selected.top(); y <= selected.bottom() && !yellow; ++y) {
        for (int x = selected.left(); x <= selected.right() && !yellow; ++x) {
            const QColor c = image.pixelColor(x, y);
            // High red and green with low blue is yellow. White text fails on its blue, and the
            // panel's (40, 60, 90) fails on red and green.
            yellow = c.red() > 200 && c.green() > 200 && c.blue() < 90;
        }
    }
    EXPECT_TRUE(yellow);
}

} // namespace
