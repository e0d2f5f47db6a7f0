// The editing side of the note window: the format bar, the colour and icon
// pickers, the text zoom and the note's context menu with its actions.
#include "dovrel/notes/window/DVNoteWindow.h"

#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "dovrel/notes/DVNoteImageViewer.h"
#include "dovrel/notes/DVNoteTextEdit.h"
#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/notes/FloatingWindowHelpers.h"
#include "dovrel/notes/NoteExport.h"
#include "dovrel/notes/NoteImages.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gui/shell/ShellMenu.h"
#include "platform/gui/NestedLoop.h"
#include "dovrel/core/base/OutsideOpener.h"

#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>
#include <QUrl>

#include <vector>

namespace {

// Point sizes in ascending order. updateFormatState picks the nearest one for text of another size
// and keeps the earlier of two equally near ones, so 13 pt shows as 12.
const int kFontSizes[] = {9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 48};

// Icon ids of the format bar and the menu.
constexpr int kIconClose = 0;
constexpr int kIconDelete = 2;
constexpr int kIconBold = 9;
constexpr int kIconItalic = 10;
constexpr int kIconUnderline = 11;
constexpr int kIconStrike = 12;
constexpr int kIconBullet = 14;
constexpr int kIconClear = 15;
constexpr int kIconZoom = 16;
constexpr int kIconExport = 17;
constexpr int kIconZoomIn = 18;
constexpr int kIconZoomOut = 19;
constexpr int kIconCollapse = 21;
constexpr int kIconExpand = 22;
constexpr int kIconPicture = 25;
constexpr int kIconCopy = 28;
constexpr int kIconLink = 37;
constexpr int kIconInsertIcon = 38;

// Without the font the bar's buttons fall back to styled text, and neither the insert-icon button
// nor its picker has anything to offer.
bool hasIconFont()
{
    return !iconFontFamily().isEmpty();
}

} // namespace

