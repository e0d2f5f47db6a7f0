#include "dovrel/items/labels/LabelMeasure.h"

#include "dovrel/items/labels/LabelRender.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kMeasureBox = 4096;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar::LineSeparator;
}

} // namespace

LabelLines wrapLabelLines(const QString &text, const QFont &font, int width, bool breakAnywhere)
{
    LabelLines out;
    const QFont drawFont = iconTitleHFont(font);
    const QFontMetrics metrics(drawFont);
    out.lineHeight = metrics.height();
    out.ascent = metrics.ascent();
    out.text = text;
    out.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    if (out.text.isEmpty() || width <= 0) {
        return out;
    }

    QTextLayout layout(out.text, drawFont);
    QTextOption option;
    option.setWrapMode(breakAnywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        LabelLine entry;
        entry.start = line.textStart();
        entry.length = line.textLength();
        while (entry.length > 0 && isBlank(out.text.at(entry.start + entry.length - 1))) {
            --entry.length;
        }
        entry.width = metrics.horizontalAdvance(out.text.mid(entry.start, entry.length));
        out.lines.append(entry);
    }
    layout.endLayout();
    return out;
}

QSize measureLabelText(const QString &text, int width, int height, const QFont &font, bool editControl)
{
    if (text.isEmpty() || width <= 0 || height <= 0) {
        return QSize(0, 0);
    }
    const LabelLines wrapped = wrapLabelLines(text, font, width, editControl);
    const int measured = wrapped.lines.size() * wrapped.lineHeight;
    if (measured <= 0) {
        return QSize(0, 0);
    }
    return QSize(width, std::min(measured, height));
}

bool layoutLabelRect(const QFont &font, const QRect &cellRect, const QRect &iconRect, const QString &text, QRect &out,
                     QString &outText, int gap, int maxLines)
{
    const int top = iconRect.bottom() + gap;
    const int w = cellRect.right() - cellRect.left() - 3;
    int available = cellRect.bottom() - top;
    QSize measured(0, 0);
    if (!text.isEmpty() && w > 0 && available > 0) {
        if (maxLines > 0) {
            const QSize one = measureLabelText(text, kMeasureBox, kMeasureBox, font, false);
            if (one.height() > 0 && available > maxLines * one.height()) {
                available = maxLines * one.height();
            }
            measured = measureLabelText(text, w, available, font, false);
        } else {
            measured = measureLabelText(text, w, std::max(available, kMeasureBox), font, true);
        }
    }
    outText = text;
    if (measured.isEmpty()) {
        out = QRect(QPoint(cellRect.left() + 2, top), QPoint(cellRect.left() + 1, top - 1));
        return false;
    }
    out = QRect(QPoint(cellRect.left() + 2, top), measured);
    return true;
}
