#pragma once
// What a box uses of the settings centre: the box fill colour and the
// settings-centre window. The settings centre replaces both; until then the
// fill is the active theme's box colour with the stored transparency and the
// window only logs. GUI thread only.
#include <QColor>

class QWidget;

// The box fill: the theme's box colour with alpha (100 - box/color-trans) x 255 / 100.
QColor boxBackgroundColor();

// Opens the settings centre for `owner`; returns the window to show (null
// while there is none).
QWidget *showSettingsCenter(QWidget *owner);

using SettingsCenterOpener = QWidget *(*)(QWidget *owner);
// nullptr restores the stand-in.
void setSettingsCenterOpener(SettingsCenterOpener opener);
