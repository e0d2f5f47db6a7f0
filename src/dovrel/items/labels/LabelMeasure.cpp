#include "dovrel/items/labels/LabelMeasure.h"

#include "dovrel/items/labels/LabelRender.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QVector>

#include <algorithm>

namespace {

constexpr int kMeasureBox = 4096;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar::LineSeparator;
}

// The positions (0 < p < n) at which a line of the paragraph may end, the
// next starting at p: where the Unicode line-breaking rules allow (after
// blanks, between ideographs, ...), after a hyphen inside a word, and before
// the extension's dot.
QVector<bool> breakOpportunities(const QString &text)
{
    const int n = text.size();
    QVector<bool> at(n + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (int p = finder.toNextBoundary(); p > 0 && p < n; p = finder.toNextBoundary()) {
        at[p] = true;
    }
    for (int i = 1; i + 1 < n; ++i) {
        const bool inWord = !isBlank(text.at(i - 1)) && text.at(i - 1) != QLatin1Char('-') && !isBlank(text.at(i + 1));
        if (text.at(i) == QLatin1Char('-') && inWord) {
            at[i + 1] = true;
        }
    }
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot + 1 < n && !isBlank(text.at(dot - 1))) {
        at[dot] = true;
    }
    return at;
}

// The positions between whole characters (a surrogate pair or a letter with
// its accents is never cut).
QVector<bool> characterBoundaries(const QString &text)
{
    QVector<bool> at(text.size() + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int p = finder.position(); p >= 0; p = finder.toNextBoundary()) {
        at[p] = true;
    }
    return at;
}

int trimmedEnd(const QString &text, int start, int end)
{
    while (end > start && isBlank(text.at(end - 1))) {
        --end;
    }
    return end;
}

// One paragraph (no line separator inside) broken into lines of `width`:
// each line ends at the last break opportunity that fits; a word longer than
// a whole line is cut at the last character that fits (breakAnywhere) or
// stays whole on its own line.
void wrapParagraph(const QString &text, int offset, const QFontMetricsF &metrics, int width, bool breakAnywhere,
                   QVector<QPair<int, int>> &lines)
{
    const int n = text.size();
    if (n == 0) {
        lines.append({offset, 0});
        return;
    }
    const QVector<bool> opportunity = breakOpportunities(text);
    const QVector<bool> boundary = characterBoundaries(text);
    auto fits = [&](int start, int end) {
        const int last = trimmedEnd(text, start, end);
        return metrics.horizontalAdvance(text.mid(start, last - start)) <= width + 0.01;
    };
    int pos = 0;
    while (pos < n) {
        int fitEnd = pos;
        int firstChar = -1;
        for (int e = pos + 1; e <= n; ++e) {
            if (!boundary[e]) {
                continue;
            }
            firstChar = firstChar < 0 ? e : firstChar;
            if (!fits(pos, e)) {
                break;
            }
            fitEnd = e;
        }
        int cut = fitEnd == n ? n : -1;
        for (int e = fitEnd; cut < 0 && e > pos; --e) {
            if (opportunity[e]) {
                cut = e;
            }
        }
        if (cut < 0 && breakAnywhere) {
            cut = fitEnd > pos ? fitEnd : firstChar; // at least one character a line
        }
        for (int e = fitEnd + 1; cut < 0 && e <= n; ++e) {
            if (e == n || opportunity[e]) {
                cut = e; // the word stays whole on a line of its own
            }
        }
        lines.append({offset + pos, trimmedEnd(text, pos, cut) - pos});
        pos = cut;
    }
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

    const QFontMetricsF exact(drawFont);
    QVector<QPair<int, int>> spans;
    int start = 0;
    for (;;) {
        const int separator = out.text.indexOf(QChar::LineSeparator, start);
        const int end = separator < 0 ? out.text.size() : separator;
        wrapParagraph(out.text.mid(start, end - start), start, exact, width, breakAnywhere, spans);
        if (separator < 0) {
            break;
        }
        start = separator + 1;
    }
    for (const QPair<int, int> &span : spans) {
        LabelLine entry;
        entry.start = span.first;
        entry.length = span.second;
        entry.width = metrics.horizontalAdvance(out.text.mid(entry.start, entry.length));
        out.lines.append(entry);
    }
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
