/*
 * Answers both size hints from the wrapped text height at the current width and raises the minimum
 * height to it on resize.
 */
#include "dovrel/settings/WrapLabel.h"

int WrapLabel::workingWidth() const
{
    return width() >= 1 ? width() : 200;
}

QSize WrapLabel::sizeHint() const
{
    const int w = workingWidth();
    return QSize(w, heightForWidth(w));
}

QSize WrapLabel::minimumSizeHint() const
{
    return QSize(0, heightForWidth(workingWidth()));
}

int WrapLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(width);
}

void WrapLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const int h = heightForWidth(width());
    // QLabel can return -1, which is no usable minimum.
    if (h > 0 && h != minimumHeight()) {
        setMinimumHeight(h);
    }
}
