#pragma once
// Helpers shared by the floating windows of the desktop layer (note windows
// and the to-do window): the resize-edge codes of a frameless window with the
// note window's hit test and the cursor of each code, dialogs raised from the
// desktop layer, and the product-titled warning box. GUI thread only.
#include <QString>

class QFileDialog;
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

// True when the widget's top-level window, or the widget or one of its
// ancestors up to it, carries the dynamic property "dvDesktopLayer" = true.
// The hub window of the desktop layer carries it; here it is a child of the
// host window, so the ancestors are asked too.
bool isOnDesktopLayer(const QWidget *widget);

// Runs a file dialog modally and returns its result (0 for a null dialog).
// From a desktop-layer anchor the dialog is Qt's own widget, at least
// 820 x 560, centred over the anchor inside its screen.
int execDialogFromDesktopLayer(QFileDialog *dialog, QWidget *anchor);

// A save-file dialog (no parent from the desktop layer); the chosen path, or
// an empty text when cancelled or nothing was chosen. No suffix is added.
QString getSaveFileNameFromDesktopLayer(QWidget *parent, const QString &caption, const QString &startPath,
                                        const QString &filter);

// A modal warning box without parent, titled with the product name, with one OK button.
void showWarningBox(const QString &message);

// The same box raised from `widget`: without parent from the desktop layer,
// else with the widget as parent.
void showWarningBoxFrom(QWidget *widget, const QString &message);

