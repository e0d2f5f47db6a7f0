#pragma once
// The colour lists offered for desktop boxes and the background colour the
// box windows paint with. GUI thread.
#include <QColor>
#include <QList>

// The 14 opaque background colours, index = the stored "box/color-index".
const QList<QColor> &backgroundPalette();

// The 16 opaque border colours; a stored border colour that is not among
// them is put in front and stays there for the rest of the process.
QList<QColor> &borderPalette();

// With "box/color-index" stored: that palette entry (clamped into the list)
// with alpha (100 - transparency) * 255 / 100; otherwise the active theme's
// box colour with the same alpha from "box/color-trans".
QColor boxBackgroundColor();
