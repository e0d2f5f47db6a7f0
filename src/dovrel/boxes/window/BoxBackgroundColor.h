#pragma once
// What a box uses of the settings centre's appearance settings: the box fill
// colour, the active theme's box colour with the stored transparency (the
// settings-centre window itself opens through the core's SettingsCenterSeam).
// GUI thread only.
#include <QColor>

class QWidget;

// The box fill: the theme's box colour with alpha (100 - box/color-trans) x 255 / 100.
QColor boxBackgroundColor();