// Makes a title usable as a file name: a character Windows forbids in names becomes an underscore,
// so "a/b:c" gives "a_b_c". An empty title takes the translated default, and the result is cut to
// 60 UTF-16 units. The extension is added by the caller and does not count towards the 60.
QString noteExportBaseName(const QString &title)
{
    QString name = title.isEmpty() ? QCoreApplication::translate("DVNoteWindow", "便签") : title;
    for (QChar &c : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    return name.left(60);
}

// Needs formatBar to have its layout already. The button goes to the end of that layout, so the
// order of calls is the order on the bar.
QToolButton *DVNoteWindow::makeFormatButton(const QString &text, bool checkable)
{
    auto *button = new QToolButton(formatBar);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(px(22), px(20));
    button->setFont(iconTitleFontPx(scale, 12));
    // A click must leave the keyboard focus in the editor, so that typing goes on there with the
    // format just chosen.
    button->setFocusPolicy(Qt::NoFocus);
    formatBar->layout()->addWidget(button);
    return button;
}

// Widgets are created in the order they appear from left to right, and the signals are connected
// once they all exist. The colour and indent buttons start without a picture: updateColorSwatches
// and applyFormatBarStyle draw those later.
void DVNoteWindow::buildFormatBar()
{
    formatBar = new QWidget(this);
    auto *row = new QHBoxLayout(formatBar);
    row->setContentsMargins(px(2), 0, px(2), 0);
    row->setSpacing(px(2));

    const bool glyphs = hasIconFont();
    // Replaces the text font makeFormatButton set by the icon font. The fallback style is used
    // when that font is missing, so that the button's text shows the effect it applies, such as
    // bold or struck out.
    const auto glyphButton = [&](int id, bool checkable, const char *fallbackStyle) {
        QToolButton *b = makeFormatButton(iconButtonText(id), checkable);
        b->setFont(iconFont(scale, 13));
        if (!glyphs && fallbackStyle) {
            b->setStyleSheet(QString::fromLatin1(fallbackStyle));
        }
        return b;
    };
    boldButton = glyphButton(kIconBold, true, "font-weight:bold;");
    italicButton = glyphButton(kIconItalic, true, "font-style:italic;");
    underlineButton = glyphButton(kIconUnderline, true, "text-decoration:underline;");
    strikeButton = glyphButton(kIconStrike, true, "text-decoration:line-through;");
    textColorButton = makeFormatButton(QString(), false);
    textColorButton->setIconSize(QSize(px(12), px(12)));
    highlightButton = makeFormatButton(QString(), false);
    highlightButton->setIconSize(QSize(px(12), px(12)));

    fontSizeBox = new QComboBox(formatBar);
    fontSizeBox->setFont(iconTitleFontPx(scale, 12));
    fontSizeBox->setFixedSize(px(52), px(20));
    fontSizeBox->setCursor(Qt::PointingHandCursor);
    fontSizeBox->setFocusPolicy(Qt::NoFocus);
    // The size is stored as item data too. applyFontSize and updateFormatState read that number,
    // never the displayed text.
    for (int size : kFontSizes) {
        fontSizeBox->addItem(QString::number(size), size);
    }
    row->addWidget(fontSizeBox);

    bulletButton = glyphButton(kIconBullet, true, nullptr);
    indentButton = makeFormatButton(QString(), false);
    indentButton->setIconSize(QSize(px(14), px(14)));
    outdentButton = makeFormatButton(QString(), false);
    outdentButton->setIconSize(QSize(px(14), px(14)));
    clearFormatButton = glyphButton(kIconClear, false, nullptr);
    // The button exists only when the icon font does, which is why the other methods test its
    // pointer before using it.
    if (glyphs) {
        insertIconButton = glyphButton(kIconInsertIcon, false, nullptr);
    }
    row->addStretch(1);
    formatBarToolTips();

    // The format buttons listen to clicked and not to toggled: updateFormatState calls setChecked
    // as the cursor moves, and that must not write a format back into the text.
    connect(boldButton, &QToolButton::clicked, this, [this](bool checked) {
        QTextCharFormat f;
        // Switching off sets the normal weight explicitly. A merge touches only the properties the
        // format carries, so leaving the weight out would keep the text bold.
        f.setFontWeight(checked ? 75 : 50);
        applyCharFormat(f);
    });
    connect(italicButton, &QToolButton::clicked, this, [this](bool checked) {
        QTextCharFormat f;
        f.setFontItalic(checked);
        applyCharFormat(f);
    });
    connect(underlineButton, &QToolButton::clicked, this, [this](bool checked) {
        QTextCharFormat f;
        // NoUnderline is written out for the same reason as the normal weight: an absent property
        // would leave the underline in place.
        f.setUnderlineStyle(checked ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
        applyCharFormat(f);
    });
    connect(strikeButton, &QToolButton::clicked, this, [this](bool checked) {
        QTextCharFormat f;
        f.setFontStrikeOut(checked);
        applyCharFormat(f);
    });
    connect(textColorButton, &QToolButton::clicked, this, &DVNoteWindow::pickTextColor);
    connect(highlightButton, &QToolButton::clicked, this, &DVNoteWindow::pickHighlightColor);
    // activated comes from the user's choice alone. currentIndexChanged would also fire when
    // updateFormatState moves the box to match the text, and would then resize that text.
    connect(fontSizeBox, QOverload<int>::of(&QComboBox::activated), this, &DVNoteWindow::applyFontSize);
    connect(bulletButton, &QToolButton::clicked, this, &DVNoteWindow::toggleBullet);
    connect(indentButton, &QToolButton::clicked, this, [this] {
        editor->changeIndent(1);
        editor->setFocus();
    });
    connect(outdentButton, &QToolButton::clicked, this, [this] {
        editor->changeIndent(-1);
        editor->setFocus();
    });
    connect(clearFormatButton, &QToolButton::clicked, this, &DVNoteWindow::clearFormat);
    if (insertIconButton) {
        connect(insertIconButton, &QToolButton::clicked, this, &DVNoteWindow::showIconPicker);
    }
}

// Apart from insertIconButton, no button is tested for null here, so the bar must be built
// completely before this is called.
void DVNoteWindow::formatBarToolTips()
{
    if (!formatBar) {
        return;
    }
    boldButton->setToolTip(tr("加粗 (Ctrl+B)"));
    italicButton->setToolTip(tr("斜体 (Ctrl+I)"));
    underlineButton->setToolTip(tr("下划线 (Ctrl+U)"));
    strikeButton->setToolTip(tr("删除线"));
    textColorButton->setToolTip(tr("文字颜色"));
    highlightButton->setToolTip(tr("高亮"));
    fontSizeBox->setToolTip(tr("字号：作用于选中内容，未选中则作用于随后输入"));
    bulletButton->setToolTip(tr("项目符号"));
    indentButton->setToolTip(tr("增加缩进（Tab）"));
    outdentButton->setToolTip(tr("减少缩进（Shift+Tab）"));
    clearFormatButton->setToolTip(tr("清除格式"));
    if (insertIconButton) {
        insertIconButton->setToolTip(tr("插入图标"));
    }
}

void DVNoteWindow::applyFontSize(int index)
{
    // An index outside the list has no item data, which converts to 0 and ends the method below.
    const double size = fontSizeBox->itemData(index).toDouble();
    if (size <= 0) {
        return;
    }
    QTextCharFormat f;
    // The sizes on offer, 9 to 48, pass this range unchanged; it bounds sizes added to the list
    // later.
    f.setFontPointSize(qBound(6.0, size, 96.0));
    applyCharFormat(f);
}

// Derives the bar's colours from bodyColor, so it has to run again after the note's colour
// changes. A light note gets dark text with black overlays, a dark note light text with white
// overlays.
void DVNoteWindow::applyFormatBarStyle()
{
    if (!formatBar) {
        return;
    }
    const bool light = isLightNoteColor(bodyColor);
    const QString text = light ? QStringLiteral("#2c2c2a") : QStringLiteral("#ececea");
    const QString hover = light ? QStringLiteral("rgba(0,0,0,40)") : QStringLiteral("rgba(255,255,255,45)");
    const QString down = light ? QStringLiteral("rgba(0,0,0,75)") : QStringLiteral("rgba(255,255,255,80)");
    const QString disabled = light ? QStringLiteral("rgba(0,0,0,70)") : QStringLiteral("rgba(236,236,234,90)");
    formatBar->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 2px; color: %1; }"
                                            "QToolButton:hover { background: %2; }"
                                            "QToolButton:pressed, QToolButton:checked { background: %3; }"
                                            "QToolButton:disabled { color: %4; }")
                                 .arg(text, hover, down, disabled));
    // A style sheet cannot recolour a picture, so both indent icons are drawn again in the text
    // colour.
    indentButton->setIcon(indentIcon(scale, true, QColor(text)));
    outdentButton->setIcon(indentIcon(scale, false, QColor(text)));
}

// Shows textColor and highlightColor as filled squares on their buttons. Whoever changes either
// member has to call this for the bar to follow.
void DVNoteWindow::updateColorSwatches()
{
    if (!textColorButton || !highlightButton) {
        return;
    }
    const int a = px(12);
    QPixmap swatch(a, a);
    swatch.fill(textColor);
    textColorButton->setIcon(QIcon(swatch));
    // Filling the pixmap again does not alter the first button's icon: pixmaps share their data
    // and part from it on a write.
    swatch.fill(highlightColor);
    highlightButton->setIcon(QIcon(swatch));
}

// Makes the bar mirror the format at the text cursor. It only sets widget states, which emit
// neither clicked nor activated, so nothing flows back into the document.
void DVNoteWindow::updateFormatState()
{
    if (!formatBar || !editor) {
        return;
    }
    const QTextCharFormat f = editor->currentCharFormat();
    // Matches the weight of 75 that the bold button applies; a semi-bold of 63 does not count as
    // bold.
    boldButton->setChecked(f.fontWeight() > 74);
    italicButton->setChecked(f.fontItalic());
    underlineButton->setChecked(f.fontUnderline());
    strikeButton->setChecked(f.fontStrikeOut());
    bulletButton->setChecked(editor->textCursor().currentList() != nullptr);

    double size = f.fontPointSize();
    // Text without a size of its own reports 0 and is drawn in the editor's font. QFontInfo gives
    // that font's size in points even when it was set in pixels.
    if (size <= 0) {
        size = QFontInfo(editor->font()).pointSizeF();
    }
    // Looks for the entry with the smallest distance to the size. The strict comparison keeps the
    // first of two equals, and sizes beyond the ends settle on 9 or 48.
    int best = 0;
    for (int i = 1; i < fontSizeBox->count(); ++i) {
        if (std::abs(fontSizeBox->itemData(i).toDouble() - size) <
            std::abs(fontSizeBox->itemData(best).toDouble() - size)) {
            best = i;
        }
    }
    if (fontSizeBox->currentIndex() != best) {
        fontSizeBox->setCurrentIndex(best);
    }
}

