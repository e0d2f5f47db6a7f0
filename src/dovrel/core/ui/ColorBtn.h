#pragma once
// A colour swatch button: the owner's style sheet draws the swatch; the
// button adds a white outline with a check mark when selected and a green
// outline while the mouse is over it.
#include <QPushButton>

class ColorBtn : public QPushButton {
    Q_OBJECT
public:
    explicit ColorBtn(QWidget *parent = nullptr);

    bool selected = false; // set by the owner, followed by a repaint
    bool hovered = false;
    int index = 0; // the swatch's position in the owner's palette

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
