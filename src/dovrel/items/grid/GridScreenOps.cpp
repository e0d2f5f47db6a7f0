/*
 * Cuts a screen's work area into equal cells and answers which cell lies at a point and which
 * cells are free. A new grid first takes over the screen's data and then has its cells built from
 * it. Cells are stored row by row, while the full walk goes column by column, and the lookups
 * depend on that index formula. Points are turned into columns and rows by floor division, which
 * may give values outside the grid, so callers clamp them or let the cell lookup reject them.
 */
#include "dovrel/items/grid/GridScreenOps.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/items/grid/GridGeomLog.h"

#include <climits>
#include <cmath>

namespace {

constexpr int kFallbackCell = 75;

// Rounds towards minus infinity; 64-bit so that far-off points from a
// stored layout cannot overflow. The result is clamped into int.
int floorDiv(qint64 value, qint64 divisor)
{
    qint64 q = value / divisor;
    // C++ division truncates towards zero, which would put a point just left of the grid into
    // column 0. For -10 / 75 the quotient is 0 with a remainder, so it is lowered to -1.
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --q;
    }
    return static_cast<int>(qBound<qint64>(INT_MIN, q, INT_MAX));
}

// A filter that answers true rejects the cell; an empty filter admits every unoccupied one.
bool usable(const DeskGridInfo *cell, const DeskCellFilter &filter)
{
    return cell && !cell->item && (!filter || !filter(cell->rect));
}

} // namespace

std::unique_ptr<GridScreenInfo> newGridScreen(const ScreenInfo &screen, const QSize &cellSize,
                                              const QSize &iconSizeSpec)
{
    auto grid = std::make_unique<GridScreenInfo>();
    grid->screen = screen;
    grid->labelFont = iconTitleFontScaled(screen.scale);
    grid->workArea = screen.workRect;
    grid->relWorkArea = screen.relWorkRect;
    grid->iconSize = iconSizeSpec;
    gridGeomLog(QStringLiteral("screen %1 geom=%2 avail=%3 avail2=%4 virtual=%5")
                    .arg(screen.deviceId, rectLogText(screen.monitorRect), rectLogText(screen.workRect),
                         rectLogText(screen.relWorkRect), rectLogText(screen.virtualRect)));
    // Needs the screen and relWorkArea set above. The result is not checked: when no cell fits,
    // the grid is still returned, with a cell size but no cells.
    gridBuildCells(*grid, cellSize);
    return grid;
}

bool gridBuildCells(GridScreenInfo &grid, const QSize &size)
{
    const QSize base = size.width() >= 1 && size.height() >= 1 ? size : QSize(kFallbackCell, kFallbackCell);
    const double factor = grid.screen.scaleToPrimary > 0 ? grid.screen.scaleToPrimary : 1.0;
    // A side of 75 at a ratio of 1.5 is 112.5 and rounds to 113. A work area 1920 wide then holds
    // 16 columns, and the last 112 pixels belong to no cell.
    const int width = std::max(1, static_cast<int>(std::round(base.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::round(base.height() * factor)));
    const QRect &area = grid.relWorkArea;
    const int columns = area.width() / width;
    const int rows = area.height() / height;
    if (columns <= 0 || rows <= 0) {
        // Cells that are kept keep the size they were cut with, so that the
        // cell arithmetic of lookups still finds them.
        if (grid.cells.isEmpty()) {
            grid.cellSize = QSize(width, height);
        }
        return false;
    }
    grid.cellSize = QSize(width, height);
    // The grid owns its cells, so pointers to the old ones are invalid from here on, including
    // those held by items.
    qDeleteAll(grid.cells);
    grid.cells.clear();
    grid.cells.reserve(rows * columns);
    grid.rows = rows;
    grid.columns = columns;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *cell = new DeskGridInfo;
            // Cells point back at this very object, so the grid must stay at its address while
            // they are in use.
            cell->grid = &grid;
            // With 10 columns, column 2 of row 1 has index 12. gridCell and gridForEachCell use
            // the same formula.
            cell->index = c + r * columns;
            cell->row = r;
            cell->column = c;
            cell->rect = QRect(area.left() + c * width, area.top() + r * height, width, height);
            grid.cells.append(cell);
        }
    }
    return true;
}

