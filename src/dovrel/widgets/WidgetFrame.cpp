/*
 * Carries a widget from its stored rectangle to the screen and paints its shared frame.
 * restoreWidgetPlace picks the opening rectangle and marks whether it came from the widget's own
 * settings; takeWidgetPartInFitting then relies on that mark, so it has to run second, with the
 * returned rectangle. Child widgets use coordinates relative to the virtual origin and pinned
 * windows use global ones, so code that crosses between the two shifts by that origin. The flash
 * state belongs to the caller, and the paint helpers share the radius that paintWidgetPanel
 * returns.
 */
#include "dovrel/widgets/WidgetFrame.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "dovrel/core/base/OutsideOpener.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cmath>

QVariant readWidgetSetting(const char *group, const char *key, const QVariant &fallback)
{
    CDataConfig *config = dataConfig();
    // The config object is shared, so the group opened here must be closed before returning, or
    // later keys would land under it.
    config->beginGroup(QLatin1String(group));
    const QVariant value = config->value(QLatin1String(key), fallback);
    config->endGroup();
    return value;
}

void writeWidgetSetting(const char *group, const char *key, const QVariant &value)
{
    CDataConfig *config = dataConfig();
    config->beginGroup(QLatin1String(group));
    config->setValue(QLatin1String(key), value);
    config->sync();
    config->endGroup();
}

bool widgetScalesEqual(double a, double b)
{
    // The tolerance is relative: 1.25 and 1.25 + 1e-15 match, since 0.001 is below 1.25. Zero
    // matches only zero.
    return std::fabs(a - b) * 1000000000000.0 <= std::fmin(std::fabs(a), std::fabs(b));
}

void placeWidgetPinned(QWidget *widget, bool pinned)
{
    // Geometry and visibility are read first because setParent hides the widget and changes what
    // its position is relative to.
    QRect rect = widget->geometry();
    const bool wasVisible = widget->isVisible();
    const QPoint origin = ScreenList::instance().virtualOrigin();
    if (pinned) {
        // With the origin at (-1920, 0), a child at (100, 50) becomes a window at (-1820, 50);
        // unpinning subtracts the same origin.
        rect.translate(origin);
        widget->setAttribute(Qt::WA_TranslucentBackground, true);
        unregisterSnapWindow(widget);
        widget->setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    } else {
        rect.translate(-origin);
        widget->setAttribute(Qt::WA_TranslucentBackground, false);
        IHostWindow *host = hostWindow();
        IDesktopWindow *hub = host ? host->desktopWindow() : nullptr;
        widget->setParent(hub ? hub->widget() : nullptr, Qt::WindowFlags());
        registerSnapWindow(widget);
    }
    widget->setGeometry(rect);
    if (wasVisible) {
        widget->show();
        widget->raise();
    }
}

QRect widgetGlobalRect(const QWidget *widget)
{
    QRect rect = widget->geometry();
    // A window's geometry is already global, so only a child is shifted.
    if (!widget->isWindow()) {
        rect.translate(ScreenList::instance().virtualOrigin());
    }
    return rect;
}

QRect restoreWidgetPlace(QWidget *widget, const QRect &stored, const QRect &legacy, QSize size, int minHeight,
                        double scale, int defaultDown)
{
    const QRect r = stored.isValid() ? stored : legacy;
    // A valid but too small `stored` does not fall back to `legacy`; it leads to the default
    // place. For a size 300 wide, a stored width of 150 passes and 149 does not.
    const bool ownPlace = r.isValid() && r.width() >= size.width() / 2 && r.height() >= minHeight;
    setHubChildOwnPlace(widget, ownPlace);
    if (ownPlace) {
        setWidgetGlobalGeometry(widget, clampRectToScreen(QRect(r.topLeft(), size)));
        // Returns the unclamped corner although the widget was put on a screen, so the wanted
        // place survives a missing monitor.
        return QRect(r.topLeft(), size);
    }
    // Stands in when no screen is primary. Its zero height makes it empty, which skips the search
    // for a clear place below.
    QRect area(0, 0, 1280, 0);
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        if (screen.primary) {
            area = screen.workRect;
            break;
        }
    }
    // For a work area 1920 wide starting at 0, scale 1 and width 300, right() is 1919 and the left
    // edge is 1579.
    const QPoint topLeft(area.right() - qRound(40 * scale) - size.width(), area.top() + defaultDown);
    QRect place = clampRectToScreen(QRect(topLeft, size));
    if (!area.isEmpty()) {
        // The first time, beside the boxes and the toolbox where there is room
        // (found in the desktop window's coordinates).
        const QPoint origin = ScreenList::instance().virtualOrigin();
        place = placeClearOfDesktop(place.translated(-origin), area.translated(-origin), widget).translated(origin);
    }
    setWidgetGlobalGeometry(widget, place);
    // Where it opens, at the size its rule gives it: a crowded small screen
    // may show it smaller there for now, but that is no size it wants.
    return QRect(place.topLeft(), size);
}

void showWidgetWindow(QWidget *widget, bool pinPending, const std::function<void()> &applyPin,
                      const std::function<void()> &flash)
{
    // Pinning comes before the visibility check and show(), so the widget appears in its final
    // window form.
    if (pinPending) {
        applyPin();
    }
    const bool wasVisible = widget->isVisible();
    widget->show();
    widget->raise();
    if (wasVisible) {
        flash();
    }
}

