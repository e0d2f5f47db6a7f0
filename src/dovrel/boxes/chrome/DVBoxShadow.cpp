/*
 * Keeps the rendered shadow as a pixmap, so that a paint event is a plain copy. updateShadow()
 * compares the new values with the stored ones, moves the widget and calls render() only when
 * something differs. A mere move of the target counts as a difference too.
 */
#include "dovrel/boxes/chrome/DVBoxShadow.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

DVBoxShadow::DVBoxShadow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void DVBoxShadow::updateShadow(const QRect &target, int radius, const ThemeShadow &settings, bool visible)
{
    if (!visible || settings.opacity <= 0 || settings.blur <= 0) {
        hide();
        return;
    }
    // Blur 20 with y 4 gives a margin of 20 + 2 + 4 = 26 on every side; a negative y adds nothing.
    const int m = std::max(2, settings.blur + 2 + std::max(0, settings.y));
    const int r = std::max(0, radius);
    if (m != margin_ || r != radius_ || settings.blur != blur_ || settings.y != offsetY_ ||
        settings.opacity != opacity_ || settings.color != color_) {
        dirty_ = true;
    }
    margin_ = m;
    radius_ = r;
    blur_ = settings.blur;
    offsetY_ = settings.y;
    color_ = settings.color;
    opacity_ = settings.opacity;
    const QRect wanted = target.adjusted(-m, -m, m, m);
    if (target != target_ || geometry() != wanted) {
        dirty_ = true;
        target_ = target;
        setGeometry(wanted);
    }
    if (dirty_) {
        render();
    }
    // lower() puts the shadow under its siblings only when it is shown again, not on every update.
    if (isHidden()) {
        show();
        lower();
    }
}

void DVBoxShadow::render()
{
    dirty_ = false;
    // Cleared first, so an empty widget leaves a null pixmap, which paintEvent() skips.
    pixmap_ = QPixmap();
    renderedSize_ = QSize();
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) {
        return;
    }
    const int sw = std::max(1, w / 4);
    const int sh = std::max(1, h / 4);
    renderedSize_ = QSize(sw, sh);
    QImage small(sw, sh, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps widget coordinates to the small image, so the shape below is given in full-size
        // pixels.
        painter.scale(static_cast<double>(sw) / w, static_cast<double>(sh) / h);
        painter.setPen(Qt::NoPen);
        QColor fill = color_;
        fill.setAlpha(qRound(opacity_ * 255));
        painter.setBrush(fill);
        // Blur 20 and radius 8 give a corner of 0.35 * 20 + 8 = 15.
        const double corner = std::max(0.0, 0.35 * blur_ + radius_);
        painter.drawRoundedRect(QRectF(margin_, margin_ + offsetY_, target_.width(), target_.height()), corner, corner);
    }
    QImage full = small.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter painter(&full);
        painter.setRenderHint(QPainter::Antialiasing);
        // Erased after the enlargement, so the cut edge stays sharp, and without offsetY_, since
        // the window itself is not shifted. A translucent window is thus not darkened by its own
        // shadow.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(margin_, margin_, target_.width(), target_.height()), radius_, radius_);
    }
    pixmap_ = QPixmap::fromImage(full);
}

void DVBoxShadow::paintEvent(QPaintEvent *)
{
    if (pixmap_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap_);
}
