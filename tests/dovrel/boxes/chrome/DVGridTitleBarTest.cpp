/*
 * Checks the title bar of a box: where its search field, hover buttons, badge and title land, and
 * how it answers focus, keys and the mouse. BarHost builds a desk, a box and the bar; the tests
 * drive that bar with direct calls or synthetic events and read its child widgets back. Lock and
 * fold state sit in a two-byte array shared by host and bar. Many expected positions are
 * hand-worked pixel values, so changing a margin, button size or breakpoint means working them out
 * again.
 */
#include "BoxListFixture.h"

#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/chrome/DVSearchClearButton.h"
#include "dovrel/boxes/chrome/TrimmedIconPixmap.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// A box window stand-in: a dark panel with the bar across its top.
struct BarHost {
    explicit BarHost(int width, double scale = 1.0, bool locked = false)
    {
        // The lock byte has to be set before the bar is built, since the host does not call
        // applyBoxState() afterwards.
        flags[0] = locked ? 1 : 0;
        desk.resize(1000, 700);
        box = new QWidget(&desk);
        paintAsBoxPanel(box);
        bar = new DVGridTitleBar(box, flags, scale);
        bar->setParent(box);
        box->setGeometry(100, 100, width, 200);
        bar->setGeometry(0, 0, width, bar->height());
        // Shown last, once parents and geometry are settled: showing the desk also shows the
        // children that were not hidden explicitly.
        desk.show();
    }
    void enter() { QCoreApplication::sendEvent(bar, new QEvent(QEvent::Enter)); }

    // Index 0 locks the box, index 1 folds it. The bar picks up later writes, so the array has to
    // outlive it: members are destroyed in reverse order, which takes down desk, and with it box
    // and bar, before flags.
    unsigned char flags[2] = {0, 0};
    QWidget desk;
    QWidget *box = nullptr;
    DVGridTitleBar *bar = nullptr;
};

class DVGridTitleBarTest : public dvtest::TempEnvTest {};

struct SearchCase {
    int width;
    double scale;
    bool shown;
    int collapsed;
    int expanded;
};

TEST_F(DVGridTitleBarTest, SearchFieldGeometry)
{
    // The values fit a bar width W and scale S: collapsed is W / 4 kept between 80 * S and 150 *
    // S, expanded is W / 2 up to 240 * S. So 240 gives 60, raised to 80, and 120; 1000 at 1.5
    // gives 250, cut to 225, and 500, cut to 360. Below 240 * S the field is hidden, as with 300
    // against 360.
    const SearchCase cases[] = {
        {200, 1.0, false, 0, 0},   {239, 1.0, false, 0, 0},   {240, 1.0, true, 80, 120},
        {400, 1.0, true, 100, 200}, {800, 1.0, true, 150, 240}, {300, 1.5, false, 0, 0},
        {600, 1.5, true, 150, 300}, {1000, 1.5, true, 225, 360},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " @" << c.scale);
        BarHost host(c.width, c.scale);
        QLineEdit *field = host.bar->searchField();
        EXPECT_EQ(host.bar->height(), static_cast<int>(30 * c.scale));
        EXPECT_EQ(!field->isHidden(), c.shown);
        if (!c.shown) {
            EXPECT_TRUE(host.bar->hitLabel()->isHidden());
            continue;
        }
        EXPECT_EQ(field->geometry(), QRect(host.bar->R(4), (host.bar->height() - host.bar->R(20)) / 2, c.collapsed,
                                           host.bar->R(20)));
        // Focus events go straight to the field, so the widths are tested without an active window
        // or real keyboard focus.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(field, &in);
        EXPECT_EQ(field->width(), c.expanded);
        field->setText(QStringLiteral("abc"));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(field, &out);
        EXPECT_EQ(field->width(), c.expanded); // text keeps it wide
        EXPECT_FALSE(host.bar->clearButton()->isHidden());
        const QRect clear = host.bar->clearButton()->geometry();
        // QRect::right() is the last pixel inside, so both edges are inclusive and the button ends
        // R(3) before the field does.
        EXPECT_EQ(clear.right(), field->geometry().right() - host.bar->R(3));
        EXPECT_EQ(clear.size(), QSize(host.bar->R(15), host.bar->R(15)));
        // The field has already been told it lost focus, so emptying the text alone must bring
        // back the collapsed width.
        field->clear();
        EXPECT_EQ(field->width(), c.collapsed);
        EXPECT_TRUE(host.bar->clearButton()->isHidden());
    }
}

TEST_F(DVGridTitleBarTest, FoldedBoxHasNoSearchField)
{
    BarHost host(600);
    // Written after the bar was built, so applyBoxState() has to pass it on. A 600 px bar would
    // otherwise show the field, which leaves folding as the reason it is hidden.
    host.flags[1] = 1;
    host.bar->applyBoxState();
    EXPECT_TRUE(host.bar->searchField()->isHidden());
    EXPECT_EQ(host.bar->foldButton()->toolTip(), QStringLiteral("展开格子"));
}

