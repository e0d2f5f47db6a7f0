#pragma once
// A desktop item in a cell of the desktop grid: where its icon, label, hit
// area, overlay and badge lie inside the cell, how it follows its cell, where
// the rename editor opens, and how it paints itself hovered, selected or cut.
// Owned by the grid manager; GUI thread.
#include "dovrel/items/grid/BaseGridItem.h"

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QSize>

struct DeskGridInfo;

class DeskGridItem : public BaseGridItem {
public:
    enum : std::uint32_t {
        kStateHover = 2,
        kStateSelected = 4,
    };

    // A new record for `cell`; the caller sets the cell's occupant once the
    // item is laid out.
    explicit DeskGridItem(DeskGridInfo *cell = nullptr);
    ~DeskGridItem() override;

    QPixmap iconPixmap;
    QString labelText;
    QRect cellRect;
    QRect iconRect;
    QSize sizeSpec{-1, -1}; // width: the icon size in pixels
    QRect labelRect;        // at most two lines
    QRect fullLabelRect;    // every line
    QRect hitRect;
    QRect fullHitRect;
    QRect overlayRect;
    QRect badgeRect;
    QPixmap overlayPixmap;
    std::uint32_t state = 1;
    DeskGridInfo *cell = nullptr; // not owned

    bool IsSelected() const { return (state & kStateSelected) != 0; }
    bool IsHovered() const { return (state & kStateHover) != 0; }

    void SetCellGeometry(const QRect &cellRect, const QSize &sizeSpec);
    // Attaches the item to a free cell; false when the cell is taken or the
    // item has a cell already. A cell of the same size only shifts the
    // rectangles unless `relayout` asks for a new layout.
    bool MoveToCell(DeskGridInfo *cell, bool relayout);
    void UpdateIconPixmap();
    // Lays out the two-line and the full label; only while the item has a
    // cell with a grid.
    void LayoutLabel();
    QFont LabelFont() const;
    QRect EditorRect() const;
    void Paint(QPainter *painter, bool drawBackground, bool drawLabel) const;
    // Every pixel Paint can touch in any state (hovered, selected with its
    // full label, with its badge): what to repaint when the state changes.
    QRect PaintedBounds() const;
    // What Paint touches in the state the item is in now (a frame's pen only
    // while it is hovered or selected): whether a repaint of an area has to
    // paint it.
    QRect DrawnBounds() const;
    // Renames a special folder through the shell; false for other items or
    // when the shell refuses, and then nothing changes.
    bool RenameSpecialFolder(const QString &newName);

private:
    void PaintBackground(QPainter *painter) const;
};

// The icon size an item takes in a cell `cellWidth` wide for the requested
// size: a share of the cell snapped to 96, 64, 48 or 32, at most the cell
// less 8, always even.
int deskIconPixelSize(int requested, int cellWidth);
// The height of a desktop cell that shows an icon `iconSide` pixels high with
// two lines of its name in `labelFont` under it (and the hover frame's margin).
int deskCellHeightForLabel(int iconSide, const QFont &labelFont);
// The cell of an icon size the shell has no spacing for, at a screen scale:
// 75 pixels (scaled) wide, wider where the icon needs it, and tall enough for
// the icon and two lines of its name in the desktop's label font.
QSize deskCellForIconSize(int iconSize, double scale);