// Common end of the character format actions. Merging changes just the properties set in the
// format, so making text bold keeps its colour and size. A locked note is left as it is.
void DVNoteWindow::applyCharFormat(const QTextCharFormat &format)
{
    if (record.is_locked) {
        return;
    }
    QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(format);
    }
    // This also sets the format for what is typed next, which is what makes a choice without a
    // selection take effect.
    editor->mergeCurrentCharFormat(format);
    editor->setFocus();
}

// The block at the cursor position decides the direction: in a list of any style the text leaves
// it, otherwise a disc list is created. With a selection the change covers all the blocks it
// touches.
void DVNoteWindow::toggleBullet()
{
    QTextCursor cursor = editor->textCursor();
    // The edit block makes the whole change one undo step.
    cursor.beginEditBlock();
    if (cursor.currentList()) {
        QTextBlockFormat bf = cursor.blockFormat();
        // The object index ties a block to its list, and -1 means none. Changing the indent alone
        // would leave the bullet in place.
        bf.setObjectIndex(-1);
        bf.setIndent(0);
        cursor.setBlockFormat(bf);
    } else {
        cursor.createList(QTextListFormat::ListDisc);
    }
    cursor.endEditBlock();
    editor->setFocus();
    updateFormatState();
}

// With a selection, resets its characters and the blocks it touches to empty formats. Since an
// empty block format names no list, those blocks also leave their lists and lose their indents and
// margins.
void DVNoteWindow::clearFormat()
{
    QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        cursor.beginEditBlock();
        cursor.setCharFormat(QTextCharFormat());
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.endEditBlock();
    }
    // The text swatch goes back to the note's own text colour, which is then also the colour the
    // picker starts from. The highlight colour is kept.
    textColor = bodyTextColor;
    updateColorSwatches();
    applyCharFormat(QTextCharFormat());
    updateFormatState();
}

// Zooms by rewriting the font sizes and left margins in the document, not by scaling the view. The
// returned percentage is the clamped one, also when nothing was applied because the zoom is
// unchanged, the editor is missing or the note is locked.
int DVNoteWindow::setZoom(int percent)
{
    const int p = percent > 300 ? 300 : (percent <= 50 ? 50 : percent);
    if (p == zoomPercent || !editor || record.is_locked) {
        return p;
    }
    // The document already carries the current zoom, so the factor is relative to it: going from
    // 100 to 150 turns 12 pt into 18, and going back multiplies by 100/150 to give 12 again. It
    // must be computed before zoomPercent is overwritten.
    const double ratio = double(p) / zoomPercent;
    zoomPercent = p;

    QTextDocument *doc = editor->document();
    double base = doc->defaultFont().pointSizeF();
    // A font set in pixels reports a point size of -1. The editor's resolved font then supplies
    // the size, and 10 is the last resort, so the base is never zero or negative.
    if (base <= 0) {
        base = QFontInfo(editor->font()).pointSizeF();
    }
    if (base <= 0) {
        base = 10;
    }
    // One stretch of equally formatted text with its size before the zoom. The runs are collected
    // first and changed afterwards, because merging formats splits and joins fragments and would
    // upset the iteration.
    struct Run {
        int position;
        int length;
        double size;
    };
    std::vector<Run> runs;
    std::vector<QTextBlock> indented;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Blocks without a real left margin have nothing to scale and are not touched.
        if (block.blockFormat().leftMargin() > 0.5) {
            indented.push_back(block);
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // A picture's extent does not come from a font size, so it keeps its size at any zoom.
            if (frag.charFormat().isImageFormat()) {
                continue;
            }
            const double size = frag.charFormat().fontPointSize();
            // Text without a size of its own is recorded at the base size and receives an explicit
            // size below. Otherwise it would stay as it was while its neighbours grew.
            runs.push_back({frag.position(), frag.length(), size > 0 ? size : base});
        }
    }
    // Margins and sizes change inside one edit block, so a single undo takes back the whole
    // rewrite.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // The stored blocks and positions stay valid through both loops, as only formats change and no
    // character is added or removed.
    for (const QTextBlock &block : indented) {
        cursor.setPosition(block.position());
        QTextBlockFormat bf;
        bf.setLeftMargin(block.blockFormat().leftMargin() * ratio);
        cursor.mergeBlockFormat(bf);
    }
    for (const Run &run : runs) {
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        // Keeps extreme sizes usable: 6 pt scaled by 0.5 would be 3 and becomes 4.
        f.setFontPointSize(qBound(4.0, run.size * ratio, 200.0));
        cursor.mergeCharFormat(f);
    }
    cursor.endEditBlock();
    markChanged();
    updateFormatState();
    return p;
}

