/*
 * Holds the weather widget's state, geometry, settings and input handling. Snapshots come from the
 * service by signal, replace the held copy, then the height, both scroll positions and the
 * animation timer are brought into line before a repaint is asked for. A left press records one
 * target (button, retry, strip, link or window drag), moves follow a drag, and the release acts
 * only on the recorded target. Layout numbers are logical units multiplied by the scale, and the
 * painting methods use the same numbers, so hit areas and drawing have to change together.
 */
#include "dovrel/widgets/weatherview/DVWeatherWindow.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/widgets/WidgetFrame.h"
#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/weather/DVWeatherService.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "platform/gui/NestedLoop.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {


QVariant readSetting(const char *key, const QVariant &fallback)
{
    return readWidgetSetting(kWeatherSettingsGroup, key, fallback);
}

void writeSetting(const char *key, const QVariant &value)
{
    writeWidgetSetting(kWeatherSettingsGroup, key, value);
}

QString trWindow(const char *text)
{
    return QCoreApplication::translate("DVWeatherWindow", text);
}

} // namespace

DVWeatherWindow::DVWeatherWindow(QWidget *parent, DVWeatherService *weatherService)
    : QWidget(parent), service(weatherService)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::NoFocus);
    // The primary screen's scale is only a first guess, needed to compute a size before the window
    // has a place. Once restoreGeometry has placed it, the scale of the window's own place is
    // looked up and applied if it differs.
    const double primary = ScreenList::instance().primaryScale();
    scale = primary > 0 ? primary : 1.0;
    // Values outside 60 to 255 are pulled in, so a stored 10 opens as 60.
    alpha = qBound(60, readSetting("alpha", 204).toInt(), 255);
    animEnabled = readSetting("anim", true).toBool();
    quakeVisible = readSetting("quake", true).toBool();
    resizeByRule();
    restoreGeometry();
    const double own = widgetScale(this);
    if (own > 0 && !widgetScalesEqual(own, scale)) {
        applyScale(own);
    }
    registerDpiWindow(this, [this](double newScale) { applyScale(newScale); });
    // Without a service the window just keeps its empty snapshot. With one, lastSnapshot()
    // supplies weather fetched before these connections existed, since that signal will not come
    // again.
    if (service) {
        connect(service, &DVWeatherService::sigUpdated, this, &DVWeatherWindow::onSnapshotUpdated);
        connect(service, &DVWeatherService::sigLoading, this, &DVWeatherWindow::onLoading);
        connect(service, &DVWeatherService::sigFailed, this, &DVWeatherWindow::onFailed);
        snapshot = service->lastSnapshot();
    }
    registerSnapWindow(this);
    flashTimer = new QTimer(this);
    flashTimer->setInterval(180);
    connect(flashTimer, &QTimer::timeout, this, &DVWeatherWindow::onFlashTick);
    // Twenty ticks a second. Each adds 0.05 to animPhase, so the phase advances by about one per
    // second.
    animTimer = new QTimer(this);
    animTimer->setInterval(50);
    connect(animTimer, &QTimer::timeout, this, &DVWeatherWindow::onAnimationTick);
    // Texts are translated while painting, so a repaint is enough to switch language.
    connect(dataConfig(), &CDataConfig::envChangeLanguage, this, [this] { update(); });
    updateAnimationGate();
}

DVWeatherWindow::~DVWeatherWindow()
{
    // Pairs with registerSnapWindow in the constructor.
    unregisterSnapWindow(this);
}

int DVWeatherWindow::px(double logical) const
{
    // Each value is rounded on its own, so sums can differ by a pixel: at scale 1.25, px(1) +
    // px(1) is 2 but px(2) is 3. Use the same grouping wherever two places must meet.
    return qRound(logical * scale);
}

QVector<QRect> DVWeatherWindow::keepClearParts() const
{
    return {QRect(0, 0, width(), qMin(height(), px(44)))};
}

