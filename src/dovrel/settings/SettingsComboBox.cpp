/*
 * Prepares the pop-up's window just before it opens, and paints a small triangle over the normally
 * drawn combo box.
 */
#include "dovrel/settings/SettingsComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace settings_theme {

void ComboBox::showPopup()
{
    // Must come before the base call: setWindowFlags hides a window that is already visible.
    if (QAbstractItemView *v = view()) {
        if (QWidget *popup = v->window()) {
            popup->setObjectName(QStringLiteral("comboPopup"));
            popup->setAttribute(Qt::WA_TranslucentBackground);
            popup->setWindowFlags(popup->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        }
    }
    QComboBox::showPopup();
}

void ComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    const QRect r = rect();
    // For a 120 x 30 box w is 119 and c is 15: the arrow spans x 94 to 102, with its tip at (98,
    // 17).
    const int w = r.right() - r.left();
    const int c = (r.bottom() - r.top() + 1) / 2;
    QPainterPath arrow;
    arrow.moveTo(w - 25, c - 2);
    arrow.lineTo(w - 17, c - 2);
    arrow.lineTo((w - 17 + w - 25) / 2, c + 2);
    arrow.closeSubpath();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5A, 0x60, 0x6A));
    p.drawPath(arrow);
}

} // namespace settings_theme
