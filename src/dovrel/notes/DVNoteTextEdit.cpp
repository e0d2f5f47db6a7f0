/*
 * Edits a note's text together with its inline pictures. A picture is a character whose format
 * holds name, width and height, while its pixels are a document resource under the same name, so a
 * size change has to update both. A press on a picture stores its position in selectedImagePos,
 * and onCursorMoved clears it when the caret leaves. A drag on the corner handle then runs begin,
 * update and end of a resize within one edit block. Pasted and dropped pictures go through
 * insertImage, and refitImages adapts the pictures when the inline size has changed.
 */
#include "dovrel/notes/DVNoteTextEdit.h"

#include "dovrel/core/base/ImageFile.h"
#include "dovrel/notes/DVNoteDocument.h"
#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/notes/FloatingWindowHelpers.h"
#include "dovrel/notes/NoteImages.h"
#include "platform/gui/FocusRing.h"
#include "dovrel/core/base/OutsideOpener.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <vector>

// Stored as the alt text of a picture resized by hand. refitImages tests only whether the alt text
// is empty, so this must not be.
const char *const kNoteImageResizedMark = "已调整";

namespace {

const QColor kSelectionColor(64, 140, 230);

QString altText(const QTextImageFormat &format)
{
    return format.property(QTextFormat::ImageAltText).toString();
}

QImage scaledTo(const QImage &image, const QSize &size)
{
    // The ratio is kept, so the result can be smaller than asked on one side: 100 by 50 into 40 by
    // 40 gives 40 by 20.
    return image.size() == size ? image : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A value that is neither kind gives a null image, on which refitImages falls back to the file.
QImage imageFromResource(const QVariant &value)
{
    if (value.canConvert<QImage>()) {
        return value.value<QImage>();
    }
    if (value.canConvert<QPixmap>()) {
        return value.value<QPixmap>().toImage();
    }
    return QImage();
}

// The first address match whose span holds `position`, trailing marks cut.
QString addressAt(const QString &text, int position)
{
    // Besides spaces, quotes and brackets, full-width punctuation ends an address, since such text
    // often follows it without a space.
    static const QRegularExpression pattern(
        QStringLiteral("(?:https://|http://|ftp://|file://|www\\.|mailto:)"
                       "[^\\s<>\"'()\\x{FF08}\\x{FF09}\\[\\]{}\\x{FF0C}\\x{3002}\\x{FF1B}\\x{FF1A}\\x{3001}]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?)]}\u3002\uFF0C\uFF1B");
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Both ends count: a match from 4 to 16 also accepts 16, the caret position just behind
        // its last character.
        if (position < m.capturedStart() || position > m.capturedEnd()) {
            continue;
        }
        QString address = m.captured();
        while (!address.isEmpty() && trailing.contains(address.back())) {
            address.chop(1);
        }
        if (!address.isEmpty()) {
            return address;
        }
    }
    return QString();
}

} // namespace

bool openNoteLink(const QUrl &url)
{
    // Opening an executable file or a desktop launcher could start a program, so both return false
    // unopened. The suffix is compared without regard to case, and a launcher needs no execute
    // permission to be refused. Folders are not files here and pass on to openOutside.
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        const bool launcher = info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0;
        if ((info.isFile() && info.isExecutable()) || launcher) {
            return false;
        }
    }
    return openOutside(url);
}

DVNoteTextEdit::DVNoteTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    // Picture names resolve through this document's loadResource, and noteDocument returns null if
    // a document of another type is set.
    setDocument(new DVNoteDocument(this));
    connect(this, &QTextEdit::cursorPositionChanged, this, &DVNoteTextEdit::onCursorMoved);
    // Without tracking, moves with no button held would not arrive, and mouseMoveEvent could not
    // change the pointer over links and the handle.
    viewport()->setMouseTracking(true);
    // The note's body shows its focus by its caret; a ring round the whole
    // note would read as a frame of the note.
    platform::optOutOfFocusRing(this);
}

