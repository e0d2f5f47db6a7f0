/*
 * Works out box positions from plain points, rectangles and sizes, without touching a box window.
 * The functions share no state and can be called in any order. Three are pure arithmetic in hub
 * pixels; the last reads stored position documents from disk and hands back the raw text of the
 * one it picks, so its caller parses it again.
 */
#include "dovrel/boxes/manager/BoxPlacement.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

// Compares top-left corners only, so sizes play no part: x values 10 and 73 (63 apart) can count
// as stacked, 10 and 74 cannot. `pair` may be null, and stays untouched when the result is false.
bool findStackedPair(const std::vector<QPoint> &topLefts, std::pair<QPoint, QPoint> *pair)
{
    for (size_t i = 0; i < topLefts.size(); ++i) {
        for (size_t j = i + 1; j < topLefts.size(); ++j) {
            const QPoint d = topLefts[i] - topLefts[j];
            if (std::abs(d.x()) < 64 && std::abs(d.y()) < 64) {
                if (pair) {
                    *pair = {topLefts[i], topLefts[j]};
                }
                return true;
            }
        }
    }
    return false;
}

// The result keeps the count and order of `rects`, which lets keepBoxesApart match both by index.
// A rectangle that overlaps nothing is copied as it is, even outside the bounds.
std::vector<QRect> pushRectsApart(const std::vector<QRect> &rects, int maxRight, int maxBottom)
{
    const bool bounded = maxRight != -1 && maxBottom != -1;
    std::vector<QRect> placed;
    for (QRect r : rects) {
        const bool overlaps =
            std::any_of(placed.begin(), placed.end(), [&](const QRect &p) { return p.intersects(r); });
        if (overlaps && !placed.empty()) {
            const QRect &last = placed.back();
            // right() is x + width - 1: after a rectangle at x 0 and 100 wide, the next starts at
            // 99 + 12 = 111.
            int x = last.right() + 12;
            int y = last.y();
            if (bounded && last.right() + 12 + r.width() - 1 > maxRight) {
                x = last.x();
                y = last.bottom() + 12;
            }
            if (bounded) {
                // The inner max keeps the upper limit from going negative, so a rectangle larger
                // than the bounds lands at 0.
                x = std::max(0, std::min(x, std::max(0, maxRight - r.width())));
                y = std::max(0, std::min(y, std::max(0, maxBottom - r.height())));
            }
            r.moveTopLeft(QPoint(x, y));
        }
        placed.push_back(r);
    }
    return placed;
}

QRect splitBoxRect(const QSize &source, const QPoint &point, const QSize &hubSize)
{
    QSize size = source;
    if (source.width() < 200 || source.height() < 100) {
        size = QSize(560, 360);
    }
    int x = std::min(point.x() - 40, hubSize.width() - size.width());
    int y = std::min(point.y() - 16, hubSize.height() - size.height());
    // Zero is applied last, so a box larger than the hub, or an invalid hub size, still gives a
    // corner at 0 or more. With a 300 px wide source, a 1200 px hub and point x 1000, x is
    // min(960, 900) = 900.
    return QRect(QPoint(std::max(0, x), std::max(0, y)), size);
}

std::string findNearestSlotPositions(const QString &dir, const std::string &currentPath)
{
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("user*-box-pos-*.json")}, QDir::Files,
                                                        QDir::Time);
    for (const QFileInfo &file : files) {
        const std::string path = QFile::encodeName(file.absoluteFilePath()).toStdString();
        if (path == currentPath) {
            continue;
        }
        std::string text;
        JSBoxPosList list;
        if (!readWholeFile(path, text) || text.empty() || !list.FromJson(text)) {
            continue;
        }
        // A document with one box or none cannot be piled up, so it counts as usable.
        const bool usable = list.boxes.size() <= 1 ||
                            std::any_of(list.boxes.begin(), list.boxes.end(), [&](const JSBoxPosNode &node) {
                                return node.geometry.topLeft() != list.boxes.front().geometry.topLeft();
                            });
        if (usable) {
            return text;
        }
    }
    return std::string();
}
