/*
 * Drives the weather window from outside and checks its size, stored place, pinning, hit areas,
 * scrolling, dragging, menu, animation state and footer. Settings that a window should restore are
 * written before it is made, because it takes them up while it is being set up. Mouse moves and
 * wheel turns are sent straight to the widget, so their effect can be checked on the next
 * statement. Positions are hub coordinates while the window is unpinned and screen coordinates
 * once it is pinned, but the stored geometry is in screen coordinates throughout.
 */
#include "WidgetWindowTestEnv.h"

#include "dovrel/widgets/weather/DVWeatherService.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "support/ModalAnswerer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

using WeatherWindowTest = widgetwindowtest::WidgetWindowTest;
using widgettest::kMay1At1420;

class WeatherWindowFrameTest : public WeatherWindowTest {};

// The delta is Qt's angle delta, where 120 is one notch and a negative value turns the wheel
// towards the user. The pixel delta stays empty, so the window has just the angle to go by.
void frameWheel(QWidget &w, const QPoint &pos, int delta)
{
    QWheelEvent event(QPointF(pos), QPointF(w.mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

// QTest's mouse moves go through the cursor, which the offscreen screens ignore.
void frameMove(QWidget &w, const QPoint &pos)
{
    // A move has no button of its own, so the left button appears only among the held buttons;
    // that is what makes this a drag. The global position is worked out from where the window is
    // now, which matters once a drag has moved it.
    QMouseEvent event(QEvent::MouseMove, pos, w.mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

TEST_F(WeatherWindowFrameTest, HeightFollowsQuakesSectionAndCollapse)
{
    struct Case {
        int quakes;
        bool section;
        int height;
    };
    // No quake and one quake take the same height. Each further row adds 32 up to three rows, so
    // five quakes give 556 + 2 * 32 = 620, the same as three. Hiding the section takes 54 off the
    // base height, whatever the number of quakes.
    const Case cases[] = {{0, true, 556}, {1, true, 556}, {2, true, 588}, {5, true, 620}, {3, false, 502}};
    for (const Case &c : cases) {
        auto w = makeWindow(weathersample::snapshot(kMay1At1420, 7, c.quakes));
        w->setQuakeVisible(c.section);
        EXPECT_EQ(w->size(), QSize(350, c.height)) << c.quakes;
        w->setCollapsed(true);
        EXPECT_EQ(w->height(), 44);
        w->setCollapsed(false);
        // Shown again before the next case, so that a hidden section cannot carry over into it.
        w->setQuakeVisible(true);
    }
    auto w = makeWindow(weathersample::snapshot(kMay1At1420, 7, 1));
    ASSERT_EQ(w->height(), 556);
    w->onSnapshotUpdated(weathersample::snapshot(kMay1At1420, 7, 3));
    EXPECT_EQ(w->height(), 620);
    // The window grew by 64 in place, and must still fit the work area, which ends at 1040.
    EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(w->geometry()));
    w->setCollapsed(true);
    // New data must not open a collapsed window; it stays at the title bar's 44.
    w->onSnapshotUpdated(weathersample::snapshot(kMay1At1420, 7, 1));
    EXPECT_EQ(w->height(), 44);
}

TEST_F(WeatherWindowFrameTest, CollapsedStateAndExpandedHeightAreStored)
{
    {
        // The inner block destroys this window before the second one is made, so the second can
        // know the state only from the settings.
        auto w = makeWindow(weathersample::snapshot(kMay1At1420, 7, 2));
        moveAsUser(w.get(), QPoint(300, 200));
        w->setCollapsed(true);
        // The stored height is the expanded one even though the window is 44 high at this moment.
        // Storing 44 would lose the size to return to.
        EXPECT_EQ(windowSetting("geometry_global").toRect(), QRect(300, 200, 350, 588)); // two quake rows
        EXPECT_TRUE(windowSetting("collapsed").toBool());
    }
    auto again = makeWindow();
    EXPECT_TRUE(again->isCollapsed());
    EXPECT_EQ(again->geometry(), QRect(300, 200, 350, 44));
}

TEST_F(WeatherWindowFrameTest, RestoredGeometryIsCheckedAndClamped)
{
    struct Case {
        QRect stored;
        QPoint expected;
    };
    // QRect's right edge is the last pixel inside, 1919, so the default place is 1919 - 40 - 350 =
    // 1529 across.
    const QPoint home(1920 - 1 - 40 - 350, 60); // right of the primary work area, 60 down
    // The limits are inclusive: 175 x 44, half the width and the title bar's height, is accepted,
    // while 174 or 43 sends the window home. The off-screen place is valid, so it is pulled in to
    // (1570, 484) instead of being dropped.
    const Case cases[] = {
        {QRect(), home},                          // nothing stored
        {QRect(QPoint(500, 300), QPoint(400, 200)), home}, // invalid
        {QRect(500, 300, 174, 556), home},        // narrower than half the width
        {QRect(500, 300, 350, 43), home},         // lower than the title bar
        {QRect(500, 300, 175, 44), QPoint(500, 300)},
        {QRect(5000, 3000, 350, 556), QPoint(1920 - 350, 1040 - 556)}, // off-screen: shown on the screen
    };
    for (const Case &c : cases) {
        writeWindowSetting("geometry_global", c.stored);
        auto w = makeWindow();
        EXPECT_EQ(w->pos(), c.expected) << c.stored.x() << "," << c.stored.width();
        if (c.expected != home) {
            // What it wants is its stored place as stored (a larger screen's
            // place stays what it wants on this one), at its own size.
            EXPECT_EQ(platform::wantedPlace(w.get()).rect, QRect(c.stored.topLeft(), QSize(350, 556)))
                << c.stored.x() << "," << c.stored.width();
        }
    }
    writeWindowSetting("geometry_global", QRect());
    writeWindowSetting("geometry", QRect(640, 120, 350, 556)); // older key when the global one is invalid
    EXPECT_EQ(makeWindow()->pos(), QPoint(640, 120));
}

TEST_F(WeatherWindowFrameTest, PinningKeepsTheScreenPositionWithANegativeOrigin)
{
    // The second monitor lies to the left of the primary one, so the virtual desktop starts at
    // -1920 and hub and screen coordinates differ.
    useMonitors({monitor(QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1040), 96, false),
                 monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
    ASSERT_EQ(ScreenList::instance().virtualOrigin(), QPoint(-1920, 0));
    writeWindowSetting("geometry_global", QRect(-600, 100, 350, 556));
    auto w = makeWindow();
    EXPECT_EQ(w->parentWidget(), hub());
    // Hub coordinates are screen coordinates minus the origin: -600 - (-1920) = 1320.
    EXPECT_EQ(w->pos(), QPoint(1320, 100)); // hub coordinates
    // Pinning takes the window out of the hub and makes it a top-level one, so its position has to
    // be converted or it would jump by 1920. Qt hides a widget whose parent or window flags
    // change, which is why visibility is checked as well.
    w->setPinned(true);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(-600, 100));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(windowSetting("is_top").toBool());
    w->setPinned(false);
    EXPECT_EQ(w->parentWidget(), hub());
    EXPECT_EQ(w->pos(), QPoint(1320, 100));
    EXPECT_FALSE(windowSetting("is_top").toBool());
}

TEST_F(WeatherWindowFrameTest, HitAreasScaleWithTheWidget)
{
    for (double scale : {1.0, 1.5}) {
        auto w = makeWindow(weathersample::snapshot(kMay1At1420, 7, 1));
        w->applyScale(scale);
        const int W = w->width();
        ASSERT_EQ(W, qRound(350 * scale));
        EXPECT_EQ(w->height(), qRound(556 * scale));
        for (int i = 0; i < 3; ++i) {
            // The offset from the right edge is scaled and rounded as one value. At 1.0 the
            // buttons start at 258, 286 and 314; at 1.5 the first starts at 525 - 138 = 387.
            // Scaling the gaps one by one could round differently.
            const int x = W - qRound((92 - 28 * i) * scale);
            EXPECT_EQ(w->titleButtonRect(i), QRect(x, qRound(9 * scale), qRound(26 * scale), qRound(26 * scale)));
            EXPECT_EQ(w->titleButtonAt(QPoint(x + 2, qRound(20 * scale))), i);
        }
        EXPECT_EQ(w->titleButtonAt(QPoint(W / 2, qRound(20 * scale))), -1);
        EXPECT_EQ(w->hourlyRect(), QRect(qRound(16 * scale), qRound(188 * scale), W - qRound(32 * scale), qRound(80 * scale)));
        // The list starts at 330 because the sample has one quake; a further quake row would push
        // it down. Its 196 units hold seven rows of 28.
        EXPECT_EQ(w->dailyRect(), QRect(0, qRound(330 * scale), W, qRound(196 * scale)));
        const QRect link = w->quakeSourceRect();
        EXPECT_EQ(link.top(), qRound(276 * scale));
        // right() is the last pixel inside, so the 1 gives the true edge, 16 units from the
        // window's side.
        EXPECT_EQ(link.right() + 1, W - qRound(16 * scale));
        // The clickable area reaches beyond the drawn link, by at least one pixel to the left and
        // two above.
        EXPECT_TRUE(w->quakeLinkHitRect().contains(QPoint(link.left() - 1, link.top() - 2)));
        const QRect source = w->sourceLinkRect(1);
        ASSERT_FALSE(source.isEmpty());
        EXPECT_EQ(w->sourceLinkAt(source.center()), 1);
        EXPECT_EQ(w->sourceLinkAt(w->sourceLinkRect(0).center()), 0);
        w->setQuakeVisible(false);
        // With the section hidden the link must not stay clickable where something else is now
        // drawn.
        EXPECT_TRUE(w->quakeLinkHitRect().isEmpty());
        w->setQuakeVisible(true);
    }
}

TEST_F(WeatherWindowFrameTest, WheelAndDragScrollTheLists)
{
    auto w = makeWindow(weathersample::snapshot(kMay1At1420, 11, 1, 24));
    // 24 hours of 52 make 1248, less the visible 318 leaves 930. Eleven days give ten rows here:
    // 280 - 196 = 84.
    ASSERT_DOUBLE_EQ(w->hourlyMaxScroll(), 24 * 52 - 318);
    ASSERT_DOUBLE_EQ(w->dailyMaxScroll(), 10 * 28 - 196);
    const QPoint hourly = w->hourlyRect().center();
    frameWheel(*w, hourly, -120);
    EXPECT_DOUBLE_EQ(w->hourlyScroll(), 60);
    // Two notches back from 60 would reach -60, so this shows the clamp at zero.
    frameWheel(*w, hourly, 240);
    EXPECT_DOUBLE_EQ(w->hourlyScroll(), 0);
    const QPoint daily = w->dailyRect().center();
    frameWheel(*w, daily, -120);
    EXPECT_DOUBLE_EQ(w->dailyScroll(), 28);

    QTest::mousePress(w.get(), Qt::LeftButton, {}, hourly);
    frameMove(*w, hourly - QPoint(100, 0));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, hourly - QPoint(100, 0));
    // The content follows the pointer: 100 to the left scrolls forward by 100. Unlike the daily
    // list, the hourly one does not snap on release, as 100 is no multiple of 52.
    EXPECT_DOUBLE_EQ(w->hourlyScroll(), 100);

    QTest::mousePress(w.get(), Qt::LeftButton, {}, daily);
    frameMove(*w, daily - QPoint(0, 33));
    // While the button is held the list follows freely: 28 from the wheel plus 33 from the drag.
    EXPECT_DOUBLE_EQ(w->dailyScroll(), 61);
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, daily - QPoint(0, 33));
    // 61 / 28 is about 2.18, so release settles on row 2, at 56.
    EXPECT_DOUBLE_EQ(w->dailyScroll(), 56); // snapped to a whole row

    w->setCollapsed(true);
    // The point lies in the title bar, all that is left of the collapsed window; the scroll
    // position must survive unchanged.
    frameWheel(*w, QPoint(100, 20), -120);
    EXPECT_DOUBLE_EQ(w->dailyScroll(), 56);
}

TEST_F(WeatherWindowFrameTest, ShortPressOnTheCityTitleAsksForTheCityMenu)
{
    auto w = makeWindow(weathersample::snapshot(kMay1At1420));
    QSignalSpy menu(w.get(), &DVWeatherWindow::sigRequestCityMenu);
    const QPoint title(30, 22);
    ASSERT_TRUE(w->titleRect().contains(title));
    const QPoint before = w->pos();
    QTest::mousePress(w.get(), Qt::LeftButton, {}, title);
    // A move of one pixel each way still counts as a click, so the menu is asked for and the
    // window stays where it was.
    frameMove(*w, title + QPoint(1, 1));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, title + QPoint(1, 1));
    ASSERT_EQ(menu.count(), 1);
    // The signal carries the release point in screen coordinates, not the press point.
    EXPECT_EQ(menu.at(0).at(0).toPoint(), w->mapToGlobal(title + QPoint(1, 1)));
    EXPECT_EQ(w->pos(), before);

    QTest::mousePress(w.get(), Qt::LeftButton, {}, title);
    // Press and release must both fall on the title; letting go elsewhere cancels the click.
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(w->width() / 2, 120)); // outside the title
    EXPECT_EQ(menu.count(), 1);

    QSignalSpy closed(w.get(), &DVWeatherWindow::sigClosed);
    const QPoint close = w->titleButtonRect(2).center();
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, close);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WeatherWindowFrameTest, DraggingMovesAndSavesPinnedWithoutSnapping)
{
    auto w = makeWindow(weathersample::snapshot(kMay1At1420));
    moveAsUser(w.get(), QPoint(500, 300));
    // This point lies between the title bar and the hourly list, so a press here drags the window
    // rather than scrolling or pressing a button.
    const QPoint grip(w->width() / 2, 120);
    QTest::mousePress(w.get(), Qt::LeftButton, {}, grip);
    frameMove(*w, grip + QPoint(37, 21));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, grip + QPoint(37, 21));
    EXPECT_EQ(w->pos(), QPoint(537, 321));
    EXPECT_EQ(windowSetting("geometry_global").toRect().topLeft(), QPoint(537, 321));

    // Unpinned, a move close to the screen's edge snaps onto it; pinned it does not.
    moveAsUser(w.get(), QPoint(30, 300));
    QTest::mousePress(w.get(), Qt::LeftButton, {}, grip);
    // Without snapping the window would land at 30 - 22 = 8, so any other x means that it snapped.
    frameMove(*w, grip + QPoint(-22, 0));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, grip + QPoint(-22, 0));
    const int unpinnedX = w->x();
    w->setPinned(true);
    moveAsUser(w.get(), QPoint(30, 300));
    QTest::mousePress(w.get(), Qt::LeftButton, {}, grip);
    frameMove(*w, grip + QPoint(-22, 0));
    // Checked while the button is still down, so it is the drag itself that is free of snapping.
    EXPECT_EQ(w->x(), 8);
    EXPECT_NE(unpinnedX, 8);
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, grip);
}

