/*
 * Sizes the bullets of list items after their text and draws a bullet where a tall picture would
 * misplace the standard one. blockFirstLineMetrics measures a laid-out item and listMarkerMetrics
 * turns that into a size or a hidden marker. syncListMarkerSizes stores the size in the block's
 * character format, and paintListMarkers draws the bullets of hidden markers. Painting leaves the
 * document alone: when it finds a stored size out of date, it schedules a sync. Two flags of the
 * editor keep syncs from nesting or piling up.
 */
#include "dovrel/notes/NoteListMarkers.h"

#include "dovrel/notes/DVNoteTextEdit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QTimer>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Sizes compared with a relative tolerance of 1e-12, shifted by one so that 0 compares sanely.
bool sameMarkerSize(qreal a, qreal b)
{
    return qFuzzyCompare(a + 1, b + 1);
}

} // namespace

bool blockFirstLineMetrics(const QTextBlock &block, BlockFirstLineMetrics &out)
{
    const QTextLayout *layout = block.layout();
    // A block that has not been laid out yet has no lines. On false, `out` is left untouched.
    if (!block.textList() || !layout || layout->lineCount() < 1) {
        return false;
    }
    out = BlockFirstLineMetrics();
    const QTextLine line = layout->lineAt(0);
    // The line counts from the start of its block, fragments from the start of the document. For a
    // block at 100 whose first line holds 20 characters the range is 100 to 119: a fragment
    // starting at 110 counts even if it runs on into the second line, one starting at 120 does
    // not.
    const int lineStart = block.position() + line.textStart();
    const int lineEnd = lineStart + line.textLength();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) {
            continue;
        }
        const QTextCharFormat format = fragment.charFormat();
        const bool inFirstLine = fragment.position() >= lineStart && fragment.position() < lineEnd;
        if (format.isImageFormat()) {
            if (inFirstLine) {
                out.pictureHeight = std::max(out.pictureHeight, qRound(format.toImageFormat().height()));
            }
            // A picture adds its height only; a font size set on its format is not counted as
            // text.
            continue;
        }
        // Text without an explicit size is passed over, so an item made only of such text ends
        // with both sizes at 0.
        if (!format.hasProperty(QTextFormat::FontPointSize)) {
            continue;
        }
        const qreal size = format.fontPointSize();
        if (size <= 0) {
            continue;
        }
        QFont font = format.font();
        font.setPointSizeF(size);
        // With 12 and 18 pt in the first line and 24 pt in the second, the first-line size is 18
        // and the block size 24, and the marker takes the 18 pt font. Of equal sizes the first
        // one's font is kept.
        if (size > out.blockPointSize) {
            out.blockPointSize = size;
            out.blockFont = font;
        }
        if (inFirstLine && size > out.firstLinePointSize) {
            out.firstLinePointSize = size;
            out.firstLineFont = font;
        }
    }
    out.markerFont = out.firstLinePointSize > 0 ? out.firstLineFont : out.blockFont;
    return true;
}

bool listMarkerMetrics(const QTextEdit *editor, const QTextBlock &block, ListMarkerMetrics &out)
{
    BlockFirstLineMetrics metrics;
    if (!blockFirstLineMetrics(block, metrics)) {
        return false;
    }
    out = ListMarkerMetrics();
    out.font = metrics.markerFont;
    if (metrics.firstLinePointSize > 0) {
        // Measured for the viewport, so that the text height is in its pixels and can be compared
        // with the picture's.
        const QFontMetrics fm(metrics.markerFont, editor ? editor->viewport() : nullptr);
        // One pixel of tolerance: beside text 20 high, a picture of 21 keeps the standard bullet
        // and one of 22 hides it.
        if (metrics.pictureHeight > 0 && metrics.pictureHeight > fm.height() + 1) {
            out.hidden = true;
            out.pointSize = kHiddenMarkerPointSize;
        } else {
            out.pointSize = metrics.firstLinePointSize;
        }
        return true;
    }
    // Reached when no sized text starts in the first line, for instance when it holds only a
    // picture. The marker then takes the largest size of the block and is not hidden; with none
    // there either, false makes the callers skip the item.
    out.pointSize = metrics.blockPointSize;
    return out.pointSize > 0;
}