bool DVWeatherWindow::hasData() const
{
    // Painters read days.first() once this holds, so the test for an empty day list must stay part
    // of it.
    return snapshot.fetched_time >= 1 && !snapshot.days.isEmpty();
}

int DVWeatherWindow::quakeRows() const
{
    // No quakes still take one row, for the status line; more than three are cut to three. So 0
    // gives 1 and 5 gives 3.
    return qBound(1, int(snapshot.quakes.size()), 3);
}

int DVWeatherWindow::expandedHeight() const
{
    // Tied to dailyTop() and to the footer's top in the painting. With two quake rows: the daily
    // list runs from 362 to 558, the footer from 562 to 580, and 8 units of margin give 588.
    return quakeVisible ? 524 + 32 * quakeRows() : 502;
}

int DVWeatherWindow::heightFor(bool collapsedState) const
{
    return collapsedState ? 44 : expandedHeight();
}

int DVWeatherWindow::dailyTop() const
{
    return quakeVisible ? 298 + 32 * quakeRows() : 276;
}

void DVWeatherWindow::resizeByRule()
{
    resize(qRound(350 * scale), qRound(heightFor(collapsed) * scale));
}

QSize DVWeatherWindow::ruleSize() const
{
    // Gives the unfolded size even while folded, so the wanted size survives folding.
    return QSize(qRound(350 * scale), qRound(expandedHeight() * scale));
}

void DVWeatherWindow::resizeForRows()
{
    // As tall as its rows need: what it wants from now on (folded, it
    // unfolds to that).
    wantWidgetSize(this, ruleSize());
}

bool DVWeatherWindow::isAnimating() const
{
    return animTimer && animTimer->isActive();
}

void DVWeatherWindow::updateAnimationGate()
{
    // restoreGeometry can fold the window during construction, before the timer has been made, and
    // setCollapsed ends up here.
    if (!animTimer) {
        return;
    }
    // Call this after a change to any of these conditions. Changes of visibility are handled by
    // showEvent and hideEvent.
    const bool run = animEnabled && !collapsed && hasData() && isVisible();
    if (run && !animTimer->isActive()) {
        animTimer->start();
    } else if (!run) {
        animTimer->stop();
    }
}

void DVWeatherWindow::applyScale(double value)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(value > 0) || widgetScalesEqual(value, scale)) {
        return;
    }
    scale = value;
    // ruleSize() describes only the unfolded window, so the folded title height has to be set
    // separately. The new scale must already be stored, because both sizes are computed from it.
    if (collapsed) {
        resize(width(), qRound(44 * scale));
    }
    wantWidgetSize(this, ruleSize());
    update();
}

void DVWeatherWindow::setPinned(bool on)
{
    if (on == pinned) {
        return;
    }
    pinned = on;
    placeWidgetPinned(this, on);
    writeSetting("is_top", pinned);
}

void DVWeatherWindow::setCollapsed(bool on)
{
    if (on == collapsed) {
        return;
    }
    // Folded it shows its title; unfolded it hangs down from the title to the
    // height its rows need, as far as the screen has room below it.
    collapsed = on;
    // Only folding sets a height here; the width stays as it is. The flag is already changed at
    // this point, so saveGeometry below stores the new state.
    if (on) {
        resize(width(), qRound(44 * scale));
    }
    platform::setWindowFolded(this, on);
    saveGeometry();
    updateAnimationGate();
    update();
}

void DVWeatherWindow::setQuakeVisible(bool on)
{
    if (on == quakeVisible) {
        return;
    }
    quakeVisible = on;
    // The link moves away or vanishes without any mouse movement, so its hover and press state and
    // the hand cursor are dropped here rather than by the next move event.
    quakeLinkHover = false;
    quakeLinkPressed = false;
    unsetCursor();
    writeSetting("quake", on);
    resizeForRows();
    update();
}

void DVWeatherWindow::setAnimationEnabled(bool on)
{
    if (on == animEnabled) {
        return;
    }
    animEnabled = on;
    writeSetting("anim", on);
    updateAnimationGate();
    update();
}

void DVWeatherWindow::flash()
{
    startWidgetFlash(flashTimer, flashOn, flashTicks);
    update();
}

void DVWeatherWindow::onFlashTick()
{
    widgetFlashTick(flashTimer, flashOn, flashTicks);
    update();
}

void DVWeatherWindow::restoreGeometry()
{
    const QRect stored = readSetting("geometry_global", QRect()).toRect();
    const QRect legacy = readSetting("geometry", QRect()).toRect();
    const bool storedCollapsed = readSetting("collapsed", false).toBool();
    // Must be read before setCollapsed below: folding calls saveGeometry, which writes `pinned`,
    // still false here, over this setting. The wish is only remembered, and pinPending() hands it
    // to the caller.
    pendingPin = readSetting("is_top", false).toBool();
    const QSize size = ruleSize();
    const QRect opening = restoreWidgetPlace(this, stored, legacy, size, qRound(44 * scale), scale, qRound(60 * scale));
    takeWidgetPartInFitting(
        this, opening, [](const QWidget *w) { return static_cast<const DVWeatherWindow *>(w)->px(44); },
        QStringLiteral("DVWeatherWindow#0"));
    if (storedCollapsed) {
        setCollapsed(true);
    }
}

void DVWeatherWindow::saveGeometry()
{
    // What it wants (global, unfolded), not what a screen shows of it.
    const QRect rect = platform::wantedPlace(this).rect;
    // An empty rectangle is not written, so the last usable place stays in the settings.
    if (!rect.isEmpty()) {
        writeSetting("geometry_global", rect);
    }
    writeSetting("collapsed", collapsed);
    writeSetting("is_top", pinned);
}

void DVWeatherWindow::onSnapshotUpdated(const WeatherSnapshot &next)
{
    // Taken before the snapshot is replaced, because quakeRows() counts from it.
    const int oldRows = quakeRows();
    snapshot = next;
    status.clear();
    fetchFailed = false;
    if (quakeVisible && quakeRows() != oldRows) {
        resizeForRows(); // more earthquakes to list
    }
    // Passing the current values back in clamps them to the new lists. At scale 1 and width 350,
    // going from 48 hours to 24 lowers the hourly limit from 2178 to 930, so a scroll of 2000
    // becomes 930.
    setHourlyScroll(hourScroll);
    setDailyScroll(dayScroll);
    updateAnimationGate();
    update();
}

void DVWeatherWindow::onLoading()
{
    // A failure stays on show through the service's own quiet retries; only
    // the user's retry or new weather replaces it.
    if (!hasData() && !fetchFailed) {
        status = LateText::translated("DVWeatherWindow", QT_TRANSLATE_NOOP("DVWeatherWindow", "正在获取天气…"));
    }
    update();
}

void DVWeatherWindow::onFailed(const LateText &message)
{
    status = message.isEmpty()
                 ? LateText::translated("DVWeatherWindow", QT_TRANSLATE_NOOP("DVWeatherWindow", "获取失败，稍后重试"))
                 : message;
    // Weather already held stays on show. The flag brings up the retry button only when there is
    // none, while the message takes the footer in both cases.
    fetchFailed = true;
    update();
}

void DVWeatherWindow::requestRefresh()
{
    if (!service) {
        return;
    }
    // Set before refresh(), so that a result signalled during that call is not overwritten by this
    // text.
    status = LateText::translated("DVWeatherWindow", QT_TRANSLATE_NOOP("DVWeatherWindow", "正在刷新…"));
    fetchFailed = false;
    retryPressed = false;
    if (!service->city().name.isEmpty()) {
        service->refresh();
    }
    update();
}

// ---- hit areas and scrolling

QRect DVWeatherWindow::titleButtonRect(int i) const
{
    // Counts from the right edge: 10 of margin, 26 per button and 2 between them. At scale 1 and
    // width 350 the three start at 258, 286 and 314.
    const int x = width() - px(10 + 26 * (3 - i) + 2 * (2 - i));
    return QRect(x, px(9), px(26), px(26));
}