// Puts the popup under the anchor with left edges aligned, pushes it sideways into the area and
// moves it above the anchor when it does not fit below. In an area of 1920 by 1040 at the origin,
// a 200 by 100 popup for an anchor at 1800,1000 that is 20 high lands at 1719,900.
QPoint DVNoteWindow::popupPosition(const QRect &anchorGlobal, const QSize &popupSize, const QRect &available)
{
    int x = anchorGlobal.left();
    int y = anchorGlobal.top() + anchorGlobal.height();
    // The left bound is applied last, so a popup wider than the area starts at its left edge.
    x = std::max(available.left(), std::min(x, available.right() - popupSize.width()));
    if (y + popupSize.height() > available.bottom()) {
        y = anchorGlobal.top() - popupSize.height();
    }
    return QPoint(x, y);
}

// Shows a popup beside its button. The size is settled first, because popupPosition needs the
// final width and height.
void DVNoteWindow::placePopup(QWidget *popup, QWidget *anchor)
{
    popup->adjustSize();
    const QRect anchorGlobal(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QPoint start(anchorGlobal.left(), anchorGlobal.top() + anchorGlobal.height());
    QScreen *screen = QGuiApplication::screenAt(start);
    // The corner under the anchor can lie outside all screens, for instance when the note hangs
    // over the lower edge. The primary screen's area then pulls the popup back into view.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        popup->move(start);
    } else {
        popup->move(popupPosition(anchorGlobal, popup->size(), screen->availableGeometry()));
    }
    popup->show();
}

// Offers the note colours in a popup that closes on a click elsewhere and deletes itself on
// closing, so no pointer to it is kept.
void DVNoteWindow::showColorPicker()
{
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAutoFillBackground(true);
    popup->setObjectName(QStringLiteral("noteColorPicker"));
    auto *grid = new QGridLayout(popup);
    grid->setContentsMargins(px(6), px(6), px(6), px(6));
    grid->setSpacing(px(4));
    for (int i = 0; i < kNoteColorCount; ++i) {
        auto *b = new QToolButton(popup);
        b->setFixedSize(px(24), px(24));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        // The colour in use stands out by a thicker, darker border.
        const QString border = i == record.color_index ? QStringLiteral("2px solid rgba(0,0,0,170)")
                                                       : QStringLiteral("1px solid rgba(0,0,0,70)");
        b->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: %2; border-radius: 3px; }"
                                        "QToolButton:hover { border: 2px solid rgba(0,0,0,150); }")
                             .arg(noteBodyColor(i).name(), border));
        connect(b, &QToolButton::clicked, this, [this, popup, i] {
            setColorIndex(i);
            popup->close();
        });
        // Six colours to a row: index 7 lands in row 1, column 1.
        grid->addWidget(b, i / 6, i % 6);
    }
    placePopup(popup, colorButton);
}

