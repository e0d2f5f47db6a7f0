#pragma once
// A one-screen grid of equal cells for the desktop item tests.
#include "dovrel/items/grid/DeskGridInfo.h"
#include "dovrel/items/grid/DeskGridItem.h"

#include <QPainter>
#include <QPixmap>

#include <memory>

inline QFont testLabelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

// A grid of `columns` x `rows` cells of `cellSize`, from (0, 0).
inline std::unique_ptr<GridScreenInfo> makeTestGrid(const QSize &cellSize, int columns, int rows, double scale = 1.0)
{
    auto grid = std::make_unique<GridScreenInfo>();
    grid->screen.scale = scale;
    grid->labelFont = testLabelFont();
    grid->rows = rows;
    grid->columns = columns;
    grid->cellSize = cellSize;
    grid->iconSize = QSize(48, 48);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *cell = new DeskGridInfo;
            cell->grid = grid.get();
            cell->row = r;
            cell->column = c;
            cell->index = c + r * columns;
            cell->orderId = cell->index;
            cell->rect = QRect(QPoint(c * cellSize.width(), r * cellSize.height()), cellSize);
            grid->cells.append(cell);
        }
    }
    return grid;
}

inline QIcon solidIcon(const QColor &color, const QSize &size = QSize(48, 48))
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Makes an item named `name` for `cell`, lays it out and attaches it.
inline std::unique_ptr<DeskGridItem> placedItem(DeskGridInfo *cell, const QString &name,
                                                const QIcon &icon = solidIcon(Qt::red, QSize(128, 128)))
{
    auto item = std::make_unique<DeskGridItem>(cell);
    item->name = name;
    item->icon = icon;
    item->SetCellGeometry(cell->rect, cell->grid->iconSize);
    cell->item = item.get();
    return item;
}