void DVNoteTextEdit::syncListMarkerSizes()
{
    QTextDocument *doc = document();
    if (!doc || syncRunning_) {
        return;
    }
    // Collected first and applied afterwards, so that every item is measured before a change can
    // disturb the layout. The positions stay valid meanwhile, because a format change neither adds
    // nor removes text.
    std::vector<std::pair<int, QTextCharFormat>> changes;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        ListMarkerMetrics marker;
        if (!listMarkerMetrics(this, block, marker)) {
            continue;
        }
        // A copy of the whole format, so that only the size changes when it is set back.
        QTextCharFormat format = block.charFormat();
        if (!sameMarkerSize(marker.pointSize, format.fontPointSize())) {
            format.setFontPointSize(marker.pointSize);
            changes.emplace_back(block.position(), format);
        }
    }
    if (changes.empty()) {
        return;
    }
    // Each change below makes the document send its change signals; a call that comes back in
    // through them returns at once.
    syncRunning_ = true;
    QTextCursor cursor(doc);
    for (const auto &change : changes) {
        cursor.setPosition(change.first);
        cursor.setBlockCharFormat(change.second);
    }
    syncRunning_ = false;
}

// Has to run while the viewport is handling its paint event, since it opens a painter on it.
void DVNoteTextEdit::paintListMarkers()
{
    QTextDocument *doc = document();
    if (!doc || !viewport()) {
        return;
    }
    QPainter painter(viewport());
    bool needSync = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        ListMarkerMetrics marker;
        if (!listMarkerMetrics(this, block, marker)) {
            continue;
        }
        if (!sameMarkerSize(marker.pointSize, block.charFormat().fontPointSize())) {
            needSync = true;
            // The standard bullet still has its old size here, so drawing another now would show
            // two. The sync brings the repaint that puts it right.
            continue;
        }
        if (!marker.hidden) {
            continue;
        }
        const QTextLine line = block.layout()->lineAt(0);
        QTextCursor cursor(doc);
        cursor.setPosition(block.position() + line.textStart());
        // In viewport coordinates, so scrolling is already taken into account.
        const QRect caret = cursorRect(cursor);
        const QFontMetrics fm(marker.font, viewport());
        // A third of the text height, centred on the text line instead of on the picture. With
        // text height 18, ascent 14, a space of 4, the caret at 40, 100 and a line ascent of 60,
        // the dot is 6 wide, its left edge is at 30 and its top at 152: its middle, 155, is that
        // of the text, which spans 146 to 164.
        const int d = std::max(1, fm.height() / 3);
        const qreal left = caret.left() - d - fm.horizontalAdvance(QLatin1Char(' '));
        const qreal top = caret.top() + line.ascent() - fm.ascent() + fm.height() / 2.0 - d / 2.0;
        const QRectF bullet(left, top, d, d);
        // The two extra pixels keep a bullet whose smoothed edge just reaches into the view.
        if (!bullet.toAlignedRect().adjusted(-2, -2, 2, 2).intersects(viewport()->rect())) {
            continue;
        }
        const QColor color = viewport()->palette().color(QPalette::Text);
        painter.setRenderHint(QPainter::Antialiasing, true);
        switch (block.textList()->format().style()) {
        case QTextListFormat::ListSquare:
            painter.fillRect(bullet, color);
            break;
        case QTextListFormat::ListCircle: {
            QPen pen(color);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Half a pixel over, so that the one-pixel outline falls on whole pixels.
            painter.drawEllipse(bullet.translated(0.5, 0.5));
            break;
        }
        default:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(bullet);
            break;
        }
    }
    // A zero timer fires after the paint event has ended; changing the document during it would
    // alter the layout being drawn. The flag lets many repaints ask for one sync. Since sizes are
    // measured on the text and stored on the block, they match afterwards and the next paint asks
    // for no further one.
    if (needSync && !syncScheduled_ && !syncRunning_) {
        syncScheduled_ = true;
        // With the editor as context, the call is dropped if the editor is deleted first.
        QTimer::singleShot(0, this, [this]() {
            syncScheduled_ = false;
            syncListMarkerSizes();
        });
    }
}