TEST_F(DVGridTitleBarTest, HoverButtonsAndTabStepping)
{
    BarHost host(400);
    DVGridTitleBar *bar = host.bar;
    bar->setTabSteppingEnabled(true);
    EXPECT_TRUE(bar->lockButton()->isHidden());
    EXPECT_TRUE(bar->nextTabButton()->isHidden());
    host.enter();
    ASSERT_TRUE(bar->hoverShown());
    EXPECT_FALSE(bar->lockButton()->isHidden());
    // Buttons from the right: fold, menu, lock with 2 px gaps, 4 px to the edge.
    EXPECT_EQ(bar->foldButton()->x(), 400 - 20 - 4);
    EXPECT_EQ(bar->menuButton()->x(), 400 - 40 - 6);
    // 400 less three 20 px buttons, two 2 px gaps and the 4 px edge is 332. This x is the right
    // limit for the badge and the tab buttons below.
    EXPECT_EQ(bar->lockButton()->x(), 332);
    EXPECT_EQ(bar->lockButton()->y(), 5);
    ASSERT_FALSE(bar->nextTabButton()->isHidden());
    // 332 - 54 = 278 for next and 332 - 74 = 258 for previous.
    EXPECT_EQ(bar->nextTabButton()->x(), 332 - 3 * 18);
    EXPECT_EQ(bar->prevTabButton()->x(), 332 - 4 * 18 - 2);

    // The badge moves the right limit by its width and 2 px.
    bar->setTodoBadge(3);
    ASSERT_FALSE(bar->todoBadge()->isHidden());
    EXPECT_EQ(bar->todoBadge()->text(), QStringLiteral("3"));
    EXPECT_EQ(bar->todoBadge()->toolTip(), QStringLiteral("还有 3 条待办没完成"));
    const int limit = 332 - bar->todoBadge()->width() - 2;
    EXPECT_EQ(bar->todoBadge()->x(), limit);
    EXPECT_EQ(bar->nextTabButton()->x(), limit - 3 * 18);
    bar->setTodoBadge(0);
    EXPECT_TRUE(bar->todoBadge()->isHidden());
    EXPECT_EQ(bar->nextTabButton()->x(), 332 - 3 * 18);

    // One tab: no stepping buttons.
    bar->setTabSteppingEnabled(false);
    EXPECT_TRUE(bar->nextTabButton()->isHidden());
    QSignalSpy steps(bar, &DVGridTitleBar::sigSwitchTab);
    bar->setTabSteppingEnabled(true);
    bar->prevTabButton()->click();
    bar->nextTabButton()->click();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0][0].toInt(), -1);
    EXPECT_EQ(steps[1][0].toInt(), 1);

    // The pointer found outside hides them at the next check.
    QCursor::setPos(QPoint(900, 650));
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !bar->hoverShown(); }, 60000));
    EXPECT_TRUE(bar->lockButton()->isHidden());
    EXPECT_TRUE(bar->nextTabButton()->isHidden());
}

TEST_F(DVGridTitleBarTest, TabButtonsNeedRoomOnBothSides)
{
    struct Case {
        int width;
        bool shown;
    };
    // 250: the search field leaves 37 px on the left, the buttons -17 on the right.
    for (const Case &c : {Case{250, false}, Case{400, true}, Case{239, false}, Case{600, true}}) {
        BarHost host(c.width);
        host.bar->setTabSteppingEnabled(true);
        host.enter();
        EXPECT_EQ(!host.bar->nextTabButton()->isHidden(), c.shown) << c.width;
    }
}

TEST_F(DVGridTitleBarTest, TitleElidedToTheSmallerSideAndFullWithoutRoom)
{
    const QString title = QStringLiteral("一个很长很长的盒子标题 with a lot of words in it (12)");
    BarHost host(400);
    host.bar->setTitle(title);
    // Left room 200 - 108 = 92, right room L - half = 132: 184 px.
    const QString shown = host.bar->titleLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(host.bar->titleLabel()->font()).horizontalAdvance(shown), 184);
    EXPECT_EQ(host.bar->titleLabel()->geometry(), host.bar->rect());
    host.bar->setTitle(QStringLiteral("短"));
    EXPECT_EQ(host.bar->titleLabel()->text(), QStringLiteral("短"));

    // Here the lock button would start at 60 - 68 = -8, left of the middle. With no room to elide
    // into, the text is set whole.
    BarHost narrow(60);
    narrow.bar->setTitle(title);
    EXPECT_EQ(narrow.bar->titleLabel()->text(), title);
}

