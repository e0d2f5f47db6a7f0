#pragma once
// The desktop grid's records: one grid of equal cells per screen, each cell
// holding at most one desktop item. Grid coordinates are virtual-desktop
// coordinates with the top-left of all monitors at (0, 0).
#include "dovrel/core/screens/ScreenInfo.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>

class DeskGridItem;
struct GridScreenInfo;

// One cell, owned by its grid.
struct DeskGridInfo {
    GridScreenInfo *grid = nullptr;
    int orderId = 0; // index in the global cell order
    int index = 0;   // column + row * columns
    int row = 0;
    int column = 0;
    QRect rect;
    DeskGridItem *item = nullptr; // the occupant (not owned), null when free
};

// The grid of one screen; owns its cells.
struct GridScreenInfo {
    GridScreenInfo() = default;
    GridScreenInfo(const GridScreenInfo &) = delete;
    GridScreenInfo &operator=(const GridScreenInfo &) = delete;
    ~GridScreenInfo() { qDeleteAll(cells); }

    ScreenInfo screen;
    QFont labelFont; // the icon-title font at the screen's scale
    QRect workArea;
    QRect relWorkArea;
    int rows = 0;
    int columns = 0;
    QSize cellSize;
    QSize iconSize; // icon size request handed to every item
    QList<DeskGridInfo *> cells; // rows x columns, row-major
};
