#pragma once
// What the weather and news widgets share about their frame: their settings
// group, placement in the desktop layer or pinned on top, the stored place
// and keeping it on a screen. GUI thread.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>

class QMenu;
class QPainter;
class QTimer;
class QWidget;

QVariant readWidgetSetting(const char *group, const char *key, const QVariant &fallback);
// Sets one value of the group and syncs the settings store.
void writeWidgetSetting(const char *group, const char *key, const QVariant &value);

// Scales equal up to rounding (the difference times 10^12 is at most the smaller one).
bool widgetScalesEqual(double a, double b);

// Moves a widget between the desktop layer (a child of the hub, snapping) and
// a translucent parentless tool window that stays on top, keeping its place on
// the screen and its visibility.
void placeWidgetPinned(QWidget *widget, bool pinned);

// The widget's rectangle in global coordinates (a child's moved by the origin).
QRect widgetGlobalRect(const QWidget *widget);

// The place of a widget of size w x h: the stored rectangle's top-left when it is
// at least w / 2 wide and `minHeight` high (`stored`, else `legacy` when `stored`
// is invalid), else `defaultDown` below and 40 * scale left of the primary work
// area's top-right corner, moved clear of the boxes, the toolbox and the
// desktop's items where the work area has room; applied, brought onto a
// screen. Returns that place as found (global) at the size w x h, which the
// widget wants: a stored place on a screen that is gone is kept as it was, and
// a size a crowded small screen made smaller is not kept.
QRect restoreWidgetPlace(QWidget *widget, const QRect &stored, const QRect &legacy, QSize size, int minHeight,
                        double scale, int defaultDown);

// Shows and raises a widget the user asked for: first pinned when its stored
// pin is still pending (`applyPin`), then flashed (`flash`) when it was already
// visible.
void showWidgetWindow(QWidget *widget, bool pinPending, const std::function<void()> &applyPin,
                      const std::function<void()> &flash);

// The widget (weather, news) takes part in the one fitting: it folds to its
// title strip (`strip`: its height now), its sizes are its own rule's at its
// own scale (the fitting does not scale them), and what it wants is
// `opening` (global, unfolded), unless a place was kept for it as `key`.
void takeWidgetPartInFitting(QWidget *widget, const QRect &opening, std::function<int(const QWidget *)> strip,
                             const QString &key);
// The widget's rule gives it `size` now (more rows to show, a new scale):
// what it wants from now on, at the place it wants.
void wantWidgetSize(QWidget *widget, const QSize &size);

// A window drag: the widget's rectangle at `pressPos` + `delta`, snapped to the
// edges unless pinned; the widget moves to its top-left.
void moveWidgetByDrag(QWidget *widget, const QPoint &pressPos, const QPoint &delta, bool pinned);

// Opens an address with the system's handler for it, or hands it to the
// handler a test set (nullptr restores the system's).
using WidgetUrlHandler = std::function<void(const QString &url)>;
void setWidgetUrlHandler(WidgetUrlHandler handler);
void openWidgetUrl(const QString &url);

// The attention flash: five ticks of 180 ms, on, off, on, off, on.
void startWidgetFlash(QTimer *timer, bool &on, int &ticks);
void widgetFlashTick(QTimer *timer, bool &on, int &ticks);

// The opacity submenu: 100% to 50% for the alpha values 255 to 128, the entry
// within 7 of `alpha` checked; `choose` gets the chosen alpha. Texts in `context`.
void addWidgetOpacityMenu(QMenu *menu, const char *context, int alpha, const std::function<void(int)> &choose);

// The rounded translucent panel with its 1 px border; the radius used.
double paintWidgetPanel(QPainter &p, const QSize &size, int alpha, double scale);
// The flash frame and the flashed title band of `bandHeight` device pixels,
// clipped to the frame or to the panel's outline.
void paintWidgetFlash(QPainter &p, const QSize &size, double radius, double bandHeight, bool clipToFrame);
// The refresh, collapse (expand) and close glyphs in their rectangles.
void paintWidgetTitleButtons(QPainter &p, const QRect (&rects)[3], int hover, bool collapsed, double scale);