DVNoteTextEdit::~DVNoteTextEdit() = default;

DVNoteDocument *DVNoteTextEdit::noteDocument() const
{
    return qobject_cast<DVNoteDocument *>(document());
}

double DVNoteTextEdit::ratio() const
{
    // An imageSide of 48 gives 1.5, and with it a minimum height of 27, a maximum width of 384 and
    // a handle of 15 px. Values below 1 count as 1, which keeps the ratio positive.
    return std::max(1, imageSide) / 32.0;
}

int DVNoteTextEdit::inlineMinHeight() const
{
    return qRound(18 * ratio());
}

int DVNoteTextEdit::inlineMaxWidth() const
{
    return qRound(256 * ratio());
}

int DVNoteTextEdit::handleSide() const
{
    return std::max(8, qRound(10 * ratio()));
}

void DVNoteTextEdit::insertImage(const QImage &image)
{
    if (image.isNull()) {
        return;
    }
    QString error;
    QImage thumbnail;
    // The files are written on a thread of their own: a large picture shows
    // at once. Where they cannot be written, it goes again with a word why.
    const QString reference = saveNoteImageInBackground(
        image, &thumbnail, &error, this, [this](const QString &unwritten, const QString &why) {
            // By now the picture is in the text and may have been moved or copied, so it is looked
            // up by reference, not by position.
            removeImages(unwritten);
            showWarningBox(this, tr("图片粘贴失败：%1").arg(why));
        });
    if (reference.isEmpty()) {
        showWarningBox(this, tr("图片粘贴失败：%1").arg(error));
        return;
    }
    const QSize size = fitImageSize(image.size(), imageSide, inlineMinHeight(), inlineMaxWidth());
    QTextImageFormat format;
    format.setName(reference);
    format.setWidth(size.width());
    format.setHeight(size.height());
    // A thumbnail smaller than the inline size on either side would have to be enlarged, so the
    // full picture is scaled down instead.
    const QImage shown = thumbnail.width() >= size.width() && thumbnail.height() >= size.height() ? thumbnail : image;
    // Added before the insertion, so the layout finds the pixels at once and need not load a file
    // that may still be being written.
    document()->addResource(QTextDocument::ImageResource, QUrl(reference), scaledTo(shown, size));
    QTextCursor cursor = textCursor();
    cursor.insertImage(format);
    setTextCursor(cursor);
}

