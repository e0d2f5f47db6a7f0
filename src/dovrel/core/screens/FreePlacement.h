#pragma once
// Where a window goes the first time it opens: its preferred place when that
// covers nothing, else the nearest place inside the area that leaves the
// desktop's items and the other windows on the desktop layer uncovered.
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
QRect placeClearOfDesktop(const QRect &preferred, const QRect &area, const QWidget *window);