// Returns early without the button, since the popup is placed against it, and on a locked note,
// which takes no insertions.
void DVNoteWindow::showIconPicker()
{
    if (!insertIconButton || record.is_locked) {
        return;
    }
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAutoFillBackground(true);
    popup->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 2px; }"
                                        "QToolButton:hover { background: rgba(0,0,0,40); }"
                                        "QToolButton:pressed { background: rgba(0,0,0,75); }"));
    auto *grid = new QGridLayout(popup);
    grid->setContentsMargins(px(4), px(4), px(4), px(4));
    grid->setSpacing(px(2));
    if (hasIconFont()) {
        const QString family = iconFontFamily();
        for (int i = 0; i < kIconPickerCount; ++i) {
            auto *b = new QToolButton(popup);
            // The glyph's code is narrowed to one UTF-16 unit, so picker glyphs have to lie at or
            // below 0xFFFF.
            b->setText(QString(QChar(static_cast<ushort>(iconPickerGlyph(i, family)))));
            b->setFont(iconFont(scale, 16));
            b->setFixedSize(px(26), px(26));
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, [this, popup, i] {
                insertIconGlyph(i);
                popup->close();
            });
            // Eight icons to a row: index 10 lands in row 1, column 2.
            grid->addWidget(b, i / 8, i % 8);
        }
    }
    placePopup(popup, insertIconButton);
}

// Inserts the icon as an ordinary character in the icon font. Font, index and lock are tested here
// again, so the method holds for callers other than the picker.
void DVNoteWindow::insertIconGlyph(int index)
{
    const QString family = iconFontFamily();
    if (family.isEmpty() || index < 0 || index >= kIconPickerCount || record.is_locked) {
        return;
    }
    // Starting from the current format gives the icon the size and colour of the text around it;
    // only the font family differs.
    QTextCharFormat f = editor->currentCharFormat();
    f.setFontFamily(family);
    editor->textCursor().insertText(QString(QChar(static_cast<ushort>(iconPickerGlyph(index, family)))), f);
    editor->setFocus();
}

// Asks for a colour, starting from the given one, and writes it back only when the dialog is
// accepted with a valid colour. The reference is one of this window's own members, so after the
// wait neither it nor the swatches may be touched unless the result is Accepted.
bool DVNoteWindow::pickColor(QColor &color, const QString &title)
{
    // A note on the desktop layer is not made the dialog's parent; the dialog is still placed next
    // to it by the call below.
    platform::LoopWindow<QColorDialog> dialog(color, isOnDesktopLayer(this) ? nullptr : this);
    dialog->setWindowTitle(title);
    showPopupNearWidget(dialog.get(), this, true);
    // The note may be closed, deleted or rebuilt for another screen while the
    // dialog waits: then no colour is taken.
    if (platform::runDialog(dialog.get(), this) != QDialog::Accepted || !dialog->currentColor().isValid()) {
        return false;
    }
    color = dialog->currentColor();
    updateColorSwatches();
    return true;
}

void DVNoteWindow::pickTextColor()
{
    // textColor is passed by reference, so it already holds the new colour when the format is
    // built from it.
    if (pickColor(textColor, tr("文字颜色"))) {
        QTextCharFormat f;
        f.setForeground(textColor);
        applyCharFormat(f);
    }
}

void DVNoteWindow::pickHighlightColor()
{
    // The highlight is the character background, which leaves the text colour alone.
    if (pickColor(highlightColor, tr("高亮"))) {
        QTextCharFormat f;
        f.setBackground(highlightColor);
        applyCharFormat(f);
    }
}