TEST_F(DVGridTitleBarTest, EscapeAndReturnInTheSearchField)
{
    BarHost host(600);
    // Without an active window setFocus() would not give the field real focus, and the hasFocus()
    // checks would prove nothing.
    QApplication::setActiveWindow(&host.desk);
    QLineEdit *field = host.bar->searchField();
    QSignalSpy changes(host.bar, &DVGridTitleBar::sigSearchChanged);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last()[0].toString(), QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    field->setFocus();
    // Return only gave up the focus; Escape also empties the text, and the change is announced
    // through the same signal.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(changes.last()[0].toString(), QString());

    host.bar->setSearchResult(0, true);
    EXPECT_EQ(host.bar->hitLabel()->text(), QStringLiteral("0 项"));
    EXPECT_FALSE(host.bar->hitLabel()->isHidden());
    EXPECT_EQ(host.bar->hitLabel()->x(), field->geometry().right() + 1 + host.bar->R(6));
    // The count stays 0, so it is the second argument that decides whether the label shows.
    host.bar->setSearchResult(0, false);
    EXPECT_TRUE(host.bar->hitLabel()->isHidden());
}

void drag(QWidget *bar, const QPoint &from, const QPoint &to)
{
    // Both global points are taken before any event is sent: the bar moves along with its box, so
    // mapping the end point after the move would add the distance again.
    const QPoint g0 = bar->mapToGlobal(from);
    const QPoint g1 = bar->mapToGlobal(to);
    QMouseEvent press(QEvent::MouseButtonPress, from, g0, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    // A move has no button of its own; the held left button is in the argument after it, and that
    // is what makes this a drag.
    QMouseEvent move(QEvent::MouseMove, to, g1, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, g1, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
}

TEST_F(DVGridTitleBarTest, DraggingMovesTheBoxUnlessLocked)
{
    BarHost host(400);
    drag(host.bar, QPoint(200, 10), QPoint(260, 50));
    // The pointer travels (60, 40), which takes the box from (100, 100) to (160, 140).
    EXPECT_EQ(host.box->pos(), QPoint(160, 140));

    BarHost locked(400, 1.0, true);
    drag(locked.bar, QPoint(200, 10), QPoint(260, 50));
    EXPECT_EQ(locked.box->pos(), QPoint(100, 100));
    EXPECT_TRUE(locked.bar->hoverShown()); // the buttons still appear
    EXPECT_EQ(locked.bar->lockButton()->toolTip(), QStringLiteral("解锁格子"));
}

TEST_F(DVGridTitleBarTest, PointerPassingAfterALostReleaseMovesNothing)
{
    // The release of a press on the title went to a window that opened under
    // it: the pointer passing over the title later, no button held, leaves
    // the box where it is.
    BarHost host(400);
    const QPoint from(200, 10), to(260, 50);
    QMouseEvent press(QEvent::MouseButtonPress, from, host.bar->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(host.bar, &press);
    QMouseEvent hover(QEvent::MouseMove, to, host.bar->mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host.bar, &hover);
    EXPECT_EQ(host.box->pos(), QPoint(100, 100));
    drag(host.bar, from, to); // a real drag after it still moves the box
    EXPECT_EQ(host.box->pos(), QPoint(160, 140));
}

TEST_F(DVGridTitleBarTest, TrimmedIconsAndTheirFallback)
{
    const QPixmap arrow = loadTrimmedIconPixmap(QStringLiteral(":/dovrel/resource/grid/expanded.png"), 90, QSize(14, 14));
    ASSERT_FALSE(arrow.isNull());
    EXPECT_LE(arrow.width(), 14);
    EXPECT_LE(arrow.height(), 14);
    // The icon is fitted into the 14 x 14 square by its longer side, so one side is exactly 14 and
    // the other may be shorter.
    EXPECT_EQ(std::max(arrow.width(), arrow.height()), 14);
    EXPECT_TRUE(loadTrimmedIconPixmap(QStringLiteral("/no/such.png"), 0, QSize(14, 14)).isNull());
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(QColor(255, 255, 255, 8)); // alpha 8 counts as empty
    const QString path = QString::fromStdString(env().path("clear.png"));
    ASSERT_TRUE(clear.save(path));
    EXPECT_TRUE(loadTrimmedIconPixmap(path, 0, QSize(14, 14)).isNull());

    BarHost host(400);
    EXPECT_FALSE(host.bar->nextTabButton()->icon().isNull());
    EXPECT_TRUE(host.bar->nextTabButton()->text().isEmpty());
}

TEST_F(DVGridTitleBarTest, ScreenshotWithBadgeAndSearch)
{
    BarHost host(900, 1.25);
    host.bar->setTitle(QStringLiteral("工作文件 (12)"));
    host.bar->setTabSteppingEnabled(true);
    host.bar->setTodoBadge(5);
    host.bar->searchField()->setText(QStringLiteral("报告"));
    host.bar->setSearchResult(3, true);
    host.enter();
    // Cuts the box down to the bar, so the picture holds nothing below it.
    host.box->resize(900, host.bar->height());
    EXPECT_FALSE(host.bar->nextTabButton()->isHidden());
    const QString shot = saveShot(host.box, QStringLiteral("box-title-bar"));
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace
