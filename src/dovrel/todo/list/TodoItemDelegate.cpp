#include "dovrel/todo/list/TodoItemDelegate.h"

#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/todo/list/TodoRowZones.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TodoItemDelegate::TodoItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// All rows are equally high whatever they hold, as the index is ignored. A change of rowHeight
// shows only after the view asks for sizes again.
QSize TodoItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

// Draws an open circle with an arrow head, working in coordinates whose origin is the middle of
// the zone.
void drawRepeatIcon(QPainter *painter, const QRect &zone, const QColor &color, double scale)
{
    const double pw = std::max(1.6 * scale, 1.4);
    painter->save();
    painter->translate(zone.left() + zone.width() / 2.0, zone.top() + zone.height() / 2.0);
    QPen pen(color, pw);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen width and one more pixel come off the radius so that the stroke stays inside the
    // zone. At scale 1 a 14 pixel zone gives 7 - 1.6 - 1 = 4.4.
    const double r = std::min(zone.width(), zone.height()) / 2.0 - pw - 1.0;
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 40 to 320 degrees and leaves an 80 degree gap on the right.
    painter->drawArc(QRectF(-r, -r, 2 * r, 2 * r), 40 * 16, 280 * 16);
    const double m = std::max(3.0 * scale, 2.0);
    // 0.64 and 0.77 are about the cosine and sine of 50 degrees, which puts the tip near the arc's
    // starting end; y is negative because it grows downwards.
    const QPointF head(0.64 * r, -0.77 * r - 0.2 * m);
    painter->drawLine(head, QPointF(0.64 * r - 0.6 * m, -0.77 * r + 0.5 * m));
    painter->drawLine(head, QPointF(0.64 * r + 0.7 * m, -0.77 * r + 0.2 * m));
    painter->restore();
}