int DVWeatherWindow::titleButtonAt(const QPoint &pos) const
{
    for (int i = 0; i < 3; ++i) {
        if (titleButtonRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

QRect DVWeatherWindow::titleRect() const
{
    // Measures the same text that is painted, so the click area grows with the temperature shown
    // while folded. The extra 28 covers the marker after the name, and the cap ends the area 8
    // units before the first button.
    const int titleWidth = textRoom(fontPx(15, 57), titleText());
    return QRect(px(8), 0, qMin(titleWidth + px(28), width() - px(108)), px(44));
}

QRect DVWeatherWindow::currentRect() const
{
    // The only part repainted on most animation ticks; paintEvent compares against the same
    // rectangle.
    return QRect(0, px(44), width(), px(140));
}

QRect DVWeatherWindow::hourlyRect() const
{
    return QRect(px(16), px(188), width() - px(32), px(80));
}

QRect DVWeatherWindow::dailyRect() const
{
    // 196 units are seven rows of 28.
    return QRect(0, px(dailyTop()), width(), px(196));
}

QRect DVWeatherWindow::quakeLinkHitRect() const
{
    if (!quakeVisible) {
        return QRect();
    }
    // A small margin in device pixels makes the thin line of text easier to hit.
    return quakeSourceRect().adjusted(-2, -3, 2, 3);
}

int DVWeatherWindow::sourceLinkAt(const QPoint &pos) const
{
    for (int i = 0; i < sourceNames().size(); ++i) {
        const QRect link = sourceLinkRect(i);
        // The emptiness test must come before the growth: a default QRect widened like this
        // becomes a small valid one at the top left corner and would catch clicks there.
        if (!link.isEmpty() && link.adjusted(-2, -3, 2, 3).contains(pos)) {
            return i;
        }
    }
    return -1;
}

double DVWeatherWindow::hourlyMaxScroll() const
{
    // 52 units per hour less the visible width. At scale 1 and width 350, 24 hours give 1248 - 318
    // = 930. A strip that fits gives 0.
    const double max = snapshot.hours.size() * 52 * scale - (width() - px(32));
    return max > 0 ? max : 0;
}

double DVWeatherWindow::dailyMaxScroll() const
{
    // Today is not in the list, hence one day less. Fifteen days give 14 * 28 - 196 = 196 at scale
    // 1; an empty list goes negative and ends as 0.
    const double max = (snapshot.days.size() - 1) * 28 * scale - 196 * scale;
    return max > 0 ? max : 0;
}

void DVWeatherWindow::setHourlyScroll(double value)
{
    const double clamped = qBound(0.0, value, hourlyMaxScroll());
    // Changes of half a pixel or less are dropped, which saves repaints.
    if (std::fabs(clamped - hourScroll) > 0.5) {
        hourScroll = clamped;
        update();
    }
}

void DVWeatherWindow::setDailyScroll(double value)
{
    const double clamped = qBound(0.0, value, dailyMaxScroll());
    if (std::fabs(clamped - dayScroll) > 0.5) {
        dayScroll = clamped;
        update();
    }
}

// ---- mouse, wheel, menu

void DVWeatherWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->pos();
    // The order of these tests decides who gets the press: title buttons, retry, the scrolling
    // strips, links, and last the window drag.
    pressButton = titleButtonAt(pos);
    if (pressButton != -1) {
        return;
    }
    retryPressed = retryLinkRect().contains(pos);
    if (retryPressed) {
        return;
    }
    // A strip takes the press only if it has something to scroll. One that fits falls through, and
    // a drag on it moves the window instead.
    if (!collapsed && hourlyRect().contains(pos) && hourlyMaxScroll() > 0) {
        hourDrag = true;
        hourDragScroll = hourScroll;
        hourDragX = pos.x();
    } else if (!collapsed && dailyRect().contains(pos) && dailyMaxScroll() > 0) {
        dayDrag = true;
        dayDragScroll = dayScroll;
        dayDragY = pos.y();
    } else if (quakeLinkHitRect().contains(pos)) {
        quakeLinkPressed = true;
    } else {
        const int link = sourceLinkAt(pos);
        if (link == -1) {
            // Still either a click or a drag; the move handler or the release decides. The start
            // is kept in global coordinates because local ones shift as the window moves under the
            // cursor.
            pressGlobal = event->globalPos();
            pressPos = this->pos();
            dragPending = true;
            dragging = false;
        } else {
            pressSource = link;
        }
    }
}

void DVWeatherWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint pos = event->pos();
    if (dayDrag) {
        // Computed from the values at the press, not from the previous move, so clamping at an end
        // adds up no error. Moving up 30 pixels from a scroll of 100 gives 130.
        setDailyScroll(dayDragScroll - (pos.y() - dayDragY));
        return;
    }
    if (hourDrag) {
        setHourlyScroll(hourDragScroll - (pos.x() - hourDragX));
        return;
    }
    if (dragPending) {
        const QPoint d = event->globalPos() - pressGlobal;
        // The threshold applies only until the drag has begun; afterwards the window can also be
        // brought back to where it started.
        if (!dragging && std::abs(d.x()) + std::abs(d.y()) < QApplication::startDragDistance()) {
            return;
        }
        dragging = true;
        moveWidgetByDrag(this, pressPos, d, pinned);
        return;
    }
    const int button = titleButtonAt(pos);
    const bool quakeHover = quakeLinkHitRect().contains(pos);
    const int source = sourceLinkAt(pos);
    // Repaints and changes the cursor only when the pointer enters another target, not on every
    // move.
    if (button != hoverButton || quakeHover != quakeLinkHover || source != hoverSource) {
        hoverButton = button;
        quakeLinkHover = quakeHover;
        hoverSource = source;
        if (quakeHover || source != -1) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
        update();
    }
}

void DVWeatherWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->pos();
    if (retryPressed) {
        retryPressed = false;
        if (retryLinkRect().contains(pos)) {
            requestRefresh();
        }
    } else if (hourDrag) {
        hourDrag = false;
    } else if (dayDrag) {
        dayDrag = false;
        // The list comes to rest on a whole row: at scale 1 a scroll of 40 goes back to 28 and 50
        // goes on to 56. The lower bound keeps the divisor away from zero.
        const double row = qMax(28 * scale, 1.0);
        setDailyScroll(std::round(dayScroll / row) * row);
    } else if (quakeLinkPressed) {
        quakeLinkPressed = false;
        if (quakeLinkHitRect().contains(pos)) {
            openWidgetUrl(quakeSourceUrl());
        }
    } else if (pressSource != -1) {
        const int index = pressSource;
        pressSource = -1;
        if (sourceLinkAt(pos) == index) {
            openWidgetUrl(sourceUrl(index));
        }
    } else if (pressButton != -1) {
        const int button = pressButton;
        // Letting go outside the pressed button cancels the action; the links and retry work the
        // same way.
        if (titleButtonAt(pos) == button) {
            if (button == 0) {
                requestRefresh();
            } else if (button == 1) {
                setCollapsed(!collapsed);
            } else {
                closeByUser();
            }
        }
        pressButton = -1;
    } else if (dragPending) {
        dragPending = false;
        // A real drag stores the new place. A press that never passed the threshold counts as a
        // click, and on the title it asks for the city menu.
        if (dragging) {
            dragging = false;
            saveGeometry();
        } else if (titleRect().contains(pos)) {
            emit sigRequestCityMenu(event->globalPos());
        }
    }
}

void DVWeatherWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Folds only from the title strip outside its buttons, so two quick clicks on a button do not
    // fold the window too.
    if (event->button() == Qt::LeftButton && event->pos().y() < px(44) && event->pos().y() >= 0
        && titleButtonAt(event->pos()) == -1) {
        setCollapsed(!collapsed);
    }
}

void DVWeatherWindow::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (collapsed) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int delta = event->angleDelta().y();
    if (hourlyRect().contains(pos) && hourlyMaxScroll() > 0) {
        // One wheel notch is 120, which moves the hours by 60 pixels and the days by one row.
        // Turning up is positive and scrolls back towards the start.
        setHourlyScroll(hourScroll - delta * 0.5);
    } else if (dailyRect().contains(pos) && dailyMaxScroll() > 0) {
        setDailyScroll(dayScroll - (delta / 120.0) * 28 * scale);
    }
}

void DVWeatherWindow::chooseAlpha(int value)
{
    const int clamped = qBound(60, value, 255);
    if (clamped != alpha) {
        alpha = clamped;
        writeSetting("alpha", alpha);
        update();
    }
}

void DVWeatherWindow::closeByUser()
{
    // Hidden before the signal, so its receivers already find the window closed. It is not
    // destroyed here.
    hide();
    emit sigClosed();
}

