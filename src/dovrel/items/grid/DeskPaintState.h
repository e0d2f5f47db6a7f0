#pragma once
// The process-wide state the desktop items paint with: whether the one
// selected item shows its whole label, whether selection badges show, the
// badge pictures, and the pen and brushes of the hover and selection
// backgrounds. GUI thread only, no lock.
#include <QBrush>
#include <QPen>
#include <QPixmap>

// Set by each grid paint pass: exactly one item is selected. Initially true.
bool &expandSelectedLabel();
// Set from the setting "settings/icon_select_badge". Initially true.
bool &showSelectBadge();
// Made when the desktop's globals are set up, before items are laid out.
QPixmap &badgeHoverPixmap();
QPixmap &badgeSelectedPixmap();

// A solid opaque white pen, 1 pixel wide.
const QPen &whiteItemPen();
// Solid white brushes: hover (alpha 0x38), selected (0x60), selected and hovered (0x5a).
const QBrush &hoverItemBrush();
const QBrush &selectedItemBrush();
const QBrush &selectedHoverItemBrush();
