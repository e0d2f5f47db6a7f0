/*
 * Sets the corner widget directly after the tabs instead of at the far edge, and passes drawing
 * through unchanged. The corner's place is derived from the tab bar's rectangle, so both follow
 * the same cut.
 */
#include "dovrel/boxes/chrome/DVTabWidgetStyle.h"

#include <QTabWidget>

#include <algorithm>

DVTabWidgetStyle::DVTabWidgetStyle(QObject *parent) : QProxyStyle()
{
    setParent(parent);
}

void DVTabWidgetStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
}

QRect DVTabWidgetStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    QRect r = QProxyStyle::subElementRect(element, option, widget);
    const auto *tabs = qobject_cast<const QTabWidget *>(widget);
    if (!tabs) {
        return r;
    }
    const int w = tabs->width();
    const QWidget *corner = tabs->cornerWidget(Qt::TopRightCorner);
    if (element == SE_TabWidgetTabBar) {
        if (corner) {
            // The 8 px are two gaps of 4. In a 400 px widget with a 30 px button, the bar gets at
            // most 362 px, ends at x = 361, and the button starts at 366, 4 px from either side.
            const int reserve = std::max(corner->width(), corner->sizeHint().width()) + 8;
            r.setWidth(std::max(0, std::min(r.width(), w - reserve)));
        }
        return r;
    }
    if (element == SE_TabWidgetRightCorner) {
        const QRect bar = subElementRect(SE_TabWidgetTabBar, option, widget);
        const int cw = r.width();
        const int x = cw > 0 ? std::max(0, std::min(bar.right() + 5, w - 4 - cw)) : bar.right() + 5;
        return QRect(x, (bar.height() - 30) / 2, cw, r.height());
    }
    return r;
}
