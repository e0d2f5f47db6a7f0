/*
 * Keeps a snapshot of the monitors with their scales and their rectangles relative to the virtual
 * desktop, and answers scale and placement questions from it. refresh() rebuilds the snapshot
 * under the write lock and readers take the read lock; the methods ending in Locked expect the
 * caller to hold it. The scale look-ups try the snapshot, refresh once on a miss, then ask for the
 * nearest monitor in global coordinates. The free functions further down mostly work on global
 * coordinates and current monitors.
 */
#include "dovrel/core/screens/ScreenList.h"

#include "dovrel/core/screens/MonitorLookup.h"

#include <QCursor>
#include <QReadLocker>
#include <QStringList>
#include <QWidget>
#include <QWriteLocker>

#include <algorithm>

namespace {

// The first step's bound is the single-precision value of 1.1, as the
// scale tables of the shell use it.
constexpr double kFirstStep = static_cast<double>(1.1f);

// Fills only what a single monitor can tell; the scales and the relative rectangles need the whole
// list and are set in refresh(). A generic friendly name gives way to the model, and to an empty
// name when the model is generic too.
ScreenInfo screenFromMonitor(const platform::MonitorInfo &m)
{
    ScreenInfo s;
    s.deviceName = m.deviceName;
    s.deviceId = m.deviceId;
    s.friendlyName = m.friendlyName;
    if (isGenericMonitorName(s.friendlyName)) {
        s.friendlyName = m.model.trimmed();
        if (isGenericMonitorName(s.friendlyName)) {
            s.friendlyName.clear();
        }
    }
    s.monitorRect = m.geometry;
    s.workRect = m.workArea;
    s.primary = m.primary;
    s.dpiX = m.dpiX > 0 ? m.dpiX : 96.0;
    s.dpiY = m.dpiY > 0 ? m.dpiY : 96.0;
    return s;
}

// Scale of the monitor nearest a global point; 1.0 without one.
double nearestMonitorScale(const QPoint &globalPoint)
{
    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    const int index = platform::nearestMonitorIndex(monitors, globalPoint);
    if (index < 0 || !(monitors[index].dpiX > 0)) {
        return 1.0;
    }
    return dpiToScale(monitors[index].dpiX);
}

} // namespace

ScreenList::ScreenList() = default;

ScreenList &ScreenList::instance()
{
    static ScreenList *list = [] {
        auto *l = new ScreenList(); // lives to the end of the process
        l->refresh();
        return l;
    }();
    return *list;
}

// Returns false without monitors or without a primary one; a separate copyOut is then left empty.
// In the second case screens_ still holds the monitors, with their scale set but without relative
// rectangles. The aliasing checks keep the list from being copied onto itself.
bool ScreenList::refresh(std::vector<ScreenInfo> *copyOut)
{
    QWriteLocker lock(&lock_);
    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    if (copyOut && copyOut != &screens_) {
        copyOut->clear();
    }
    screens_.clear();
    for (const platform::MonitorInfo &m : monitors) {
        screens_.push_back(screenFromMonitor(m));
    }
    if (screens_.empty()) {
        return false;
    }
    QRect all;
    const ScreenInfo *primary = nullptr;
    for (ScreenInfo &s : screens_) {
        s.scale = dpiToScale(s.dpiX);
        all = all.united(s.monitorRect);
        if (s.primary) {
            primary = &s;
        }
    }
    if (!primary) {
        return false;
    }
    const double primaryScale = primary->scale;
    for (ScreenInfo &s : screens_) {
        s.scaleToPrimary = s.scale / primaryScale;
        s.virtualRect = all;
        // Subtracting the common top-left makes it (0, 0): with a monitor starting at x = -1920, a
        // work area at x = 0 moves to 1920.
        s.relWorkRect = s.workRect.translated(-all.topLeft());
        s.relMonitorRect = s.monitorRect.translated(-all.topLeft());
    }
    // Ordering by device id makes the list independent of the system's order; equal ids keep that
    // order. Sorting moves the elements, so `primary`, a pointer into the list, must not be used
    // after this.
    std::stable_sort(screens_.begin(), screens_.end(), [](const ScreenInfo &a, const ScreenInfo &b) {
        return QString::compare(a.deviceId, b.deviceId, Qt::CaseSensitive) < 0;
    });
    if (copyOut && copyOut != &screens_) {
        *copyOut = screens_;
    }
    return true;
}

