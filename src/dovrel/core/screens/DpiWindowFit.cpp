// Re-scaling one registered window and keeping its title band on a screen.
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/DpiManagerState.h"
#include "dovrel/core/screens/MonitorLookup.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// When the size computed from the logical size falls below either bound, applyDpiChange scales the
// current geometry instead; a dvdpi_logh of 0, for one, gives a height of 0.
constexpr int kMinRescaleWidth = 50;
constexpr int kMinRescaleHeight = 30;

QString className(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className());
}

int scaledRounded(int value, double factor)
{
    return qRound(value * factor);
}

// A widget that implements DpiTitleBand gives its own height; others get 36 units times the scale,
// at least 24, so scale 1.5 gives 54 and 0.5 gives 24. The final floor of 12 matters only for a
// height the widget reports itself.
int titleBandHeight(QWidget *widget)
{
    int height;
    if (const auto *band = dynamic_cast<const DpiTitleBand *>(widget)) {
        height = band->dpiTitleBandHeight();
    } else {
        double scale = widgetScale(widget);
        // Written as a negation so that NaN falls back to 1.0 as well as zero and negative scales.
        if (!(scale > 0)) {
            scale = 1.0;
        }
        height = std::max(24, qRound(36 * scale));
    }
    return std::max(12, height);
}

// Can be empty; bandVisible then returns false and nearestAvailableArea uses its fallback.
QVector<QRect> usableAreas()
{
    QVector<QRect> areas;
    for (const platform::MonitorInfo &m : currentMonitors()) {
        if (m.workArea.width() > 0 && m.workArea.height() > 0) {
            areas.append(m.workArea);
        }
    }
    return areas;
}

// One area alone must show at least 48 by 18 pixels of the band, or its whole width or height
// where that is smaller. Pieces on two monitors are not added up.
bool bandVisible(const QRect &band, const QVector<QRect> &areas)
{
    const int needW = std::min(band.width(), 48);
    const int needH = std::min(band.height(), 18);
    for (const QRect &a : areas) {
        const QRect common = band & a;
        if (!common.isEmpty() && common.width() >= needW && common.height() >= needH) {
            return true;
        }
    }
    return false;
}

// Distance along one axis from a coordinate to the span [first, last].
int axisDistance(int v, int first, int last)
{
    return v < first ? first - v : (v > last ? v - last : 0);
}

// Measures from the band's centre, adding the horizontal and vertical distances; a centre inside
// an area has distance 0. On a tie the earlier area wins. Without areas it gives the primary
// monitor's work area, or the band itself when there is no primary.
QRect nearestAvailableArea(const QRect &band, const QVector<QRect> &areas)
{
    const QPoint c = band.center();
    const QRect *best = nullptr;
    long long bestDistance = 0;
    for (const QRect &a : areas) {
        const long long d = static_cast<long long>(axisDistance(c.x(), a.left(), a.right()))
                            + axisDistance(c.y(), a.top(), a.bottom());
        if (!best || d < bestDistance) {
            best = &a;
            bestDistance = d;
        }
    }
    if (best) {
        return *best;
    }
    const QVector<platform::MonitorInfo> monitors = currentMonitors();
    const int primary = primaryMonitorIndex(monitors);
    return primary >= 0 ? monitors[primary].workArea : band;
}

// Smallest shift along one axis that brings [start, start + size) inside the
// area; a span larger than the area goes to the area's start.
int shiftInto(int start, int size, int areaStart, int areaSize)
{
    if (size > areaSize || start < areaStart) {
        return areaStart - start;
    }
    // Start 1800 and size 400 in an area from 0 to 1920 end at 2200, so the shift is -280.
    if (start + size > areaStart + areaSize) {
        return areaStart + areaSize - (start + size);
    }
    return 0;
}

} // namespace