void DVWeatherWindow::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const QPoint global = event->globalPos();
    // A child of the window, whose entries act on it while it is there: a
    // window closed or rebuilt while the menu waits takes the menu along.
    platform::LoopWindow<QMenu> owned(this);
    QMenu &menu = *owned.get();
    menu.addAction(trWindow("切换城市…"), this, [this, global] { emit sigRequestCityMenu(global); });
    menu.addAction(trWindow("立即刷新"), this, [this] { requestRefresh(); });
    menu.addSeparator();
    addWidgetOpacityMenu(&menu, "DVWeatherWindow", alpha, [this](int value) { chooseAlpha(value); });
    QAction *anim = menu.addAction(trWindow("天气动画"));
    anim->setCheckable(true);
    anim->setChecked(animEnabled);
    // The toggles flip the member instead of taking the action's checked state, so the member
    // stays the one source of truth.
    connect(anim, &QAction::triggered, this, [this] { setAnimationEnabled(!animEnabled); });
    QAction *quakes = menu.addAction(trWindow("近期地震"));
    quakes->setCheckable(true);
    quakes->setChecked(quakeVisible);
    connect(quakes, &QAction::triggered, this, [this] { setQuakeVisible(!quakeVisible); });
    menu.addSeparator();
    menu.addAction(collapsed ? trWindow("展开") : trWindow("收起"), this, [this] { setCollapsed(!collapsed); });
    QAction *top = menu.addAction(trWindow("置顶"));
    top->setCheckable(true);
    top->setChecked(pinned);
    connect(top, &QAction::triggered, this, [this] { setPinned(!pinned); });
    menu.addAction(trWindow("关闭"), this, [this] { closeByUser(); });
    platform::runMenu(owned.get(), global, this);
}

void DVWeatherWindow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (hoverButton == -1 && !quakeLinkHover && hoverSource == -1) {
        return;
    }
    hoverButton = -1;
    // The hand cursor belongs to the links alone, so a hovered button needs no cursor reset.
    if (quakeLinkHover || hoverSource != -1) {
        quakeLinkHover = false;
        hoverSource = -1;
        unsetCursor();
    }
    update();
}

void DVWeatherWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tests the same conditions as updateAnimationGate apart from visibility, which the show event
    // itself stands for.
    if (animEnabled && !collapsed && hasData() && !animTimer->isActive()) {
        animTimer->start();
    }
}

void DVWeatherWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    animTimer->stop();
}

void DVWeatherWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        update();
    }
}

void DVWeatherWindow::onAnimationTick()
{
    animPhase += 0.05;
    // Normally only the animated band is repainted. Once a minute the whole window is, because
    // texts such as "今天" and the quake times depend on the clock and would otherwise go stale.
    if (lastFullPaint == 0 || widgetNowSecs() - lastFullPaint >= 60) {
        update();
    } else {
        update(currentRect());
    }
}
