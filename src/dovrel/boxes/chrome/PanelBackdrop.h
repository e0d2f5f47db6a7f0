#pragma once
// The colour a themed panel (a box, the toolbox) shows on average: its fill
// and theme image over the wallpaper under it, or over the dark bare desktop
// while no wallpaper has been drawn (the host's plain fill only flashes until
// the wallpaper covers it). Its texts take their colours from it
// (boxTextPalette). GUI thread.
#include <QColor>
#include <QPixmap>
#include <QString>

class QRect;

// What lies under a panel outside any wallpaper.
extern const QColor kBareDesktop;

// `wallpaper`: the wallpaper under the panel (null while none is drawn);
// `image`: the theme image at the panel's size (may be null).
QColor panelBackdropColour(const QPixmap &wallpaper, const QColor &fill, const QColor &border, const QPixmap &image);

// What decides a panel's backdrop: its rectangle on the virtual desktop and
// the generation of the wallpaper drawn under it. The panel picks its text
// colours again when this changes.
QString panelBackdropKey(const QRect &global, quint64 wallpaperGeneration);
