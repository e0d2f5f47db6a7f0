#pragma once
// The pure rules the box manager places and guards box positions with.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// The first pair of top-left corners (in record order, each unordered pair
// once) less than 64 px apart both horizontally and vertically; none when
// there are fewer than two.
bool findStackedPair(const std::vector<QPoint> &topLefts, std::pair<QPoint, QPoint> *pair);

// Rectangles pushed apart in order: a rectangle overlapping one placed before
// it goes 12 px right of the last placed one, or 12 px below it when it
// would pass `maxRight`; with bounds (maxRight and maxBottom not -1) it is
// then clamped into them. Returns the new rectangles.
std::vector<QRect> pushRectsApart(const std::vector<QRect> &rects, int maxRight, int maxBottom);

// The size and top-left of a box split off a box of `source` size at a hub
// point, inside a hub of `hubSize`.
QRect splitBoxRect(const QSize &source, const QPoint &point, const QSize &hubSize);

// The text of the newest usable box position document of another screen
// slot in `dir` ("user*-box-pos-*.json"), skipping `currentPath` (exact
// match) and documents whose boxes all sit at one top-left corner; empty when
// none is usable.
std::string findNearestSlotPositions(const QString &dir, const std::string &currentPath);
