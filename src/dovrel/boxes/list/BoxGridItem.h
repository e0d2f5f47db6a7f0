#pragma once
// One row of a box tab: a desktop item record with the geometry and the
// pixmaps it is drawn with in the tab's view, and its colour tag. Rectangles
// are relative to the top-left of the row's cell. Copyable: box windows keep
// records by value while they load and write tabs. GUI thread.
#include "dovrel/items/grid/BaseGridItem.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QPainter;
class QStyleOptionViewItem;

// The view type of the one-line-per-item view.
constexpr int kBoxSmallView = 16;
// The layout mode of a record that was never laid out.
constexpr int kBoxNotLaidOut = 8;

class BoxGridItem : public BaseGridItem {
public:
    QPixmap iconPixmap;
    QRect iconRect;
    QRect cellRect;
    QRect labelRect;
    QRect itemRect;
    QString labelText;
    QPixmap overlayPixmap;
    QRect overlayRect;
    QRect renameRect;
    QString color;
    QSize iconSize{-1, -1};
    QSize cellSize{-1, -1};
    int layoutMode = kBoxNotLaidOut;

    // Lays the record out for a view; false when nothing was done (mode 8,
    // or the record is already laid out for `mode` and `force` is off).
    bool layout(const QSize &icon, const QSize &cell, int mode, const QFont &font, bool force);
    // Cuts the label to the whole lines that fit in the cell under the icon.
    void fitLabelToCell(const QFont &font);
    // Renders the icon and overlay for `iconSize` and places them in the cell.
    void buildPixmaps();
    // Draws the record into the option's rectangle (nothing before a layout);
    // a cut item is drawn at half the painter's opacity. The name is drawn in
    // `textColour`: a light colour with a dark shadow, a dark one without.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QColor &textColour = Qt::white) const;
    // The round colour tag in the top-left of `box`; nothing without a valid colour.
    void paintColourTag(QPainter *painter, const QRect &box) const;
};

// The height of one line of a label drawn with `font`, the rows the label's
// shadow reaches below its text, and the least cell height that holds an icon
// `iconSide` pixels high with one line of its name under it.
int boxLabelLineHeight(const QFont &font);
int boxLabelShadowMargin();
int boxCellHeightForIcon(int iconSide, const QFont &font);

// The tag's diameter and inset for an icon box `width` pixels wide.
int colourTagDiameter(int width);
int colourTagInset(int width);
