#pragma once
// One row of the toolbox's tools list: which tool it opens, its icon and
// label, and the geometry of its cell (relative to the cell, inclusive right
// and bottom edges) laid out for the list's icon and cell size.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QStyleOptionViewItem;
struct ModuleTool;

// What a row opens.
enum ToolId : int {
    ToolNote = 1,
    ToolTimedShutoff = 2,
    ToolTodo = 3,
    ToolWeather = 4,
    ToolNews = 5,
    ToolClean = 6,
    ToolCustom = 7,
};

class ToolGridItem {
public:
    // The layout mode of an item never laid out.
    static constexpr int kNotLaidOut = 8;

    int id = 0;
    QIcon icon;
    QString title;
    QString tip;
    bool showShield = false;
    bool programMissing = false; // a user tool whose program is not there
    ModuleTool *tool = nullptr;  // user-defined tools only
    QPixmap pixmap;
    QRect iconRect;
    QRect cellRect;
    QRect labelRect;
    QRect hitRect;
    QSize iconSize{-1, -1};
    QSize cellSize{-1, -1};
    int mode = kNotLaidOut;

    // Lays the item out for an icon and cell size; false (nothing done) for
    // mode 8, or without force when the mode is unchanged.
    bool relayout(const QSize &icon, const QSize &cell, int newMode, const QFont &font, bool force);
    // Renders the icon for iconSize and places it in the cell.
    void updatePixmap();
    // Lays the label out under the icon and sets the hit rectangle.
    void layoutLabel(const QFont &font);
    // Paints icon, shield and label with the cell's origin at the option's
    // top-left; the label in `labelColour`, with a dark shadow only when that
    // colour is light.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QColor &labelColour = Qt::white) const;
    // The elevation shield in the lower-right corner of `r`.
    void paintShield(QPainter *painter, const QRect &r) const;
};

// The picture of the built-in cleanup tool, 128 x 128.
QIcon defaultToolIcon();

// The picture of a user tool that opens a web address and has no picture of
// its own, 128 x 128: a blue globe.
QIcon webToolIcon();

// The picture of a user tool whose program is missing, 128 x 128: a pale
// dashed tile with a question mark and a red warning badge.
QIcon missingToolIcon();
