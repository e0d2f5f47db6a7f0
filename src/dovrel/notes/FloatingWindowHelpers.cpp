/*
 * Turns a point on a frameless window into an edge code, and an edge code into a resize cursor.
 * The two functions share no state, so the result of the hit test can be passed straight to the
 * cursor function.
 */
#include "dovrel/notes/FloatingWindowHelpers.h"


#include <QCursor>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <algorithm>

int hitTestResizeEdge(const QPoint &point, const QSize &size, double scale, bool locked, bool collapsed)
{
    // Both limits are inclusive, so a band is m + 1 pixels deep: at scale 1.5 and width 200, m is
    // 9, x up to 9 counts as left and x from 190 as right.
    const int m = qRound(6 * scale);
    const int right = (size.width() - 1) - m;
    const int bottom = (size.height() - 1) - m;
    const bool nearLeft = point.x() <= m;
    const bool nearRight = point.x() >= right;
    const bool nearTop = point.y() <= m;
    const bool nearBottom = point.y() >= bottom;
    if (locked) {
        return ResizeEdgeNone;
    }
    if (collapsed) {
        return nearLeft ? ResizeEdgeLeft : nearRight ? ResizeEdgeRight : ResizeEdgeNone;
    }
    // Corners are tested first because a corner point also passes the single-side tests below.
    if (nearTop && nearLeft) {
        return ResizeEdgeTopLeft;
    }
    if (nearTop && nearRight) {
        return ResizeEdgeTopRight;
    }
    if (nearBottom && nearLeft) {
        return ResizeEdgeBottomLeft;
    }
    if (nearBottom && nearRight) {
        return ResizeEdgeBottomRight;
    }
    if (!nearBottom && nearLeft) {
        return ResizeEdgeLeft;
    }
    if (!nearBottom && nearRight) {
        return ResizeEdgeRight;
    }
    if (nearTop) {
        return ResizeEdgeTop;
    }
    return nearBottom ? ResizeEdgeBottom : ResizeEdgeNone;
}

void setEdgeCursor(QWidget *widget, int edge)
{
    if (!widget) {
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (edge) {
    case ResizeEdgeTop:
    case ResizeEdgeBottom:
        shape = Qt::SizeVerCursor;
        break;
    case ResizeEdgeLeft:
    case ResizeEdgeRight:
        shape = Qt::SizeHorCursor;
        break;
    case ResizeEdgeTopLeft:
    case ResizeEdgeBottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case ResizeEdgeTopRight:
    case ResizeEdgeBottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    // ResizeEdgeNone ends up here too, so passing on a miss puts the arrow back.
    default:
        break;
    }
    widget->setCursor(shape);
}