// True only when a new scale was applied to a visible widget. A hidden one returns before its
// properties are touched, so a later call can still see the change.
bool applyDpiChange(QWidget *widget)
{
    if (!widget || !widget->isVisible()) {
        return false;
    }
    const double newScale = widgetScale(widget);
    const double oldScale = widget->property("dvdpi_scale").toDouble();
    const int logW = widget->property("dvdpi_logw").toInt();
    const int logH = widget->property("dvdpi_logh").toInt();
    // A property never set reads as 0, so a widget without a recorded scale or width only gets its
    // properties set here, with no resize and no callback. The height is not tested here; the
    // minimum check below catches it.
    if (!(oldScale > 0) || logW < 1 || std::abs(newScale - oldScale) < 0.01) {
        setDpiProperties(widget, newScale);
        return false;
    }
    if (platform::hasFitTraits(widget)) {
        // Its size on the new screen is the fitting's: only its content
        // follows the new scale.
        setDpiProperties(widget, newScale);
        dpiLog(QStringLiteral("DPI-CHANGE %1 scale %2 -> %3 (fitted)")
                   .arg(className(widget))
                   .arg(oldScale, 0, 'f', 2)
                   .arg(newScale, 0, 'f', 2));
        if (const DpiScaleCallback callback = dpiState().windows.value(widget)) {
            callback(newScale);
        }
        // Requested after the callback, which may have changed the content.
        platform::refitWindowsSoon();
        return true;
    }
    const QRect oldGeo = widget->geometry();
    const double ratio = newScale / oldScale;
    int w = qRound(logW * newScale);
    int h = qRound(logH * newScale);
    if (w < kMinRescaleWidth || h < kMinRescaleHeight) {
        w = scaledRounded(oldGeo.width(), ratio);
        h = scaledRounded(oldGeo.height(), ratio);
    }
    // The window grows or shrinks around its centre: 400x300 at (100,100) has centre (299,249),
    // and at 600x450 it starts at (-1,24). The result may leave the screen, as nothing here checks
    // for that.
    const QPoint c = oldGeo.center();
    const QRect newGeo(c.x() - w / 2, c.y() - h / 2, w, h);
    dpiLog(QStringLiteral("DPI-CHANGE %1 geoms %2 -> %3 scale %4 -> %5")
               .arg(className(widget), formatRectDiag(oldGeo), formatRectDiag(newGeo))
               .arg(oldScale, 0, 'f', 2)
               .arg(newScale, 0, 'f', 2));

    // Qt holds a widget to its minimum size, so the old minimum would block a smaller geometry; it
    // is cleared first and dealt with after the callback.
    const QSize oldMin = widget->minimumSize();
    widget->setMinimumSize(0, 0);
    widget->setGeometry(newGeo);
    setDpiProperties(widget, newScale);
    const DpiScaleCallback callback = dpiState().windows.value(widget);
    if (callback) {
        callback(newScale);
    }
    const QSize nowMin = widget->minimumSize();
    // A minimum the callback set on both sides stays. Otherwise the old one returns scaled, if it
    // had both sides: 200x100 going from scale 1.0 to 1.5 becomes 300x150.
    if (!(nowMin.width() >= 1 && nowMin.height() >= 1) && oldMin.width() > 0 && oldMin.height() > 0) {
        const auto atLeastOne = [](int v) { return v < 1 ? 0 : v; };
        widget->setMinimumSize(atLeastOne(scaledRounded(oldMin.width(), ratio)),
                               atLeastOne(scaledRounded(oldMin.height(), ratio)));
    }
    return true;
}

// Only the title band counts: a window whose lower part hangs off the screen stays put as long as
// enough of its band shows.
void ensureWindowOnScreen(QWidget *widget, bool cascade, int index)
{
    // The guard property is set around the move below, since move() can deliver a move event whose
    // handler calls this again before it returns.
    if (!widget || widget->property("dvdpi_ensure_guard").toBool() || platform::hasFitTraits(widget)) {
        return; // the fitting keeps it wholly on a screen
    }
    QRect rect = widget->geometry();
    // A child's geometry is relative to its parent, while the work areas are in screen
    // coordinates.
    if (!widget->isWindow()) {
        rect.translate(ScreenList::instance().virtualOrigin());
    }
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const QRect band(rect.left(), rect.top(), rect.width(), std::min(rect.height(), titleBandHeight(widget)));
    const QVector<QRect> areas = usableAreas();
    if (bandVisible(band, areas)) {
        return;
    }
    const QRect area = nearestAvailableArea(band, areas);
    // Any overlap with an area, however small, selects the smallest shift; cascading is for bands
    // wholly outside every area.
    const bool partly = std::any_of(areas.begin(), areas.end(), [&](const QRect &a) { return a.intersects(band); });
    QPoint delta;
    if (partly || !cascade) {
        delta = QPoint(shiftInto(band.left(), band.width(), area.left(), area.width()),
                       shiftInto(band.top(), band.height(), area.top(), area.height()));
    } else {
        // The size is capped only to compute the start position; the widget itself is not resized.
        const int w = std::min(rect.width(), area.width());
        const int h = std::min(rect.height(), area.height());
        delta = QPoint(cascadeStart(area.left(), area.width(), w, index, 40) - rect.left(),
                       cascadeStart(area.top(), area.height(), h, index, 40) - rect.top());
    }
    if (delta.isNull()) {
        return;
    }
    widget->setProperty("dvdpi_ensure_guard", true);
    // The shift is added to pos() because rect may be in screen coordinates; a difference holds in
    // either system.
    widget->move(widget->pos() + delta);
    widget->setProperty("dvdpi_ensure_guard", false);
    dpiLog(QStringLiteral("ENSURE %1 band=%2 area=%3 delta=%4,%5 fully=%6")
               .arg(className(widget), formatRectDiag(band), formatRectDiag(area))
               .arg(delta.x())
               .arg(delta.y())
               .arg(cascade ? 1 : 0));
}
