/*
 * Lays out a control with free room at its right and, on each resize and show, moves the badge
 * into that room by hand.
 */
#include "dovrel/settings/system/AdminMarkRow.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

AdminMarkRow::AdminMarkRow(QWidget *control, QWidget *badge, double scale, QWidget *parent)
    : QWidget(parent)
    , control_(control)
    , badge_(badge)
    , scale_(scale > 0 ? scale : 1.0)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, scaled(4), 0, 0);
    layout->setSpacing(0);
    if (control_) {
        layout->addWidget(control_, 0, Qt::AlignVCenter);
    }
    if (badge_) {
        layout->addSpacing(badge_->width() + scaled(3));
        badge_->setParent(this);
        badge_->raise();
    }
    layout->addStretch();
}

int AdminMarkRow::scaled(int n) const
{
    return int(std::round(n * scale_));
}

void AdminMarkRow::placeMark()
{
    if (!control_ || !badge_) {
        return;
    }
    const QRect r = control_->geometry();
    // QRect::right() is left + width - 1, hence the 1. At scale 1 a control at (0,4), 100 wide,
    // puts the badge at (102,0), within the room kept by the layout's spacing and top margin.
    badge_->move(std::max(0, r.right() + 1 + scaled(2)), std::max(0, r.top() - scaled(4)));
    badge_->raise();
}

void AdminMarkRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMark();
}

void AdminMarkRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeMark();
}