// Extends the editor's standard menu with the note's own actions, waits for a choice and carries
// it out. Picture and link entries exist only when one lies under the pointer.
void DVNoteWindow::showContextMenu(const QPoint &globalPos, const QPoint &viewportPos)
{
    const bool inside = editor->viewport()->rect().contains(viewportPos);
    // A position outside the viewport says nothing about what was clicked. The menu then refers to
    // the text cursor, and picture and link stay empty.
    const QPoint anchor = inside ? viewportPos : editor->cursorRect().center();
    const QString picture = inside ? editor->imageNameAt(anchor) : QString();
    const QString link = inside ? editor->linkAt(anchor) : QString();
    const bool locked = record.is_locked;
    const QColor iconColor(0x40, 0x40, 0x40);
    const auto icon = [&](int id) { return iconGlyphPixmap(id, scale, 14, iconColor); };

    QMenu *menu = editor->createStandardContextMenu(anchor);
    menu->setFont(iconTitleFontPx(scale, 12));
    menu->addSeparator();
    QAction *indent = menu->addAction(tr("增加缩进（Tab）"));
    QAction *outdent = menu->addAction(tr("减少缩进（Shift+Tab）"));
    // These stay null when their entries are not added, and are tested before being compared with
    // the choice.
    QAction *view = nullptr;
    QAction *copyPicture = nullptr;
    if (!picture.isEmpty()) {
        menu->addSeparator();
        view = menu->addAction(icon(kIconPicture), tr("查看原图（双击图片）"));
        copyPicture = menu->addAction(icon(kIconCopy), tr("复制原图"));
        copyPicture->setToolTip(tr("以文件形式复制，可粘贴到文件管理器"));
    }
    QAction *openLink = nullptr;
    if (!link.isEmpty()) {
        menu->addSeparator();
        openLink = menu->addAction(icon(kIconLink), tr("打开链接（双击）"));
        openLink->setToolTip(link);
    }
    menu->addSeparator();
    QAction *copyAll = menu->addAction(icon(kIconCopy), tr("复制全部"));
    QAction *clear = menu->addAction(icon(kIconClear), tr("清空内容"));
    QMenu *exportMenu = menu->addMenu(icon(kIconExport), tr("导出"));
    QAction *exportText = exportMenu->addAction(tr("纯文本 (*.txt)"));
    QAction *exportMarkdown = exportMenu->addAction(tr("Markdown (*.md)"));
    QMenu *zoomMenu = menu->addMenu(icon(kIconZoom), tr("缩放"));
    zoomMenu->addAction(tr("当前 %1%").arg(zoomPercent))->setEnabled(false);
    zoomMenu->addSeparator();
    QAction *zoomIn = zoomMenu->addAction(icon(kIconZoomIn), tr("放大 (Ctrl+=)"));
    QAction *zoomOut = zoomMenu->addAction(icon(kIconZoomOut), tr("缩小 (Ctrl+-)"));
    QAction *zoomReset = zoomMenu->addAction(tr("重置 100% (Ctrl+0)"));
    QAction *collapse = collapsed ? menu->addAction(icon(kIconExpand), tr("展开便签"))
                                  : menu->addAction(icon(kIconCollapse), tr("收起便签"));
    menu->addSeparator();
    QAction *close = menu->addAction(icon(kIconClose), tr("关闭便签（可重新打开）"));
    QAction *destroy = menu->addAction(icon(kIconDelete), tr("删除便签（永久）"));
    // Locking covers the entries that change or remove the note. Copying, exporting, viewing,
    // collapsing and closing stay available.
    for (QAction *a : {clear, indent, outdent, zoomMenu->menuAction(), destroy}) {
        a->setEnabled(!locked);
    }

    // A child of the editor: it goes with the note when that is closed,
    // deleted or rebuilt for another screen while the menu waits, and then
    // nothing is done.
    const auto owned = platform::LoopWindow<QMenu>::adopt(menu);
    QAction *chosen = platform::runMenu(owned.get(), globalPos, this);
    // Nothing was chosen, or the note went away during the wait. In that second case no member may
    // be used any more, so this test has to come first.
    if (!chosen) {
        return;
    }
    if (chosen == indent || chosen == outdent) {
        editor->changeIndent(chosen == indent ? 1 : -1);
    } else if (view && chosen == view) {
        viewImage(picture);
    } else if (copyPicture && chosen == copyPicture) {
        copyImageFile(picture);
    } else if (openLink && chosen == openLink) {
        openOutside(QUrl(link));
    } else if (chosen == copyAll) {
        QApplication::clipboard()->setText(editor->toPlainText());
    } else if (chosen == clear) {
        clearContent();
    } else if (chosen == exportText || chosen == exportMarkdown) {
        exportNote(chosen == exportText ? ExportFormat::PlainText : ExportFormat::Markdown);
    } else if (chosen == zoomIn || chosen == zoomOut || chosen == zoomReset) {
        // Steps are 10 points of percentage. setZoom clamps them, so zooming out at 50 asks for
        // 40, gets 50 and changes nothing.
        setZoom(chosen == zoomIn ? zoomPercent + 10 : chosen == zoomOut ? zoomPercent - 10 : 100);
    } else if (chosen == collapse) {
        setCollapsed(!collapsed);
        markChanged();
    } else if (chosen == close) {
        // The window only announces the wish to close; hiding the note is up to whoever receives
        // the signal.
        emit sigNoteHidden(noteId());
    } else if (chosen == destroy) {
        confirmDelete();
    }
}

