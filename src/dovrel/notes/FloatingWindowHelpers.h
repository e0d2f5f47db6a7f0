#pragma once
// Helpers shared by the floating windows of the desktop layer (note windows
// and the to-do window): the resize-edge codes of a frameless window with the
// note window's hit test and the cursor of each code (dialogs raised from the
// desktop layer are in DesktopLayerDialogs.h). GUI thread only.
#include <QString>

class QPoint;
class QSize;
class QWidget;

// The part of a frameless window's border under a point.
enum ResizeEdge : int {
    ResizeEdgeTop = 0,
    ResizeEdgeBottom = 1,
    ResizeEdgeLeft = 2,
    ResizeEdgeRight = 3,
    ResizeEdgeTopLeft = 4,
    ResizeEdgeTopRight = 5,
    ResizeEdgeBottomLeft = 6,
    ResizeEdgeBottomRight = 7,
    ResizeEdgeNone = 8,
};

// The edge of a note window of `size` (pixels) at `point` (window
// coordinates): a band of round(6 x scale) pixels; corners before edges, the
// top corners before the bottom ones, left before right. A locked note offers
// none; a collapsed one only its left and right sides.
int hitTestResizeEdge(const QPoint &point, const QSize &size, double scale, bool locked, bool collapsed);

// Sets the widget's cursor for an edge code; codes outside 0..7 give the arrow.
void setEdgeCursor(QWidget *widget, int edge);
