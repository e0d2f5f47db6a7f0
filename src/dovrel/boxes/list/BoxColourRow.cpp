/*
 * Draws a row of round swatches, eight colours and a struck-through white one, and handles clicks
 * on it. Each paint records the row's place in global coordinates in geometry_, and
 * boxColourRowHit turns such a geometry and a global point into a slot index or -1. A release
 * inside the row stores the click's global position and closes the surrounding menu.
 */
#include "dovrel/boxes/list/BoxColourRow.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

const char *const kBoxItemColours[8] = {"#E5484D", "#F76B15", "#E2A300", "#30A46C",
                                        "#00A2C7", "#3E63DD", "#8E4EC6", "#6B7280"};

namespace {

int boxRowRound(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

int boxColourRowHit(const BoxColourRowGeometry &g, const QPoint &cursor)
{
    if (!g.valid || g.slotWidth <= 0 || cursor.x() < g.left || cursor.x() >= g.right || cursor.y() < g.top ||
        cursor.y() >= g.bottom) {
        return -1;
    }
    const int d = cursor.x() - g.firstSlotX;
    // The test for d < 0 is needed because integer division rounds towards zero: -3 / 18 would
    // count as slot 0.
    if (d < 0 || d / g.slotWidth > 8) {
        return -1;
    }
    const int diameter = g.diameter > 0 ? g.diameter : 16;
    // A hit may miss the disc by 2 px on either side. With slots of 24 and a diameter of 16, a is
    // 4 and offsets 2 to 22 count, while 0, 1 and 23 give -1.
    const int a = (g.slotWidth - diameter) / 2;
    const int within = d % g.slotWidth;
    return within >= a - 2 && within <= a + diameter + 2 ? d / g.slotWidth : -1;
}

BoxColourRow::BoxColourRow(double scale, const QString &currentColour, QWidget *parent)
    : QWidget(parent), scale_(scale > 0 ? scale : 1.0), current_(currentColour)
{
    setMouseTracking(true);
}

QSize BoxColourRow::sizeHint() const
{
    return QSize(boxRowRound(178 * scale_), boxRowRound(26 * scale_));
}

void BoxColourRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect item = rect();
    const int left = item.left();
    // `right` is exclusive and at least one past `left`, so the width is never zero.
    const int right = item.right() + 1 > left ? item.right() + 1 : left + 1;
    painter.fillRect(QRect(QPoint(left, item.top()), QPoint(right - 1, item.bottom())), palette().window());

    int diameter = boxRowRound(16 * scale_);
    diameter = diameter < 7 ? 6 : diameter;
    int pad = boxRowRound(5 * scale_);
    pad = pad < 3 ? 2 : pad;
    const int top = item.top() + (item.height() - diameter) / 2;
    // At scale 1 the hinted width of 178 gives (178 - 10) / 9 = 18, just the 2 px of room asked
    // for below. Narrower rows fall back to 16 + 3 = 19, which keeps the discs apart.
    int slot = (right - 2 * pad - left) / 9;
    if (slot < diameter + 2) {
        slot = diameter + std::max(boxRowRound(3 * scale_), 1);
    }
    for (int i = 0; i < kBoxColourSlots; ++i) {
        const QRect swatch(left + pad + (slot - diameter) / 2 + i * slot, top, diameter, diameter);
        // The colour table has eight entries, so index 8 must stay out of it here and in the ring
        // test below.
        const QColor fill = i < 8 ? QColor(QLatin1String(kBoxItemColours[i])) : QColor(Qt::white);
        painter.setPen(QPen(QColor(150, 150, 150), 1));
        painter.setBrush(fill);
        painter.drawEllipse(swatch);
        if (i == 8) {
            QPainterPath clip;
            // Clipping 1 px inside the disc keeps the red stroke off the grey outline.
            clip.addEllipse(QRectF(swatch.adjusted(1, 1, -1, -1)));
            painter.save();
            painter.setClipPath(clip);
            painter.setPen(QPen(QColor(214, 69, 69), 2));
            painter.drawLine(QPoint(swatch.x() + 4, swatch.bottom() - 4),
                             QPoint(swatch.x() + diameter - 4, swatch.top() + 4));
            painter.restore();
        } else if (current_.compare(QLatin1String(kBoxItemColours[i]), Qt::CaseInsensitive) == 0) {
            // The ring marks the current colour whatever its letter case; an empty or unlisted
            // colour marks no slot.
            painter.setPen(QPen(QColor(40, 40, 40), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(swatch.adjusted(-2, -2, 2, 2));
        }
    }
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    geometry_.left = origin.x() + left;
    geometry_.right = origin.x() + right;
    geometry_.top = origin.y() + item.top();
    // QRect's bottom is inclusive, while the hit test treats this edge as exclusive, hence the 1.
    geometry_.bottom = origin.y() + item.bottom() + 1;
    geometry_.firstSlotX = origin.x() + left + pad;
    geometry_.slotWidth = slot;
    geometry_.diameter = diameter;
    geometry_.valid = true;
}

void BoxColourRow::mousePressEvent(QMouseEvent *event)
{
    pressed_ = true;
    event->accept();
}

void BoxColourRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressedHere = pressed_;
    // Cleared before the checks, so a release outside the row also ends the press.
    pressed_ = false;
    event->accept();
    if (!pressedHere || !rect().contains(event->pos())) {
        return;
    }
    // Stored before the menu closes, so whatever runs on closing already finds the click.
    clicked_ = true;
    clickPos_ = event->globalPos();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            menu->close();
            break;
        }
    }
}
