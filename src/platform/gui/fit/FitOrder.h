#pragma once
// The order the fitting places windows in: from the bottom of the stack up.
#include <QList>

class QWidget;

namespace platform {

// Windows inside a layer (children of one parent each), from the bottom up:
// in their parent's order of children, the first one lowest.
QList<QWidget *> layerFromBottom(QList<QWidget *> windows);

// Top-level `windows` from the bottom of the stack up, as the window system
// paints them; where it cannot tell, in the order they were shown, raised or
// activated (noteRestacked).
QList<QWidget *> windowsFromBottom(const QList<QWidget *> &windows);

// `window` was shown, raised or activated just now.
void noteRestacked(QWidget *window);

} // namespace platform
