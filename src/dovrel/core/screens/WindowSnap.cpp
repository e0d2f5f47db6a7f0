#include "dovrel/core/screens/WindowSnap.h"

#include "dovrel/core/screens/MonitorLookup.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

#include <cstdlib>

namespace {

struct SnapLines {
    QVector<int> x;
    QVector<int> y;
};

void addRectLines(SnapLines &lines, const QRect &r)
{
    lines.x << r.left() << r.left() + r.width();
    lines.y << r.top() << r.top() + r.height();
}

SnapLines candidateLines(const QWidget *self)
{
    SnapLines lines;
    for (const QPointer<QWidget> &entry : snapWindows()) {
        const QWidget *w = entry.data();
        if (w && w != self && w->isVisible()) {
            addRectLines(lines, w->geometry());
        }
    }
    for (const QRect &area : snapScreenAreas()) {
        addRectLines(lines, area);
    }
    if (const QWidget *parent = self->parentWidget()) {
        lines.x << 0 << parent->width();
        lines.y << 0 << parent->height();
    }
    return lines;
}

// The delta that moves `edge` onto the nearest candidate within the snap
// distance (the first of equal distance); 0 when none is that near.
int bestDelta(int edge, const QVector<int> &candidates)
{
    int best = 0;
    int bestAbs = kSnapDistance + 1;
    for (int c : candidates) {
        const int delta = c - edge;
        if (std::abs(delta) <= kSnapDistance && std::abs(delta) < bestAbs) {
            best = delta;
            bestAbs = std::abs(delta);
        }
    }
    return best;
}

// The shift of a moved span: the far edge's delta when it is strictly nearer
// (or the near edge has none), else the near edge's.
int moveShift(int nearEdge, int farEdge, const QVector<int> &candidates)
{
    const int dFar = bestDelta(farEdge, candidates);
    const int dNear = bestDelta(nearEdge, candidates);
    if (dFar != 0 && (dNear == 0 || std::abs(dFar) < std::abs(dNear))) {
        return dFar;
    }
    return dNear;
}

// Snaps the two edge lines [start, end] of a resized span; the result keeps a
// length above 1 px.
void resizeSpan(int &start, int &end, bool moveStart, bool moveEnd, const QVector<int> &candidates)
{
    if (moveStart) {
        const int newStart = start + bestDelta(start, candidates);
        if (end - newStart > 1) {
            start = newStart;
        }
    }
    if (moveEnd) {
        const int newEnd = end + bestDelta(end, candidates);
        if (newEnd - start > 1) {
            end = newEnd;
        }
    }
}

} // namespace

QVector<QPointer<QWidget>> &snapWindows()
{
    static QVector<QPointer<QWidget>> windows;
    return windows;
}

QVector<QRect> &snapScreenAreas()
{
    static QVector<QRect> areas;
    return areas;
}

void registerSnapWindow(QWidget *widget)
{
    if (!widget) {
        return;
    }
    for (const QPointer<QWidget> &entry : snapWindows()) {
        if (entry.data() == widget) {
            return;
        }
    }
    snapWindows().append(widget);
}

void unregisterSnapWindow(QWidget *widget)
{
    QVector<QPointer<QWidget>> &list = snapWindows();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [widget](const QPointer<QWidget> &e) { return e.isNull() || e.data() == widget; }),
               list.end());
}

QRect snapMovedRect(QWidget *widget, const QRect &rect)
{
    if (!widget) {
        return rect;
    }
    const SnapLines lines = candidateLines(widget);
    const int dx = moveShift(rect.left(), rect.left() + rect.width(), lines.x);
    const int dy = moveShift(rect.top(), rect.top() + rect.height(), lines.y);
    return rect.translated(dx, dy);
}

QRect snapResizedRect(QWidget *widget, const QRect &rect, int edges)
{
    if (!widget || edges == 0) {
        return rect;
    }
    const SnapLines lines = candidateLines(widget);
    int left = rect.left();
    int right = rect.left() + rect.width();
    int top = rect.top();
    int bottom = rect.top() + rect.height();
    resizeSpan(left, right, edges & SnapLeft, edges & SnapRight, lines.x);
    resizeSpan(top, bottom, edges & SnapTop, edges & SnapBottom, lines.y);
    return QRect(left, top, right - left, bottom - top);
}

namespace {

// By the frame where the window has one: the frame is what the user sees
// (before the window exists it is the widget's own rectangle).
void centreOnArea(QWidget *dialog, const QRect &area)
{
    const QRect g = dialog->frameGeometry();
    const int left = (area.left() + area.right()) / 2 - (g.right() - g.left()) / 2;
    const int top = (area.top() + area.bottom()) / 2 - (g.bottom() - g.top()) / 2;
    dialog->move(left, top);
}

// A dialog knows the size it shows with only while it is being shown: a
// message box lays itself out in its own show handler, after every event
// filter has seen the show, and again on the layout request that follows.
// This filter lets the dialog handle its first show, centres the laid-out
// dialog before its window appears, keeps it centred through the resizes
// that come before it is first painted, and goes.
class CentreWhenShown : public QObject {
public:
    CentreWhenShown(QWidget *dialog, const QRect &area)
        : QObject(dialog)
        , area_(area)
    {
        setObjectName(QStringLiteral("dvCentreWhenShown"));
        dialog->installEventFilter(this);
    }

    void setArea(const QRect &area) { area_ = area; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent()) {
            return false;
        }
        auto *dialog = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            if (shown_) {
                return false;
            }
            shown_ = true;
            // The dialog's own show handling, once, here instead of after us,
            // and the layout it asked for meanwhile.
            static_cast<QObject *>(dialog)->event(event);
            QCoreApplication::sendPostedEvents(dialog, QEvent::LayoutRequest);
            centreOnArea(dialog, area_);
            return true;
        case QEvent::Resize:
            if (shown_) {
                centreOnArea(dialog, area_);
            }
            return false;
        case QEvent::Paint:
        case QEvent::Hide:
            if (shown_) {
                dialog->removeEventFilter(this);
                setObjectName(QString());
                deleteLater();
            }
            return false;
        default:
            return false;
        }
    }

private:
    QRect area_;
    bool shown_ = false;
};

} // namespace

void centerDialogOnArea(QWidget *dialog, const QRect &area)
{
    if (!dialog || area.isNull()) {
        return;
    }
    if (!dialog->isVisible()) {
        // The size the dialog would take when shown, as far as it is known now.
        dialog->ensurePolished();
        if (!dialog->testAttribute(Qt::WA_Resized)) {
            dialog->adjustSize();
        }
        auto *pending = dialog->findChild<CentreWhenShown *>(QStringLiteral("dvCentreWhenShown"),
                                                             Qt::FindDirectChildrenOnly);
        if (pending) {
            pending->setArea(area);
        } else {
            new CentreWhenShown(dialog, area);
        }
    }
    centreOnArea(dialog, area);
}

void centerDialogOnCursorScreen(QWidget *dialog)
{
    if (!dialog) {
        return;
    }
    centerDialogOnArea(dialog, workAreaAtOrPrimary(QCursor::pos()));
    dialog->raise();
    dialog->activateWindow();
}
