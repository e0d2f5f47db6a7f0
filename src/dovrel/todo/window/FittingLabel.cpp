/*
 * Picks which of several wordings a label shows, and picks again when the wordings, width, font or
 * style change. Those paths all end in fit(), which tries the wordings in the order given. The
 * size hint is measured from the first wording, not the shown one, so a shortened label still asks
 * for the room to grow back.
 */
#include "dovrel/todo/window/FittingLabel.h"

#include <QEvent>
#include <QFontMetrics>

FittingLabel::FittingLabel(QWidget *parent) : QLabel(parent) {}

void FittingLabel::setTexts(const QStringList &texts)
{
    texts_ = texts;
    updateGeometry();
    fit();
}

void FittingLabel::setBaseToolTip(const QString &tip)
{
    baseToolTip_ = tip;
    fit();
}

QSize FittingLabel::sizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    const int longest = texts_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(texts_.front());
    return QSize(longest + margins, base.height());
}

QSize FittingLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void FittingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        fit();
    }
}

void FittingLabel::fit()
{
    // A style sheet's font applies only after polishing; measuring earlier could use the wrong
    // one.
    ensurePolished();
    const int room = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    QString shown;
    for (const QString &text : qAsConst(texts_)) {
        if (metrics.horizontalAdvance(text) <= room) {
            shown = text;
            break;
        }
    }
    // Setting the text makes the layout ask again, which can resize the label and lead back here,
    // so unchanged text is left alone.
    if (text() != shown) {
        setText(shown);
    }
    const bool whole = texts_.isEmpty() || shown == texts_.front();
    const QString tip = whole || baseToolTip_.isEmpty() ? baseToolTip_
                                                        : texts_.front() + QLatin1Char('\n') + baseToolTip_;
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}