std::vector<ScreenInfo> ScreenList::screens() const
{
    QReadLocker lock(&lock_);
    return screens_;
}

double ScreenList::primaryScale() const
{
    QReadLocker lock(&lock_);
    for (const ScreenInfo &s : screens_) {
        if (s.primary) {
            return s.scale;
        }
    }
    return 1.0;
}

QPoint ScreenList::virtualOrigin() const
{
    QReadLocker lock(&lock_);
    return virtualOriginLocked();
}

QPoint ScreenList::virtualOriginLocked() const
{
    // refresh() gives every screen the same virtualRect, so the first one serves for all.
    return screens_.empty() ? QPoint(0, 0) : screens_.front().virtualRect.topLeft();
}

// Returns 0.0 for a point on no screen, which callers take as a miss. With several screens, a work
// area containing the point goes before a mere monitor rectangle.
double ScreenList::scaleAtLocked(const QPoint &p) const
{
    if (screens_.size() == 1) {
        return screens_.front().relMonitorRect.contains(p) ? screens_.front().scale : 0.0;
    }
    for (const ScreenInfo &s : screens_) {
        if (s.relWorkRect.contains(p)) {
            return s.scale;
        }
    }
    for (const ScreenInfo &s : screens_) {
        if (s.relMonitorRect.contains(p)) {
            return s.scale;
        }
    }
    return 0.0;
}

// The first screen in list order that is touched wins, not the one with the largest overlap.
double ScreenList::scaleOfOverlappedWorkLocked(const QRect &r) const
{
    for (const ScreenInfo &s : screens_) {
        if (s.relWorkRect.intersects(r)) {
            return s.scale;
        }
    }
    return 0.0;
}

double ScreenList::scaleAt(const QPoint &virtualPoint)
{
    {
        // This block must end before refresh(): the write lock taken there would wait forever for
        // a read lock still held by this thread.
        QReadLocker lock(&lock_);
        const double scale = scaleAtLocked(virtualPoint);
        if (scale > 0) {
            return scale;
        }
    }
    refresh();
    QPoint origin;
    {
        QReadLocker lock(&lock_);
        const double scale = scaleAtLocked(virtualPoint);
        if (scale > 0) {
            return scale;
        }
        // Copied while the lock is held, because the fallback needs the point in global
        // coordinates.
        origin = virtualOriginLocked();
    }
    return nearestMonitorScale(virtualPoint + origin);
}

double ScreenList::scaleForRect(const QRect &virtualRect)
{
    const QPoint centre = virtualRect.center();
    // The centre decides first, and an overlapped work area only when the centre is on no screen.
    // The lambda releases its lock on return, so refresh() can run between the two calls.
    const auto lookUp = [&] {
        QReadLocker lock(&lock_);
        double scale = scaleAtLocked(centre);
        if (!(scale > 0)) {
            scale = scaleOfOverlappedWorkLocked(virtualRect);
        }
        return scale;
    };
    double scale = lookUp();
    if (scale > 0) {
        return scale;
    }
    refresh();
    scale = lookUp();
    if (scale > 0) {
        return scale;
    }
    return nearestMonitorScale(centre + virtualOrigin());
}

QRect ScreenList::ensureRectVisible(const QRect &rect, int cascadeIndex) const
{
    const std::vector<ScreenInfo> copy = screens();
    if (copy.empty() || rect.width() <= 0 || rect.height() <= 0) {
        return rect;
    }
    // A 48 by 24 pixel piece within one work area counts as visible enough, or the whole side when
    // the rectangle is smaller. A 300 by 200 window showing 50 by 30 pixels therefore stays put.
    const int needW = std::min(rect.width(), 48);
    const int needH = std::min(rect.height(), 24);
    for (const ScreenInfo &s : copy) {
        const QRect common = rect & s.relWorkRect;
        if (common.width() >= needW && common.height() >= needH) {
            return rect;
        }
    }
    QRect target = copy.front().relWorkRect;
    {
        QReadLocker lock(&lock_);
        for (const ScreenInfo &s : screens_) {
            if (s.primary) {
                target = s.relWorkRect;
                break;
            }
        }
    }
    if (target.width() <= 0 || target.height() <= 0) {
        return rect;
    }
    const int w = std::min(rect.width(), target.width());
    const int h = std::min(rect.height(), target.height());
    // Shrunk to the work area where necessary, then cascaded: index 2 starts 60 + 56 = 116 pixels
    // in on both axes if the window fits there.
    return QRect(cascadeStart(target.left(), target.width(), w, cascadeIndex, 60),
                 cascadeStart(target.top(), target.height(), h, cascadeIndex, 60), w, h);
}

