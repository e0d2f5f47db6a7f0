#pragma once
// What the window fitting remembers of each top-level window (inside the
// platform layer only): the place and size the user gave it while the
// screens keep it elsewhere or smaller, whether the user placed it by hand,
// whether it is folded or held by a gesture, and where its title band is.
// GUI thread only.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace platform::fitting {

// The work areas of the monitors, the primary one first.
QVector<QRect> workAreas();

qint64 areaOf(const QRect &r);
qint64 coverOf(const QRect &r, const QVector<QRect> &parts);
bool insideSomeArea(const QRect &rect, const QVector<QRect> &areas);

// The place and size the user gave a window the screens moved or made
// smaller, and the least size it had before.
struct UserPlace {
    QPoint pos;
    QSize size;
    QSize least;
    bool remembered = false;
};

// The user's place of `window`: the remembered one while the window still
// stands where the fitting put it; else (never fitted, or moved or resized
// since by the user or its own code) where it stands now, which is the
// user's from then on. A folded window's height is the one it shows.
UserPlace userPlaceBeforeFit(QWidget *window);
// `window` was fitted from `user`: remembered while it stands elsewhere or
// is smaller.
void rememberFit(QWidget *window, const UserPlace &user);
void forgetFit(QWidget *window);

// Where the window would go: its frame fitted from the user's place and
// size, as far as the screen it lies on has room. A window the user placed
// by hand that lies wholly on a screen stays there where its own place finds
// no room for the size the user gave it.
QRect fittedFrame(QWidget *window, const UserPlace &user, const QVector<QRect> &areas);
// The user's frame (the window's frame at the user's place and size).
QRect userFrameOf(const QWidget *window, const UserPlace &user);
// Puts `window` at the frame `target` (a size its least size allows) and
// remembers `user`.
void applyFrame(QWidget *window, const QRect &target, const UserPlace &user);

// The title band of `window` in global coordinates, and its height.
QRect titleBandOf(const QWidget *window);
int titleBandHeightOf(const QWidget *window);

} // namespace platform::fitting