void DVNoteTextEdit::removeImages(const QString &reference)
{
    QTextDocument *doc = document();
    // Positions are gathered first, because removing text would change the fragments during the
    // walk.
    std::vector<int> positions;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat() &&
                fragment.charFormat().toImageFormat().name() == reference) {
                // Neighbouring pictures with equal formats share one fragment, so a fragment at 10
                // with length 3 stands for pictures at 10, 11 and 12.
                for (int i = 0; i < fragment.length(); ++i) {
                    positions.push_back(fragment.position() + i);
                }
            }
        }
    }
    QTextCursor cursor(doc);
    // Going from back to front keeps the remaining positions valid: removing 12 leaves 10 and 11
    // where they were.
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
        cursor.setPosition(*at);
        cursor.setPosition(*at + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void DVNoteTextEdit::applyImageFormat(QTextCursor &cursor, int position, const QTextImageFormat &format)
{
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    // This replaces the character's whole format, so callers pass a changed copy of the current
    // one to keep the name and other properties.
    cursor.setCharFormat(format);
}

void DVNoteTextEdit::refitImages()
{
    QTextDocument *doc = document();
    if (!doc || imageSide < 1) {
        return;
    }
    // Format changes wait until the walk is done, since they can split or merge fragments. The
    // stored positions stay right because no characters are added or removed.
    std::vector<std::pair<int, QTextImageFormat>> changes;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) {
                continue;
            }
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString name = format.name();
            const QString path = noteImagePath(name);
            if (path.isEmpty()) {
                continue;
            }
            if (!altText(format).isEmpty()) {
                // Sized by the user: the format stays, the drawn copy follows it.
                const QSize size(qRound(format.width()), qRound(format.height()));
                if (size.width() < 1 || size.height() < 1) {
                    continue;
                }
                QImage image = loadNoteImage(name);
                // The thumbnail serves unless it is missing or smaller than the chosen size; then
                // the full file is read.
                if (image.isNull() || image.width() < size.width() || image.height() < size.height()) {
                    image = readNoteImageFile(path);
                }
                if (!image.isNull()) {
                    doc->addResource(QTextDocument::ImageResource, QUrl(name), scaledTo(image, size));
                }
                continue;
            }
            // This lookup may itself load the picture through DVNoteDocument; the file is read
            // directly only if nothing comes back.
            QImage image = imageFromResource(doc->resource(QTextDocument::ImageResource, QUrl(name)));
            if (image.isNull()) {
                image = readNoteImageFile(path);
            }
            if (image.isNull()) {
                continue;
            }
            const QSize size = fitImageSize(image.size(), imageSide, inlineMinHeight(), inlineMaxWidth());
            if (!size.isValid() || size.isEmpty()) {
                continue;
            }
            doc->addResource(QTextDocument::ImageResource, QUrl(name), scaledTo(image, size));
            // A format that already has the right size is not touched, so a refit without changes
            // returns early and keeps the undo history.
            if (qRound(format.width()) != size.width() || qRound(format.height()) != size.height()) {
                format.setWidth(size.width());
                format.setHeight(size.height());
                changes.emplace_back(fragment.position(), format);
            }
        }
    }
    if (changes.empty()) {
        return;
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const auto &change : changes) {
        applyImageFormat(cursor, change.first, change.second);
    }
    cursor.endEditBlock();
    // Undo could otherwise bring back sizes from the former scale. The user's earlier undo steps
    // are dropped with them.
    doc->clearUndoRedoStacks();
}

bool DVNoteTextEdit::imageFormatAt(int position, QTextImageFormat &format) const
{
    // A position outside the document gives an invalid block and so false; format is written only
    // when the result is true.
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) {
        return false;
    }
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.position() == position && fragment.charFormat().isImageFormat()) {
            format = fragment.charFormat().toImageFormat();
            return true;
        }
    }
    return false;
}

int DVNoteTextEdit::imagePositionAt(const QPoint &viewportPos) const
{
    if (document()->isEmpty()) {
        return -1;
    }
    // Layout coordinates run from the top of the document, so the scroll offsets are added to the
    // viewport point.
    const QPointF docPos(viewportPos.x() + horizontalScrollBar()->value(),
                         viewportPos.y() + verticalScrollBar()->value());
    const int hit = document()->documentLayout()->hitTest(docPos, Qt::FuzzyHit);
    QTextImageFormat format;
    // The hit test returns a caret position, which for the right half of a picture at 7 is 8, so
    // the character before the hit is tried too.
    for (const int position : {hit, hit - 1}) {
        if (position >= 0 && imageFormatAt(position, format)) {
            return position;
        }
    }
    return -1;
}

QString DVNoteTextEdit::imageNameAt(const QPoint &viewportPos) const
{
    const int position = imagePositionAt(viewportPos);
    QTextImageFormat format;
    return (position >= 0 && imageFormatAt(position, format)) ? format.name() : QString();
}

QRect DVNoteTextEdit::selectedImageRect() const
{
    QTextImageFormat format;
    if (selectedImagePos < 0 || !imageFormatAt(selectedImagePos, format)) {
        return QRect();
    }
    const int w = qRound(format.width());
    const int h = qRound(format.height());
    if (w < 1 || h < 1) {
        return QRect();
    }
    QTextCursor cursor(document());
    cursor.setPosition(selectedImagePos);
    const QRect caret = cursorRect(cursor);
    const QTextBlock block = cursor.block();
    const QTextLine line = block.layout()->lineForTextPosition(selectedImagePos - block.position());
    // The picture stands on the baseline, which is the caret's top plus the line's ascent. With
    // top 100, ascent 40 and height 32 it starts at 108. Without a valid line it starts at the
    // caret's top.
    const int ascent = line.isValid() ? qRound(line.ascent()) : h;
    return QRect(caret.left(), caret.top() + ascent - h, w, h);
}

