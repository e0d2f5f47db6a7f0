#pragma once
// The small round cross at the right end of a box's search field: faint at
// rest, on a light disc while hovered or pressed.
#include <QAbstractButton>

class DVSearchClearButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