void takeWidgetPartInFitting(QWidget *widget, const QRect &opening, std::function<int(const QWidget *)> strip,
                             const QString &key)
{
    platform::FitTraits traits;
    traits.anchored = true;
    traits.stripHeight = std::move(strip);
    platform::setFitTraits(widget, traits);
    // Where it opens (its stored corner as stored, else the first place found
    // for it), at the size its rule gives it, is what it wants, unless a place
    // was kept.
    platform::WantedPlace wanted;
    wanted.rect = opening;
    platform::setWantedPlace(widget, wanted);
    // A widget restored from its own settings is kept by that store, others by the place book.
    rememberPlaceAs(widget, key, hubChildHasOwnPlace(widget) ? PlaceKeeping::OwnStore : PlaceKeeping::Book);
    // A place kept for it stands; its size is always its rule's.
    wantWidgetSize(widget, opening.size());
}

void wantWidgetSize(QWidget *widget, const QSize &size)
{
    platform::WantedPlace wanted = platform::wantedPlace(widget);
    // A null rectangle means no wanted place to resize yet. An unchanged size with scale 0 needs
    // no second write.
    if (wanted.rect.isNull() || (wanted.rect.size() == size && wanted.scale == 0)) {
        return;
    }
    wanted.rect.setSize(size);
    wanted.scale = 0; // its own scale gives it its size: the fitting does not scale it
    platform::setWantedPlace(widget, wanted);
}

void moveWidgetByDrag(QWidget *widget, const QPoint &pressPos, const QPoint &delta, bool pinned)
{
    // Computed from the position at the press, not the current one, so a snap during the drag does
    // not add up and the widget can pull free again.
    QRect moved(pressPos + delta, widget->size());
    if (!pinned) {
        moved = snapMovedRect(widget, moved);
    }
    widget->move(moved.topLeft());
}

namespace {
WidgetUrlHandler &urlHandler()
{
    // An empty function means no handler is set, which sends openWidgetUrl to the system.
    static WidgetUrlHandler handler;
    return handler;
}
} // namespace

void setWidgetUrlHandler(WidgetUrlHandler handler)
{
    urlHandler() = std::move(handler);
}

void openWidgetUrl(const QString &url)
{
    if (urlHandler()) {
        urlHandler()(url);
    } else {
        openOutside(QUrl(url));
    }
}

void startWidgetFlash(QTimer *timer, bool &on, int &ticks)
{
    ticks = 5;
    on = true;
    timer->start();
}

void widgetFlashTick(QTimer *timer, bool &on, int &ticks)
{
    on = !on;
    // Starting lit with 5 ticks, the first four toggle off, on, off, on; the fifth stops the timer
    // and leaves the flash off.
    if (--ticks <= 0) {
        timer->stop();
        on = false;
    }
}

void addWidgetOpacityMenu(QMenu *menu, const char *context, int alpha, const std::function<void(int)> &choose)
{
    static const int kPercents[] = {100, 90, 80, 70, 60, 50};
    static const int kAlphas[] = {255, 230, 204, 179, 153, 128};
    QMenu *opacity = menu->addMenu(QCoreApplication::translate(context, "透明度"));
    for (int i = 0; i < 6; ++i) {
        QAction *entry = opacity->addAction(QCoreApplication::translate(context, "%1%").arg(kPercents[i]));
        entry->setCheckable(true);
        // Neighbouring alphas are at least 25 apart, so at most one entry is checked: 225 checks
        // 90%, while 217 checks none.
        entry->setChecked(std::abs(alpha - kAlphas[i]) < 7);
        const int value = kAlphas[i];
        // Both are captured by copy because the entry fires after this function and its loop
        // variables are gone.
        QObject::connect(entry, &QAction::triggered, menu, [choose, value] { choose(value); });
    }
}

double paintWidgetPanel(QPainter &p, const QSize &size, int alpha, double scale)
{
    // Capped at half the shorter side: at scale 1 a panel 200 by 20 gets radius 10 instead of 12.
    const double radius = std::fmax(0.0, std::fmin(12 * scale, std::fmin(size.width(), size.height()) / 2.0));
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
    // On top without a compositor: the wallpaper under the tint.
    paintWallpaperBackdrop(p, dynamic_cast<QWidget *>(p.device()));
    p.save();
    p.setClipPath(panel);
    p.fillRect(QRect(QPoint(0, 0), size), QColor(30, 32, 38, alpha));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1 px pen on the edge pixels, so the border stays inside the
    // panel.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius, radius);
    return radius;
}

void paintWidgetFlash(QPainter &p, const QSize &size, double radius, double bandHeight, bool clipToFrame)
{
    const double inner = std::fmax(0.0, radius - 1);
    QPainterPath frame;
    // A 2 px pen centred 1 px inside covers the outermost two pixels; the radius shrinks by the
    // same 1 px to follow the panel's corner.
    frame.addRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), inner, inner);
    p.setPen(QPen(QColor(120, 190, 255), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
    p.save();
    p.setClipPath(clipToFrame ? frame : panel);
    p.fillRect(QRectF(0, 0, size.width(), bandHeight), QColor(120, 190, 255, 100));
    p.restore();
}

void paintWidgetTitleButtons(QPainter &p, const QRect (&rects)[3], int hover, bool collapsed, double scale)
{
    const int ids[] = {36, collapsed ? 22 : 21, 0};
    p.setFont(iconFont(scale, 13));
    for (int i = 0; i < 3; ++i) {
        // An index outside 0 to 2, such as -1, highlights no button.
        if (i == hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 32));
            p.drawRoundedRect(rects[i], 5 * scale, 5 * scale);
        }
        p.setPen(i == hover ? QColor(240, 244, 250) : QColor(146, 155, 170));
        p.drawText(rects[i], Qt::AlignCenter, iconButtonText(ids[i]));
    }
}