bool gridForEachCell(const GridScreenInfo &grid, const std::function<bool(DeskGridInfo *)> &fn)
{
    if (grid.cells.isEmpty()) {
        return false;
    }
    for (int c = 0; c < grid.columns; ++c) {
        for (int r = 0; r < grid.rows; ++r) {
            if (!fn(grid.cells.at(c + r * grid.columns))) {
                return false;
            }
        }
    }
    return true;
}

QPoint gridColumnRowAt(const GridScreenInfo &grid, const QPoint &p)
{
    if (grid.cellSize.width() <= 0 || grid.cellSize.height() <= 0) {
        // Avoids dividing by zero; gridCell answers null for this pair.
        return QPoint(-1, -1);
    }
    return QPoint(floorDiv(qint64(p.x()) - grid.relWorkArea.left(), grid.cellSize.width()),
                  floorDiv(qint64(p.y()) - grid.relWorkArea.top(), grid.cellSize.height()));
}

DeskGridInfo *gridCell(const GridScreenInfo &grid, int column, int row)
{
    if (column < 0 || column >= grid.columns || row < 0 || row >= grid.rows) {
        return nullptr;
    }
    const int index = column + row * grid.columns;
    return index < grid.cells.size() ? grid.cells.at(index) : nullptr;
}

DeskGridInfo *gridFindFreeCellNear(const GridScreenInfo &grid, const QPoint &p, const DeskCellFilter &filter)
{
    if (grid.cells.isEmpty()) {
        return nullptr;
    }
    const QPoint at = gridColumnRowAt(grid, p);
    DeskGridInfo *cell = gridCell(grid, at.x(), at.y());
    if (usable(cell, filter)) {
        return cell;
    }
    if (filter) {
        DeskGridInfo *best = nullptr;
        qint64 bestDistance = 0;
        for (DeskGridInfo *candidate : grid.cells) {
            if (!usable(candidate, filter)) {
                continue;
            }
            const QPoint centre = cellCentre(*candidate);
            // Widened to 64 bits before squaring, since the squares of large distances do not fit
            // into an int.
            const qint64 dx = qint64(centre.x()) - p.x();
            const qint64 dy = qint64(centre.y()) - p.y();
            const qint64 distance = dx * dx + dy * dy;
            // The strict comparison keeps the earlier cell when two are equally near.
            if (!best || distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
        return best;
    }
    const int startColumn = qBound(0, at.x(), grid.columns - 1);
    const int startRow = qBound(0, at.y(), grid.rows - 1);
    // Rows above the start row and columns to its left are not searched, so null does not mean the
    // grid is full. From column 2, row 3, the search takes column 2 from row 3 down, then column 3
    // from row 3 down.
    for (int c = startColumn; c < grid.columns; ++c) {
        for (int r = startRow; r < grid.rows; ++r) {
            DeskGridInfo *candidate = gridCell(grid, c, r);
            if (candidate && !candidate->item) {
                return candidate;
            }
        }
    }
    return nullptr;
}

DeskGridInfo *gridFindFreeGridInfo(const GridScreenInfo &grid)
{
    DeskGridInfo *found = nullptr;
    gridForEachCell(grid, [&found](DeskGridInfo *cell) {
        if (!cell->item) {
            found = cell;
            return false;
        }
        return true;
    });
    return found;
}

QPoint cellCentre(const DeskGridInfo &cell)
{
    // QRect::right() is the last pixel inside, so a cell covering 0 to 74 has its centre at 37.
    return QPoint((cell.rect.left() + cell.rect.right()) / 2, (cell.rect.top() + cell.rect.bottom()) / 2);
}
