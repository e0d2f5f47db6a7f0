#pragma once
// Building and searching the grid of one screen: cutting the work area into
// cells, walking the cells column by column, and finding free cells.
#include "dovrel/items/grid/DeskGridInfo.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

// Answers true for a cell rectangle that must not receive an item.
using DeskCellFilter = std::function<bool(const QRect &)>;

// A grid for a screen record: the label font at the screen's scale, its work
// areas, the icon size request, and cells of `cellSize` scaled to the screen
// (see gridBuildCells). Writes the screen's geometry line to the grid log.
std::unique_ptr<GridScreenInfo> newGridScreen(const ScreenInfo &screen, const QSize &cellSize,
                                              const QSize &iconSizeSpec);

// Cuts the relative work area into cells of `size` (75 x 75 when either side
// is below 1) times the screen's scale ratio, rounded half away from zero.
// False, with the old cells kept, when not one whole cell fits.
bool gridBuildCells(GridScreenInfo &grid, const QSize &size);

// Calls fn for the cells column by column, each column from the top; false
// when fn stopped the walk or the grid has no cells.
bool gridForEachCell(const GridScreenInfo &grid, const std::function<bool(DeskGridInfo *)> &fn);

// The column and row of a point by the grid's cell arithmetic (may lie
// outside the grid).
QPoint gridColumnRowAt(const GridScreenInfo &grid, const QPoint &p);
// The cell at a column and row; null outside the grid.
DeskGridInfo *gridCell(const GridScreenInfo &grid, int column, int row);

// A free cell near p: the cell at p when usable; with a filter the usable cell
// whose centre is nearest p (rows outer, the first of equals); without one
// the first free cell from p's (clamped) column rightwards, each column from
// p's (clamped) row down. Null when none.
DeskGridInfo *gridFindFreeCellNear(const GridScreenInfo &grid, const QPoint &p, const DeskCellFilter &filter);

// The first cell without an item in column-by-column order; the filter is
// not consulted.
DeskGridInfo *gridFindFreeGridInfo(const GridScreenInfo &grid);

// ((left + right) / 2, (top + bottom) / 2), truncated.
QPoint cellCentre(const DeskGridInfo &cell);