void DVNoteWindow::viewImage(const QString &name)
{
    if (!openNoteImageViewer(name, scale, this)) {
        showWarningBox(this, tr("图片文件已丢失，看不了原图。\n可能是 data/note_images 目录被清理过。"));
    }
}

void DVNoteWindow::copyImageFile(const QString &name)
{
    const QString path = noteImagePath(name);
    // An empty path is tested by itself, and isFile also turns away a directory of that name.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        showWarningBox(this, tr("图片文件已丢失，无法复制。\n可能是 data/note_images 目录被清理过。"));
        return;
    }
    // One file URL, plus the file managers' copied-files list so that it pastes as a file.
    QApplication::clipboard()->setMimeData(platform::ShellItemMenu({path}).clipboardData(false));
}

namespace {

// Only an explicit Yes gives true. No is the default button, so pressing Return by habit destroys
// nothing.
bool askNoteQuestion(QWidget *from, const QString &text)
{
    platform::LoopWindow<QMessageBox> box(QMessageBox::Question, productDisplayName(), text,
                                          QMessageBox::Yes | QMessageBox::No, isOnDesktopLayer(from) ? nullptr : from);
    box->setDefaultButton(QMessageBox::No);
    // No when the note went while the question waited.
    return platform::runDialog(box.get(), from) == QMessageBox::Yes;
}

} // namespace

void DVNoteWindow::clearContent()
{
    // The lock is tested first, so a locked note does not even ask. A false answer returns at
    // once, which also covers a note that vanished behind the question.
    if (record.is_locked ||
        !askNoteQuestion(this, tr("清空这张便签的正文？\n\n清空后会自动保存，误清可以用 Ctrl+Z 撤销。"))) {
        return;
    }
    QTextCursor cursor(editor->document());
    // Removing the text through a cursor keeps it on the undo stack, as the question promises with
    // Ctrl+Z. QTextEdit's clear would drop the undo history too.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
    markChanged();
}

// Deletes nothing itself: after a Yes it emits the signal, and the receiver does the rest.
void DVNoteWindow::confirmDelete()
{
    if (record.is_locked ||
        !askNoteQuestion(this, tr("删除这张便签？\n\n正文会从数据库里永久删除，无法恢复。"))) {
        return;
    }
    emit sigNoteDestroyed(noteId());
}

// Asks for a target file and writes the note as plain text or Markdown. Cancelling the file dialog
// ends it silently, while a failed write is reported with its error text.
void DVNoteWindow::exportNote(ExportFormat format)
{
    const bool markdown = format == ExportFormat::Markdown;
    const QString extension = markdown ? QStringLiteral(".md") : QStringLiteral(".txt");
    const QString filter = markdown ? tr("Markdown (*.md)") : tr("文本文件 (*.txt)");
    const QString caption = markdown ? tr("导出为 Markdown") : tr("导出为纯文本");
    // In the user's documents, or where the last export went.
    const QString proposed = QDir(userFilesStartFolder()).filePath(noteExportBaseName(record.title) + extension);
    // The note can be deleted while the file dialog is open. The guard turns null then, and the
    // method returns before it reaches a member.
    const QPointer<DVNoteWindow> alive(this);
    QString path = getSaveFileNameFromDesktopLayer(this, caption, proposed, filter);
    if (path.isEmpty() || !alive) {
        return;
    }
    // A typed name without the extension receives it: "note" becomes "note.md", "note.MD" stays,
    // and "note.txt" exported as Markdown becomes "note.txt.md".
    if (!path.endsWith(extension, Qt::CaseInsensitive)) {
        path += extension;
    }
    QString error;
    bool ok = false;
    if (markdown) {
        // The pictures go to the directory of the chosen file, and the Markdown text is made for
        // that same directory, so the two calls must be given the same one.
        const QString dir = QFileInfo(path).absolutePath();
        copyNoteImagesForExport(dir, collectNoteImageRefs(editor->toHtml()));
        ok = writeTextFile(path, noteToMarkdown(editor->document(), dir), &error);
    } else {
        ok = exportNotePlainText(path, editor->document(), &error);
    }
    if (!ok) {
        showWarningBox(this, tr("导出失败：%1").arg(error));
    }
}