TEST_F(WeatherWindowFrameTest, OpacityMenuChecksTheNearestEntryAndStoresTheChoice)
{
    // 200 of 255 is 78.4 %, which is no menu entry; the nearest is 80 %, or 204. Opening the menu
    // must not change the stored 200.
    writeWindowSetting("alpha", 200);
    auto w = makeWindow(weathersample::snapshot(kMay1At1420));
    ASSERT_EQ(w->backgroundAlpha(), 200);
    QStringList checked;
    // Has to exist before the event is sent: the menu blocks inside sendEvent, and this callback
    // is what acts on it meanwhile.
    dvtest::ModalAnswerer answer(dvtest::ModalAnswerer::acceptDialog(), [&checked](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu) {
            return;
        }
        QImage shot(menu->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        menu->render(&shot);
        dvtest::saveTestShot(shot, QStringLiteral("weather_window_menu"));
        for (QAction *entry : menu->actions()) {
            // The opacity entries sit in a submenu, so only actions that have a menu of their own
            // are searched.
            if (entry->menu()) {
                for (QAction *sub : entry->menu()->actions()) {
                    if (sub->isChecked()) {
                        checked << sub->text();
                    }
                    if (sub->text() == QStringLiteral("50%")) {
                        sub->trigger();
                    }
                }
            }
        }
        // Ends the menu's own event loop; without it sendEvent would not return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 100), w->mapToGlobal(QPoint(50, 100)));
    QApplication::sendEvent(w.get(), &event);
    EXPECT_EQ(answer.menuCount(), 1);
    EXPECT_EQ(checked, QStringList{QStringLiteral("80%")});
    // Half of 255 is 127.5, rounded up to 128.
    EXPECT_EQ(w->backgroundAlpha(), 128);
    EXPECT_EQ(windowSetting("alpha").toInt(), 128);
}

TEST_F(WeatherWindowFrameTest, AnimationRunsOnlyWhenShownExpandedWithData)
{
    // Made without a service, so no data can arrive except through the call below.
    auto w = std::make_unique<DVWeatherWindow>(hub(), nullptr);
    w->show();
    EXPECT_FALSE(w->isAnimating()); // no data
    w->onSnapshotUpdated(weathersample::snapshot(kMay1At1420));
    EXPECT_TRUE(w->isAnimating());
    w->setCollapsed(true);
    EXPECT_FALSE(w->isAnimating());
    w->setCollapsed(false);
    EXPECT_TRUE(w->isAnimating());
    w->hide();
    EXPECT_FALSE(w->isAnimating());
    // Switched off while hidden, so the following show must respect the setting rather than start
    // the timer again.
    w->setAnimationEnabled(false);
    w->show();
    EXPECT_FALSE(w->isAnimating());
    EXPECT_FALSE(windowSetting("anim").toBool());
    w->setAnimationEnabled(true);
    EXPECT_TRUE(w->isAnimating());
    // Being shown is not enough to restart the animation: the window is still collapsed when it
    // comes back.
    w->setCollapsed(true);
    w->hide();
    w->show();
    EXPECT_FALSE(w->isAnimating());
}

TEST_F(WeatherWindowFrameTest, ServiceMessagesReachTheFooter)
{
    // Declared before the window, so it outlives it. The signals are emitted by hand, which needs
    // no network, and the footer has changed by the time emit returns.
    DVWeatherService service;
    DVWeatherWindow w(hub(), &service);
    emit service.sigLoading();
    EXPECT_EQ(w.footerText(), QString::fromUtf8("正在获取天气…"));
    // An empty reason makes the footer fall back to a general message.
    emit service.sigFailed(QString());
    EXPECT_EQ(w.footerText(), QString::fromUtf8("获取失败，稍后重试"));
    // Without weather the window itself says so above its retry.
    EXPECT_EQ(w.currentLineText(), QString::fromUtf8("无法获取天气"));
    emit service.sigUpdated(weathersample::snapshot(kMay1At1420));
    EXPECT_EQ(w.footerText(), QString::fromUtf8("更新于 14:20"));
    emit service.sigLoading(); // has data: the update time stays
    EXPECT_EQ(w.footerText(), QString::fromUtf8("更新于 14:20"));
    QTest::mouseClick(&w, Qt::LeftButton, {}, w.titleButtonRect(0).center());
    EXPECT_EQ(w.footerText(), QString::fromUtf8("正在刷新…")); // a service without a city only shows it
    EXPECT_FALSE(service.isLoading());
}

} // namespace