QRect DVNoteTextEdit::selectedImageHandleRect() const
{
    const QRect image = selectedImageRect();
    if (!image.isValid()) {
        return QRect();
    }
    const int side = handleSide();
    // The handle is centred on the outer corner. QRect::right() and bottom() lie one pixel short
    // of it, hence the sums.
    const QPoint corner(image.x() + image.width(), image.y() + image.height());
    return QRect(corner - QPoint(side / 2, side / 2), QSize(side, side));
}

bool DVNoteTextEdit::onHandle(const QPoint &viewportPos) const
{
    const QRect handle = selectedImageHandleRect();
    // Two pixels more on each side make the handle easier to grab.
    return handle.isValid() && handle.adjusted(-2, -2, 2, 2).contains(viewportPos);
}

void DVNoteTextEdit::setViewportCursorShape(Qt::CursorShape shape)
{
    if (viewport()->cursor().shape() != shape) {
        viewport()->setCursor(shape);
    }
}

void DVNoteTextEdit::onCursorMoved()
{
    if (selectedImagePos < 0) {
        return;
    }
    const QTextCursor cursor = textCursor();
    QTextImageFormat format;
    // The selection lasts only while the caret stands directly before the picture and no text is
    // selected.
    if (cursor.hasSelection() || cursor.position() != selectedImagePos || !imageFormatAt(selectedImagePos, format)) {
        selectedImagePos = -1;
        viewport()->update();
    }
}

void DVNoteTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || isReadOnly()) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->pos();
    // The handle overlaps the picture, so it is tested first; otherwise a press on it would just
    // select the picture again.
    if (selectedImagePos >= 0 && onHandle(pos)) {
        beginImageResize(pos);
        event->accept();
        return;
    }
    const int image = imagePositionAt(pos);
    if (image >= 0) {
        // Set before the caret moves, because setTextCursor can trigger onCursorMoved, which
        // compares the two positions.
        selectedImagePos = image;
        QTextCursor cursor(document());
        cursor.setPosition(image);
        setTextCursor(cursor);
        setFocus(Qt::MouseFocusReason);
        viewport()->update();
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void DVNoteTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (resizing_) {
        if (event->buttons() & Qt::LeftButton) {
            updateImageResize(event->pos());
            event->accept();
            return;
        }
        // The button went up without a release event reaching this widget. The resize ends here,
        // or its edit block would stay open.
        endImageResize();
    }
    QTextEdit::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton) {
        // The handle wins over a link lying beneath it.
        if (onHandle(event->pos())) {
            setViewportCursorShape(Qt::SizeFDiagCursor);
        } else if (!linkAt(event->pos()).isEmpty()) {
            setViewportCursorShape(Qt::PointingHandCursor);
        } else {
            setViewportCursorShape(Qt::IBeamCursor);
        }
    }
}

void DVNoteTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && resizing_) {
        endImageResize();
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void DVNoteTextEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QString name = imageNameAt(event->pos());
        if (!name.isEmpty()) {
            emit imageActivated(name);
            event->accept();
            return;
        }
        const QString link = linkAt(event->pos());
        if (!link.isEmpty()) {
            // The result is not used: a refused link opens nothing, yet the double click still
            // counts as handled and selects no word.
            openNoteLink(QUrl(link));
            event->accept();
            return;
        }
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void DVNoteTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // The base class is not called, so Qt's standard menu does not appear. Receivers get the
    // global point for placing a menu and the viewport point for finding what was clicked.
    emit contextMenuRequested(event->globalPos(), event->pos());
}

