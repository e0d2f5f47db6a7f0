#pragma once
// An outline drawn over a widget (a selection rectangle, a drop hint, the
// ghost of a window about to appear) and the pixels its drawing touches. Its
// pen straddles the rectangle's edges, so it paints outside the rectangle:
// whoever moves or ends an outline repaints bounds(), never the bare
// rectangle, or the part of the pen outside stays on the screen.
#include <QBrush>
#include <QPen>
#include <QRect>

class QPainter;

class PaintedOutline {
public:
    // A rounded outline when `radius` (absolute, in pixels) is above 0.
    PaintedOutline(const QPen &pen, const QBrush &brush, qreal radius = 0);

    // Draws the outline of `rect` as QPainter::drawRect draws a QRect (the
    // right edge at x + width); keeps the painter's pen and brush as they were.
    void paint(QPainter &painter, const QRect &rect) const;
    // Every pixel paint() of `rect` can touch, antialiased or not: the
    // rectangle's edges grown by half the pen on each side, rounded out to
    // whole pixels, and one pixel more. Empty for a null rectangle.
    QRect bounds(const QRect &rect) const;

    const QPen &pen() const { return pen_; }

private:
    QPen pen_;
    QBrush brush_;
    qreal radius_;
};

// The pixels a shape whose outer edges are `edges` touches when stroked
// with `pen` (a cosmetic or zero-width pen counts as one pixel; no pen as
// none), as PaintedOutline::bounds.
QRect strokedBounds(const QRectF &edges, const QPen &pen);