// The mark lies wholly to the left of x with a small gap. At scale 1 and x = 100 it spans 87 to
// 97, and it is 12 pixels high around y.
void drawInheritedMark(QPainter *painter, double x, double y, const QColor &color, double scale)
{
    painter->save();
    const double w = 10 * scale;
    const double h = 12 * scale;
    const double left = x - 3 * scale - w;
    const double top = y - h / 2;
    const QPointF apex(left + w / 2, top + 0.06 * h);
    QPainterPath shaft;
    shaft.moveTo(left + 0.72 * w, top + h);
    // The shaft ends 0.4 h below the top, 4.8 pixels at scale 1, and the head reaches down to
    // 4.92, so the two join without a gap.
    shaft.quadTo(QPointF(left + 0.3 * w, top + 0.56 * h), QPointF(apex.x(), top + 0.4 * h));
    QPen pen(color, std::max(1.2 * scale, 1.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shaft);
    QPainterPath head;
    head.setFillRule(Qt::OddEvenFill);
    head.moveTo(apex);
    head.lineTo(apex.x() - 2.9 * scale, apex.y() + 4.2 * scale);
    head.lineTo(apex.x() + 2.9 * scale, apex.y() + 4.2 * scale);
    head.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->fillPath(head, color);
    painter->restore();
}

namespace {

// An open task gets only the outline, since its brush is fully transparent. A done one is filled
// and gets a white tick. The pen and brush are left changed for the caller to restore.
void drawCheckBox(QPainter *p, const QRect &box, bool done, double scale)
{
    const auto S = [scale](double n) { return todoScaled(n, scale); };
    p->setPen(QPen(QColor(200, 200, 200), 1));
    p->setBrush(done ? QColor(70, 140, 225) : QColor(0, 0, 0, 0));
    p->drawRoundedRect(box, S(3), S(3));
    if (!done) {
        return;
    }
    p->setPen(QPen(Qt::white, std::max(1.6 * scale, 1.0)));
    const int x = box.left();
    const int y = box.top();
    const int c = S(14);
    const int yb = y + c - 1;
    const QPoint a(x + S(3), (y + yb) / 2);
    const QPoint b(x + c / 2 - 1, yb - S(4));
    const QPoint e(x + c - 1 - S(3), y + S(3));
    p->drawLine(a, b);
    p->drawLine(b, e);
}

// The chevron points down for an expanded row and right for a collapsed one. Its half-length never
// drops below 3 pixels, which keeps it visible at small scales.
void drawExpander(QPainter *p, const QRect &zone, bool expanded, double scale)
{
    QPen pen(QColor(170, 170, 175), std::max(1.2 * scale, 1.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QPoint c = zone.center();
    const double cx = c.x();
    const double cy = c.y();
    const double j = std::max(4 * scale, 3.0);
    if (expanded) {
        const QPointF pts[3] = {{cx - j, cy - 0.4 * j}, {cx, cy + 0.5 * j}, {cx + j, cy - 0.4 * j}};
        p->drawPolyline(pts, 3);
    } else {
        const QPointF pts[3] = {{cx - 0.4 * j, cy - j}, {cx + 0.5 * j, cy}, {cx - 0.4 * j, cy + j}};
        p->drawPolyline(pts, 3);
    }
}

// Three bars centred in the zone. At scale 1 each is 11 wide and 1 high with gaps of 3, so the
// block is 3 * 1 + 2 * 3 = 9 pixels high.
void drawNoteIcon(QPainter *p, const QRect &n, bool done, double scale)
{
    const auto S = [scale](double v) { return todoScaled(v, scale); };
    p->setPen(Qt::NoPen);
    p->setBrush(done ? QColor(120, 120, 125) : QColor(170, 170, 175));
    const int w = S(11);
    // Rounding can yield 0 at small scales, which would make the bars vanish, hence the minimum of
    // 1.
    const int t = std::max(S(1.4), 1);
    const int g = S(3);
    const int left = n.left() + (n.width() - w) / 2;
    const int top = (n.top() + n.bottom()) / 2 - (3 * t + 2 * g) / 2;
    for (int i = 0; i < 3; ++i) {
        p->drawRect(QRect(left, top + i * (t + g), w, t));
    }
}

// The clip is two separate strokes, the inner one inset by a pen width. Whether the file exists
// changes only the colour, blue for present and grey for missing.
void drawPaperClip(QPainter *p, const QRect &zone, bool exists, double scale)
{
    const double W = 11 * scale;
    const double Hc = 14 * scale;
    const double r = W / 2;
    const double pw = std::max(2 * scale, 1.8);
    QPainterPath path;
    path.moveTo(0, r);
    path.lineTo(0, Hc - r);
    path.arcTo(QRectF(0, Hc - 2 * r, 2 * r, 2 * r), 180, -180);
    path.lineTo(W, 0);
    const double r2 = (W - 2 * pw) / 2;
    path.moveTo(W - pw, pw);
    path.lineTo(W - pw, Hc - r - pw);
    path.arcTo(QRectF(pw, Hc - r - pw - 2 * r2, 2 * r2, 2 * r2), 0, -180);
    path.lineTo(pw, pw + r2);
    p->save();
    // Painter transforms apply to the path in reverse order: it is first shifted so that its
    // middle is the origin, then turned by 45 degrees, then moved to the zone. Any other order
    // would swing it out of place.
    p->translate(zone.center());
    p->rotate(-45);
    p->translate(-W / 2, -Hc / 2);
    QPen pen(exists ? QColor(120, 200, 255) : QColor(155, 155, 160), pw);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawPath(path);
    p->restore();
}

// An invalid colour tells paint to draw no strip. Priority is tested before done, so a finished
// task without a priority does not gain a grey strip.
QColor priorityColor(int priority, bool done)
{
    if (priority <= 0) {
        return QColor();
    }
    if (done) {
        return QColor(120, 120, 125);
    }
    switch (priority) {
    case 1:
        return QColor(95, 155, 235);
    case 2:
        return QColor(240, 160, 60);
    case 3:
        return QColor(235, 75, 75);
    default:
        return QColor();
    }
}

} // namespace

void TodoItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto S = [this](double n) { return todoScaled(n, scale); };
    painter->save();
    const bool done = index.data(DoneRole).toBool();
    const QString title = index.data(Qt::DisplayRole).toString();
    const int depth = index.data(DepthRole).toInt();
    const int repeatRule = index.data(RepeatRuleRole).toInt();
    const QStringList tagColors = index.data(TagColorsRole).toStringList();
    const QString progress = index.data(ProgressRole).toString();
    const bool expanded = index.data(ExpandedRole).toBool();
    const int priority = index.data(PriorityRole).toInt();
    const QString filePath = index.data(FilePathRole).toString();
    const QString note = index.data(NoteRole).toString();
    const QRect &R = option.rect;

    // These flags decide where the zones fall. Click handling has to fill them in the same way, or
    // clicks would land beside what is drawn.
    TodoRowFlags flags;
    flags.hasChildren = !progress.isEmpty();
    flags.hasRepeat = repeatRule != 0;
    flags.hasFile = !filePath.isEmpty();
    // Measured with the row's font, so a wide font widens the due zone and narrows the title.
    flags.dueRoom = todoDueRoom(option.font, scale);
    const TodoRowZones z = todoRowZones(R, scale, depth, flags);

    if (option.state & QStyle::State_Selected) {
        painter->fillRect(R, QColor(120, 180, 240, 60));
    }
    // The strip is painted over the selection tint and before antialiasing is switched on.
    const QColor strip = priorityColor(priority, done);
    if (strip.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(strip);
        painter->drawRect(QRect(R.left(), R.top(), S(4), R.height()));
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawCheckBox(painter, z.check, done, scale);
    if (flags.hasChildren) {
        drawExpander(painter, z.expander, expanded, scale);
    }
    if (flags.hasRepeat) {
        drawRepeatIcon(painter, z.repeat, done ? QColor(120, 120, 125) : QColor(150, 190, 240), scale);
    }

    // Right limit of the title: before the tag dots, the note or the clip.
    int limit = z.title.right();
    int dotsX = 0;
    const int dot = S(7);
    const int gap = S(3);
    // Dots sit left of the note zone and the note left of the clip, so the leftmost part present
    // sets the limit and the order of these tests matters. The dots keep clear of the note zone
    // even when there is no note.
    if (!tagColors.isEmpty()) {
        const int n = tagColors.size();
        // n dots have n - 1 gaps between them. At scale 1, three tags and a note zone starting at
        // 300 give 300 - 4 - 6 - 21 = 269, and the title must end by 265.
        dotsX = z.note.left() - S(4) - (n - 1) * gap - n * dot;
        limit = dotsX - S(4);
    } else if (!note.isEmpty()) {
        limit = z.note.left() - S(4);
    } else if (flags.hasFile) {
        limit = z.file.left() - S(4);
    }

    QFont titleFont = option.font;
    titleFont.setStrikeOut(done);
    const QString suffix = progress.isEmpty() ? QString() : QStringLiteral(" ") + progress;
    const int suffixWidth = textRoom(option.font, suffix);
    // Room for the progress text is taken off first, so a long title is shortened without
    // swallowing the count. The minimum of 20 means the title can run past the limit in a very
    // narrow row.
    const int titleWidth = std::max(limit - z.title.left() - suffixWidth, 20);
    const QString elided = elidedToRoom(option.font, title, titleWidth);
    painter->setFont(titleFont);
    painter->setPen(done ? QColor(150, 150, 150) : QColor(238, 238, 238));
    painter->drawText(QRect(z.title.left(), z.title.top(), titleWidth, z.title.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->setFont(option.font);
    if (!suffix.isEmpty()) {
        painter->setPen(done ? QColor(130, 130, 135) : QColor(155, 155, 160));
        // The count follows the shortened title directly instead of sitting at the right limit, so
        // it stays close to a short title.
        const int x = z.title.left() + textRoom(option.font, elided);
        painter->drawText(QRect(x, z.title.top(), suffixWidth, z.title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          suffix);
    }

    int x = dotsX;
    const int dotTop = R.top() + (R.height() - dot) / 2;
    for (const QString &text : tagColors) {
        const QColor color(text);
        // x moves on only after a dot is drawn, so an unreadable colour leaves no hole between the
        // others.
        if (!color.isValid()) {
            continue;
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QRect(x, dotTop, dot, dot));
        x += dot + gap;
    }
    if (!note.isEmpty()) {
        drawNoteIcon(painter, z.note, done, scale);
    }
    if (flags.hasFile) {
        drawPaperClip(painter, z.file, index.data(FileExistsRole).toBool(), scale);
    }
    paintDue(painter, option, index, z.due);

    // A locked list shows no cross, although its zone still takes up room in the row.
    if (!locked) {
        painter->setPen(QPen(QColor(190, 140, 140), std::max(1.2 * scale, 1.0)));
        const QPoint c = z.remove.center();
        const int a = S(4);
        painter->drawLine(c.x() - a, c.y() - a, c.x() + a, c.y() + a);
        painter->drawLine(c.x() - a, c.y() + a, c.x() + a, c.y() - a);
    }
    painter->restore();
}

// Draws the due text at the right end of its zone: in a red pill when overdue, in an orange one
// when due later today, otherwise in plain grey. Without a valid due time it returns before
// touching the painter.
void TodoItemDelegate::paintDue(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                const QRect &D) const
{
    const QDateTime due = index.data(DueRole).toDateTime();
    if (!due.isValid()) {
        return;
    }
    const auto S = [this](double n) { return todoScaled(n, scale); };
    const bool done = index.data(DoneRole).toBool();
    const bool inherited = index.data(DueInheritedRole).toBool();
    const QDateTime now = wallClockNow();
    // Overdue is tested first and excludes today. Something due today at 10:00 is orange at 09:00
    // and red at 11:00; a done task is grey in both cases.
    const bool overdue = !done && due < now;
    const bool today = !done && !overdue && due.date() == now.date();

    QFont font = option.font;
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(font.pixelSize() - 1, 9));
    } else {
        font.setPointSizeF(std::max(font.pointSizeF() - 1.0, 8.0));
    }
    // Both side paddings of the pill come off the width, leaving 78 - 14 = 64 pixels in the
    // standard zone at scale 1.
    const QString text = elidedToRoom(font, due.toString(QStringLiteral("MM-dd HH:mm")), std::max(10, D.width() - 2 * S(7)));
    const int tw = textRoom(font, text);
    const double middle = (D.top() + D.bottom()) / 2;
    painter->setFont(font);
    if (overdue || today) {
        const int pillH = S(21);
        // The pill hugs the text and ends at the right of the zone. At scale 1 with D.right() at
        // 400 and 60 pixels of text it runs from 326 to 399, which is 74 pixels: the text and 7 on
        // either side.
        const int left = D.right() - tw - 2 * S(7);
        const QRect pill(QPoint(left, (D.top() + D.bottom()) / 2 - pillH / 2),
                         QPoint(D.right() - 1, (D.top() + D.bottom()) / 2 - pillH / 2 + pillH - 1));
        painter->setPen(Qt::NoPen);
        painter->setBrush(overdue ? QColor(200, 60, 60, 110) : QColor(210, 130, 40, 100));
        painter->drawRoundedRect(pill, pillH / 2, pillH / 2);
        const QColor textColor = overdue ? QColor(255, 130, 130) : QColor(255, 195, 120);
        painter->setPen(textColor);
        painter->drawText(pill, Qt::AlignCenter, text);
        if (inherited) {
            drawInheritedMark(painter, pill.left(), middle, textColor, scale);
        }
    } else {
        const QColor grey(150, 150, 150);
        painter->setPen(grey);
        painter->drawText(D, Qt::AlignRight | Qt::AlignVCenter, text);
        if (inherited) {
            // There is no pill here, so the mark is anchored at the left edge of the right-aligned
            // text.
            drawInheritedMark(painter, D.right() - tw, middle, grey, scale);
        }
    }
    painter->setFont(option.font);
}