QString DVNoteTextEdit::linkAt(const QPoint &viewportPos) const
{
    // An anchor in the rich text comes before an address found in the paragraph's plain text.
    const QString anchor = anchorAt(viewportPos);
    if (!anchor.isEmpty()) {
        return anchor;
    }
    const QTextCursor cursor = cursorForPosition(viewportPos);
    const QString text = cursor.block().text();
    // This runs on hover moves, so a plain substring test spares most paragraphs the regular
    // expression.
    if (!text.contains(QStringLiteral("://")) && !text.contains(QStringLiteral("www."), Qt::CaseInsensitive) &&
        !text.contains(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
        return QString();
    }
    QString address = addressAt(text, cursor.positionInBlock());
    if (address.isEmpty()) {
        return QString();
    }
    if (!address.contains(QStringLiteral("://")) && !address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
        address.prepend(QStringLiteral("https://"));
    }
    return address;
}

void DVNoteTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Shift+Tab usually arrives as Key_Backtab; the modifier test covers a Tab sent with Shift
        // held. Neither key types a tab character or moves the focus.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        changeIndent(back ? -1 : 1);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void DVNoteTextEdit::changeIndent(int direction)
{
    if (direction == 0 || isReadOnly()) {
        return;
    }
    const QTextCursor current = textCursor();
    const int start = current.selectionStart();
    int end = current.selectionEnd();
    // A selection that ends at the start of a block holds none of its text, so that block is left
    // out. With blocks at 0 and 10, selecting 0 to 10 indents only the first.
    if (current.hasSelection() && end > start && document()->findBlock(end).position() == end) {
        --end;
    }
    QTextBlock block = document()->findBlock(start);
    const QTextBlock last = document()->findBlock(end);
    QTextCursor cursor(document());
    // All blocks change in one edit block, so a single undo takes the indent back.
    cursor.beginEditBlock();
    while (block.isValid()) {
        QTextBlockFormat format = block.blockFormat();
        // The margin stops at 0: with a step of 20, moving out from 12 gives 0, and a block
        // already at 0 is left alone.
        const qreal margin = std::max<qreal>(0, format.leftMargin() + direction * indentStep);
        if (std::abs(margin - format.leftMargin()) > 0.01) {
            format.setLeftMargin(margin);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        if (block == last) {
            break;
        }
        block = block.next();
    }
    cursor.endEditBlock();
}

void DVNoteTextEdit::beginImageResize(const QPoint &viewportPos)
{
    QTextImageFormat format;
    if (selectedImagePos < 0 || !imageFormatAt(selectedImagePos, format)) {
        return;
    }
    resizing_ = true;
    // The drag keeps its own position, so it can go on even if selectedImagePos is cleared
    // meanwhile.
    resizePos_ = selectedImagePos;
    resizeStartPoint_ = viewportPos;
    resizeStartSize_ = QSize(qRound(format.width()), qRound(format.height()));
    const QString path = noteImagePath(format.name());
    // The full file supplies both the pixels and the natural size. If it cannot be read, the
    // starting size sets the ratio and only the format changes during the drag.
    resizeImage_ = readNoteImageFile(path);
    naturalSize_ = resizeImage_.isNull() ? resizeStartSize_ : resizeImage_.size();
    resizeCursor_.reset(new QTextCursor(document()));
    // The block stays open until endImageResize, so the whole drag is one undo step. The cursor is
    // a member because it has to last across the mouse events.
    resizeCursor_->beginEditBlock();
    viewport()->setCursor(Qt::SizeFDiagCursor);
}

void DVNoteTextEdit::updateImageResize(const QPoint &viewportPos)
{
    QTextImageFormat format;
    if (!resizing_ || !resizeCursor_ || !imageFormatAt(resizePos_, format)) {
        return;
    }
    const double r = ratio();
    // The width is limited by the viewport and the natural width, but the minimum wins. At ratio 1
    // and a 400 px viewport, a picture 1000 px wide may reach 392, and one 10 px wide is raised to
    // 24.
    const int minimum = std::max(16, qRound(24 * r));
    const int room = viewport()->width() - qRound(8 * r);
    int limit = std::max(minimum, room);
    limit = std::min(std::max(1, naturalSize_.width()), limit);
    limit = std::max(minimum, limit);
    // Only sideways movement counts, and the height follows the natural ratio: 600 by 400, started
    // at width 200 and dragged 40 px right, becomes 240 by 160.
    int width = resizeStartSize_.width() + (viewportPos.x() - resizeStartPoint_.x());
    width = std::max(minimum, std::min(limit, width));
    const int height = std::max(
        1, qRound(double(width) * std::max(1, naturalSize_.height()) / std::max(1, naturalSize_.width())));
    format.setWidth(width);
    format.setHeight(height);
    // With this mark refitImages keeps the user's size instead of fitting the picture again.
    format.setProperty(QTextFormat::ImageAltText, QString::fromUtf8(kNoteImageResizedMark));
    applyImageFormat(*resizeCursor_, resizePos_, format);
    if (!resizeImage_.isNull()) {
        // Each step scales from the full picture, not from the last drawn copy, so quality is not
        // lost along the drag.
        document()->addResource(QTextDocument::ImageResource, QUrl(format.name()),
                                scaledTo(resizeImage_, QSize(width, height)));
    }
    viewport()->update();
}

void DVNoteTextEdit::endImageResize()
{
    if (!resizing_) {
        return;
    }
    if (resizeCursor_) {
        // Closing the block completes the undo step; left open, it would take in later edits as
        // well. A second call returns above and does nothing.
        resizeCursor_->endEditBlock();
        resizeCursor_.reset();
    }
    resizing_ = false;
    resizePos_ = -1;
    resizeImage_ = QImage();
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->update();
}

void DVNoteTextEdit::paintEvent(QPaintEvent *event)
{
    // The text is painted first, so that the markers and the picture's frame lie over it.
    QTextEdit::paintEvent(event);
    paintListMarkers();
    paintSelectedImage();
}

void DVNoteTextEdit::paintSelectedImage()
{
    if (selectedImagePos < 0 || isReadOnly()) {
        return;
    }
    QTextImageFormat format;
    if (!imageFormatAt(selectedImagePos, format)) {
        // An edit may have put something else at this position, so the outdated selection is
        // dropped before drawing.
        selectedImagePos = -1;
        return;
    }
    const QRect rect = selectedImageRect();
    if (!rect.isValid()) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen dashed(kSelectionColor, 1, Qt::DashLine);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // A 1 px outline reaches one pixel past the rectangle's size to the right and below, so it is
    // drawn one smaller.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const QRect handle = selectedImageHandleRect();
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.setBrush(kSelectionColor);
    painter.drawRect(handle.adjusted(0, 0, -1, -1));
}

bool DVNoteTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Accepted here because insertFromMimeData handles pictures itself, whatever the base class
    // would say.
    if (source && source->hasImage()) {
        return true;
    }
    return QTextEdit::canInsertFromMimeData(source);
}

void DVNoteTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source) {
        return;
    }
    // Picture data is preferred to other formats in the same source. If it does not convert, the
    // URLs are tried, then the base class.
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            insertImage(image);
            return;
        }
    }
    if (source->hasUrls()) {
        std::vector<QImage> images;
        // All files are loaded before one is inserted: a single URL that is not a readable local
        // picture sends the whole set to the base class, so no part of it is inserted twice.
        bool allImages = true;
        for (const QUrl &url : source->urls()) {
            const QImage image = url.isLocalFile() ? QImage(url.toLocalFile()) : QImage();
            if (image.isNull()) {
                allImages = false;
                break;
            }
            images.push_back(image);
        }
        if (allImages && !images.empty()) {
            for (const QImage &image : images) {
                insertImage(image);
            }
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}
