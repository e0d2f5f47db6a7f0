#pragma once
// Covers a box's item area while files are dragged over the box: a dark veil
// with two dashed zones, "create shortcut" on the left and "move here" on the
// right, the hovered one lit. The box window places, shows and hides it.
#include <QWidget>

class BoxDropOverlay : public QWidget {
public:
    explicit BoxDropOverlay(QWidget *parent);

    double scale = 1.0;
    int hoveredZone = -1; // -1 none, 0 left, 1 right

protected:
    void paintEvent(QPaintEvent *event) override;
};
