/*
 * Draws the monitor layout to scale inside the widget and turns a click into the key of the
 * monitor under it. Painting and hit testing both take their boxes from monitorRect, so a monitor
 * is clicked where it is drawn. The two setters store their value without a repaint; the caller
 * asks for that with update(), while a click repaints by itself and then emits monitorClicked.
 */
#include "dovrel/wallpaper/WallpaperMonitorMap.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

WallpaperMonitorMap::WallpaperMonitorMap(QWidget *parent) : QWidget(parent) {}

void WallpaperMonitorMap::setEntries(const QVector<WallpaperMapEntry> &entries)
{
    entries_ = entries;
}

void WallpaperMonitorMap::setSelectedKey(const QString &key)
{
    selectedKey_ = key;
}

QSize WallpaperMonitorMap::sizeHint() const
{
    return QSize(320, 84);
}

// One factor scales both axes to the widget less 8 pixels a side. Two 1920×1080 monitors side by
// side in a 336×84 widget: 320×68 is free, the factor is min(320/3840, 68/1080), about 0.063, and
// the second box is 121×68 at (168, 8).
QRect WallpaperMonitorMap::monitorRect(int index) const
{
    if (index < 0 || index >= entries_.size()) {
        return {};
    }
    QRect united;
    for (const WallpaperMapEntry &e : entries_) {
        united = united.united(e.geometry);
    }
    if (united.isEmpty()) {
        return {};
    }
    const int aw = width() - 16;
    const int ah = height() - 16;
    const double m = std::min(double(aw) / united.width(), double(ah) / united.height());
    const int uw = int(std::lround(m * united.width()));
    const int uh = int(std::lround(m * united.height()));
    const QRect &g = entries_[index].geometry;
    const int w = int(std::lround(m * g.width()));
    const int h = int(std::lround(m * g.height()));
    // Measured from the corner of the united rectangle, because monitors left of or above the
    // primary one have negative coordinates.
    const int dx = int(std::lround(m * (g.left() - united.left())));
    const int dy = int(std::lround(m * (g.top() - united.top())));
    const int left = dx + (aw - uw) / 2 + 8;
    const int top = dy + (ah - uh) / 2 + 8;
    return QRect(left, top, std::max(w, 24), std::max(h, 18));
}

void WallpaperMonitorMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (entries_.isEmpty()) {
        p.setPen(QColor(0x6b, 0x72, 0x80));
        p.drawText(rect(), Qt::AlignCenter, tr("没有检测到显示器"));
        return;
    }
    for (int i = 0; i < entries_.size(); ++i) {
        const QRect r = monitorRect(i);
        if (r.isEmpty()) {
            continue;
        }
        const WallpaperMapEntry &e = entries_[i];
        const bool selected = !selectedKey_.isEmpty() && selectedKey_ == e.key;
        p.setPen(selected ? QPen(QColor(0x3b, 0x82, 0xf6), 2) : QPen(QColor(0xb8, 0xbe, 0xc8), 1));
        p.setBrush(selected ? QColor(0xea, 0xf2, 0xff) : QColor(Qt::white));
        p.drawRoundedRect(r, 3, 3);
        QFont font = p.font();
        font.setBold(true);
        font.setPointSize(std::max(8, font.pointSize() - 1));
        p.setFont(font);
        p.setPen(selected ? QColor(0x3b, 0x82, 0xf6) : QColor(0x4b, 0x55, 0x63));
        QString text = QString::number(i + 1);
        if (e.primary && r.width() >= 44 && r.height() >= 40) {
            text += QStringLiteral(" ★");
        }
        p.drawText(r, Qt::AlignCenter, text);
    }
}

void WallpaperMonitorMap::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->localPos().toPoint();
    // The first box that holds the point wins, which matters where boxes enlarged to 24×18
    // overlap.
    for (int i = 0; i < entries_.size(); ++i) {
        const QRect r = monitorRect(i);
        // Edges included.
        if (at.x() >= r.left() && at.x() <= r.left() + r.width() && at.y() >= r.top() &&
            at.y() <= r.top() + r.height()) {
            // Stored before the signal, so a slot already sees the new selection.
            selectedKey_ = entries_[i].key;
            update();
            emit monitorClicked(selectedKey_);
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}
