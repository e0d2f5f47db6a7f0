#pragma once
// Where a window goes the first time it opens: its preferred place when that
// covers nothing, else the nearest place inside the area that leaves the
// desktop's items and the other windows on the desktop layer uncovered.
#include <QList>
#include <QRect>
#include <QVector>

class QWidget;

// `preferred` when it lies inside `area` and meets none of `taken`; else the
// free place of its size nearest to it, tried on a grid of `step` pixels
// (at least 1) inside `area`; else the place that covers the least of
// `taken`. A window larger than the area keeps `preferred`.
QRect freePlacement(const QRect &preferred, const QRect &area, const QVector<QRect> &taken, int step);

// freePlacement against what the desktop window reports as taken (items and
// the windows on it, `window` itself left out), in the desktop window's
// coordinates; where no place is clear of both, the place nearest to
// `preferred` that is clear of the windows alone (covering items), else the
// least covered one. `preferred` unchanged without a desktop window.
//
// While the desktop window has not settled yet (its items and the saved
// places of the boxes come in during the first seconds), the place found for
// `window` is provisional: the window remembers `preferred` and `area`, and
// settleFirstPlacements places it again once the desktop window has settled.
QRect placeClearOfDesktop(const QRect &preferred, const QRect &area, QWidget *window);

// True while `window` stands at a provisional first place.
bool hasProvisionalPlacement(const QWidget *window);
// The window got a place of its own (a stored one, a reset): nothing to settle.
void forgetProvisionalPlacement(QWidget *window);
// True for a window whose provisional place is being settled right now: it
// is not yet where it will be, so it takes no room from the others.
bool isSettlingPlacement(const QWidget *window);

// Places again every window of `windows` that still stands at its
// provisional first place, at its size now: clear of the desktop's items, the
// other windows and each other, each at the free place nearest to its
// preferred one among the places that lie against an edge of the area or of
// what is taken (so that the next one still finds room). They settle in the
// given order when all of them find room that way, else in the order that
// gives room to the most; one without room anywhere goes clear of the windows
// at least. A window moved since (by the user, a stored place) keeps its
// place. No window of the list is provisional afterwards.
void settleFirstPlacements(const QList<QWidget *> &windows);