// Rounds to one of five steps with 2.0 as the ceiling: 96 DPI gives 1.0, 120 gives 1.25, 144 gives
// 1.5, 168 gives 1.75, and both 192 and 288 give 2.0.
double dpiToScale(double dpi)
{
    const double ratio = dpi / 96.0;
    if (ratio < kFirstStep) {
        return 1.0;
    }
    if (ratio < 1.4) {
        return 1.25;
    }
    if (ratio < 1.6) {
        return 1.5;
    }
    if (ratio < 1.8) {
        return 1.75;
    }
    return 2.0;
}

double scaleAtGlobalPoint(const QPoint &globalPoint)
{
    return nearestMonitorScale(globalPoint);
}

double diagPointScale()
{
    QPoint point = QCursor::pos();
    const QByteArray value = qgetenv("DOVREL_DIAG_POINT");
    const QStringList parts = QString::fromLocal8Bit(value).split(QLatin1Char(','));
    // The variable replaces the cursor position only as exactly two decimal integers, such as
    // "100,200"; otherwise the cursor stays in use.
    if (!value.isNull() && parts.size() == 2) {
        bool okX = false;
        bool okY = false;
        const int x = parts[0].trimmed().toInt(&okX, 10);
        const int y = parts[1].trimmed().toInt(&okY, 10);
        if (okX && okY) {
            point = QPoint(x, y);
        }
    }
    return scaleAtGlobalPoint(point);
}

void setWidgetGlobalGeometry(QWidget *widget, const QRect &globalRect)
{
    if (!widget || globalRect.width() <= 0 || globalRect.height() <= 0) {
        return;
    }
    if (widget->isWindow()) {
        widget->setGeometry(globalRect);
    } else {
        // A child is positioned in its parent's coordinates, which are taken to start at the
        // virtual desktop's top-left corner.
        widget->setGeometry(globalRect.translated(-ScreenList::instance().virtualOrigin()));
    }
}

QRect clampRectToScreen(const QRect &rect)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return rect;
    }
    const QRect area = workAreaAtOrPrimary(rect.center());
    if (area.isNull()) {
        return rect;
    }
    // The size is kept, so a rectangle larger than the area sticks out at the right or bottom: the
    // outer max lets the left and top edges win.
    const int left = std::max(area.left(), std::min(rect.left(), area.right() - rect.width() + 1));
    const int top = std::max(area.top(), std::min(rect.top(), area.bottom() - rect.height() + 1));
    return QRect(left, top, rect.width(), rect.height());
}

QSize sizeWithinWorkArea(const QSize &size, const QPoint &globalPoint)
{
    const QRect area = workAreaAtOrPrimary(globalPoint);
    return area.isEmpty() ? size : size.boundedTo(area.size());
}

// Gives the name as the system reports it, without the generic-name replacement done in
// screenFromMonitor().
QString monitorFriendlyName(const QString &deviceName)
{
    if (deviceName.isEmpty()) {
        return QString();
    }
    for (const platform::MonitorInfo &m : currentMonitors()) {
        if (m.deviceName == deviceName) {
            return m.friendlyName;
        }
    }
    return QString();
}

// "monitor" must be the whole name, while the other two words count anywhere in it: "Generic PnP
// Monitor" is generic, "Studio Monitor" is not.
bool isGenericMonitorName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    return n.isEmpty() || n == QLatin1String("monitor") || n.contains(QLatin1String("generic"))
           || n.contains(QStringLiteral("通用"));
}
