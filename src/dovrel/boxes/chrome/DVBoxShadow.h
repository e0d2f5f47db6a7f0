#pragma once
// The soft shadow behind a box window (and the toolbox window): a sibling
// widget laid under the window, grown by a margin on every side, painting a
// pixmap rendered from the theme's shadow settings. The shape is drawn at a
// quarter of the size and enlarged smoothly, which gives the soft edge; the
// part under the window itself is erased. Takes no input. GUI thread.
#include "dovrel/core/theme/ThemeData.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

class DVBoxShadow : public QWidget {
public:
    explicit DVBoxShadow(QWidget *parent);

    // `target`: the window's geometry in the parent's coordinates; `radius`
    // its corner radius. Hidden when not visible, or without blur or opacity.
    void updateShadow(const QRect &target, int radius, const ThemeShadow &settings, bool visible);

    const QPixmap &shadowPixmap() const { return pixmap_; }
    int margin() const { return margin_; }
    // The size of the image the last shape was drawn in.
    QSize renderedSize() const { return renderedSize_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    QPixmap pixmap_;
    QRect target_;
    int radius_ = 0;
    int margin_ = 0;
    int blur_ = 20;
    int offsetY_ = 4;
    QColor color_ = QColor(0, 0, 0);
    double opacity_ = 0.35;
    bool dirty_ = true;
    QSize renderedSize_;
};
