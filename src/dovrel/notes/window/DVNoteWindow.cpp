/*
 * Shows one note as a title bar, a format bar and a rich-text editor around its own copy of the
 * record. A user change ends in markChanged, which sets the dirty flag and restarts a short timer;
 * when that fires, the window asks for a save by id, and the receiver reads it with fillRecord and
 * answers with markSaved. The window lives either as a child of the hub in layer coordinates or as
 * a separate on-top window in global ones, and setTopmostWindow converts between the two. Mouse
 * events on the child widgets pass through one event filter, which shares the press and drag state
 * with the window's own handlers.
 */
#include "dovrel/notes/window/DVNoteWindow.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/notes/DVNoteDocument.h"
#include "dovrel/notes/DVNoteTextEdit.h"
#include "dovrel/notes/FloatingWindowHelpers.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// Both colours are plain RGB without alpha; QColor's constructor from QRgb ignores alpha and makes
// them opaque.
struct NoteColorPair {
    QRgb body;
    QRgb titleBar;
};

// The index into this table is what a note's row stores, so changing the order would recolour
// existing notes. New pairs belong at the end, together with a larger kNoteColorCount.
const NoteColorPair kNoteColors[kNoteColorCount] = {
    {0xfff6c3, 0xf7e896}, {0xd9f2c7, 0xbee2a0}, {0xcfe6fa, 0xaad0f2}, {0xfbdce7, 0xf3bed2},
    {0xe4daf5, 0xcebeec}, {0xe8e8e6, 0xd2d2ce}, {0xffd6a5, 0xf7be80}, {0xf8c8c2, 0xeea69e},
    {0xbee9e2, 0x92d6ca}, {0x304668, 0x283b5a}, {0x2c4a38, 0x243e2e}, {0x3a3d42, 0x303338},
};

const NoteColorPair &noteColorPair(int index)
{
    return kNoteColors[(index >= 0 && index < kNoteColorCount) ? index : 0];
}

// Icon ids of the title-bar glyphs.
constexpr int kGlyphClose = 0;
constexpr int kGlyphNew = 1;
constexpr int kGlyphLocked = 3;
constexpr int kGlyphUnlocked = 4;
constexpr int kGlyphOffTop = 5;
constexpr int kGlyphOnTop = 6;
constexpr int kGlyphCollapse = 21;
constexpr int kGlyphExpand = 22;
constexpr int kGlyphClosedNotes = 23;

// Counted from the latest change, not from the first one.
constexpr int kSaveDelayMs = 1500;

// The title rule: the first line without icon glyphs and pictures (each
// stands in the plain text as U+FFFC), trimmed, at most 64 units.
QString titleFromText(const QString &plain)
{
    // Only the first line counts, even when it is empty; the note then has an empty title and
    // shownTitle puts a general word in its place.
    QString line = plain.section(QLatin1Char('\n'), 0, 0);
    QString kept;
    kept.reserve(line.size());
    for (const QChar c : line) {
        // U+E000 to U+F8FF is Unicode's private use area, from which the icon glyphs are taken. A
        // line made of a picture, a space and "Milk" gives the title "Milk".
        if ((c.unicode() < 0xE000 || c.unicode() > 0xF8FF) && c != QChar::ObjectReplacementCharacter) {
            kept.append(c);
        }
    }
    // Trimmed before it is cut, so leading spaces do not use up the 64 units.
    return kept.trimmed().left(64);
}

// A default QRect has its right edge at -1 and its left at 0, so it fails here and the note counts
// as one without a place.
bool isValidNoteRect(const QRect &r)
{
    return r.left() <= r.right() && r.top() <= r.bottom() && r.width() >= 1;
}

} // namespace

QColor noteBodyColor(int index)
{
    return QColor(noteColorPair(index).body);
}

QColor noteTitleBarColor(int index)
{
    return QColor(noteColorPair(index).titleBar);
}

bool isLightNoteColor(const QColor &body)
{
    // Lightness runs from 0 to 255 and is the mean of the largest and smallest channel. 0xfff6c3
    // gives (255 + 195) / 2 = 225 and takes dark text; 0x304668 gives (104 + 48) / 2 = 76 and
    // takes light text.
    return body.lightness() >= 128;
}

// The order matters: the place and scale come first because the sizes depend on them, then the
// widgets, then the stored states that act on those widgets. setOnTop, setLocked and setCollapsed
// do not report a change themselves, so restoring a note does not mark it as edited.
DVNoteWindow::DVNoteWindow(QWidget *parent, const NoteRecord &noteRecord)
    : QWidget(parent)
    , record(noteRecord)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    ScreenList &screens = ScreenList::instance();
    QRect geometry;
    if (isValidNoteRect(record.rect)) {
        // The scale is taken where the note really appears, after a place on a missing screen has
        // been replaced by a visible one.
        geometry = screens.ensureRectVisible(record.rect, 0);
        scale = screens.scaleAt(geometry.center());
    } else {
        ScreenInfo primary;
        for (const ScreenInfo &s : screens.screens()) {
            if (s.primary) {
                primary = s;
                break;
            }
        }
        scale = primary.scale;
        const int w = px(340);
        const int h = px(240);
        const QPoint c = primary.relWorkRect.center();
        // Without a stored place the note is centred in the primary screen's work area.
        geometry = QRect(c.x() - w / 2, c.y() - h / 2, w, h);
    }
    setGeometry(geometry);
    setMinimumSize(px(340), px(140));
    setFocusPolicy(Qt::ClickFocus);
    // Mouse events the note leaves unhandled stop here and do not go on to its parent widget.
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_MouseTracking);

    buildUi();
    applyNoteColors();
    // Has to run while the window is still an unfolded child in layer coordinates, because the
    // place it registers is given in those terms.
    takePartInFitting();
    if (record.is_top) {
        setTopmostWindow(true);
    }
    // This calls setTopmostWindow again, which returns at once because the mode is already set;
    // what is left to do is the button's state, icon and tooltip.
    setOnTop(record.is_top);
    setLocked(record.is_locked);
    update();
    updateColorSwatches();
    if (record.is_collapsed) {
        setCollapsed(true);
    }

    // Created after the widgets, which is why markChanged and markSaved check for a null timer.
    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    saveTimer->setInterval(kSaveDelayMs);
    connect(saveTimer, &QTimer::timeout, this, [this] {
        if (dirty) {
            emit sigRequestSave(noteId());
        }
    });

    installEventFilter(this);
    editor->installEventFilter(this);
    titleBar->installEventFilter(this);
    // Reaches every descendant present now, including the editor's viewport and the buttons; a
    // widget created later needs its own call. Installing the same filter twice on an object does
    // not make it run twice.
    for (QWidget *w : findChildren<QWidget *>()) {
        w->installEventFilter(this);
    }

    const auto zoomIn = [this] { setZoom(zoomPercent + 10); };
    // Ctrl+= is added because on many keyboards the plus sign needs Shift. The shortcut context
    // limits the keys to the note that holds the focus, so several open notes do not compete for
    // them.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(QStringLiteral("Ctrl+="))}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, zoomIn);
    }
    auto *zoomOut = new QShortcut(QKeySequence(QKeySequence::ZoomOut), this);
    zoomOut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(zoomOut, &QShortcut::activated, this, [this] { setZoom(zoomPercent - 10); });
    auto *zoomReset = new QShortcut(QKeySequence(QStringLiteral("Ctrl+0")), this);
    zoomReset->setContext(Qt::WidgetWithChildrenShortcut);
    connect(zoomReset, &QShortcut::activated, this, [this] { setZoom(100); });

    show();
    raise();
    // The editor of a folded note is hidden and has no use for the focus.
    if (!collapsed) {
        editor->setFocus(Qt::OtherFocusReason);
    }
}

DVNoteWindow::~DVNoteWindow() = default;

QPushButton *DVNoteWindow::makeTitleButton(const QString &text)
{
    auto *button = new QPushButton(text, titleBar);
    styleTitleButton(button);
    return button;
}

void DVNoteWindow::styleTitleButton(QPushButton *button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(px(22), px(20));
    button->setFont(iconFont(scale, 13));
    // Without this a click on a button would take the focus, and with it the caret, away from the
    // text.
    button->setFocusPolicy(Qt::NoFocus);
}

// Builds the child widgets and loads the stored text. The content is set before textChanged is
// connected, so loading does not count as an edit.
void DVNoteWindow::buildUi()
{
    setAutoFillBackground(true);

    titleBar = new QWidget(this);
    titleBar->setAutoFillBackground(false);
    titleBar->setCursor(Qt::ArrowCursor);
    // Presses the title bar does not take (a locked note) must not reach the
    // window's own handlers, which would drag the note.
    titleBar->setAttribute(Qt::WA_NoMousePropagation);
    titleBar->setFont(iconTitleFontPx(scale, 13));
    auto *row = new QHBoxLayout(titleBar);
    row->setContentsMargins(px(6), 0, px(4), 0);
    row->setSpacing(px(4));

    colorButton = new QPushButton(titleBar);
    colorButton->setFlat(true);
    colorButton->setFixedSize(px(16), px(16));
    colorButton->setCursor(Qt::PointingHandCursor);
    colorButton->setFocusPolicy(Qt::NoFocus);
    connect(colorButton, &QPushButton::clicked, this, &DVNoteWindow::showColorPicker);

    newButton = makeTitleButton(iconButtonText(kGlyphNew));
    connect(newButton, &QPushButton::clicked, this, &DVNoteWindow::sigNewNoteRequested);
    closedNotesButton = makeTitleButton(iconButtonText(kGlyphClosedNotes));
    connect(closedNotesButton, &QPushButton::clicked, this, [this] {
        // The point is the button's lower left corner in global coordinates, so the menu opens
        // right below the button.
        emit sigShowClosedNotes(closedNotesButton->mapToGlobal(QPoint(0, closedNotesButton->height())));
    });
    lockButton = makeTitleButton(QString());
    lockButton->setCheckable(true);
    // `clicked` comes from a click and not from setChecked, so setLocked can set the button's
    // state without ending up here again. The same holds for the on-top button.
    connect(lockButton, &QPushButton::clicked, this, [this](bool checked) {
        setLocked(checked);
        markChanged();
    });
    topButton = makeTitleButton(QString());
    topButton->setCheckable(true);
    connect(topButton, &QPushButton::clicked, this, [this](bool checked) {
        setOnTop(checked);
        markChanged();
    });
    collapseButton = makeTitleButton(iconButtonText(kGlyphCollapse));
    connect(collapseButton, &QPushButton::clicked, this, [this] {
        setCollapsed(!collapsed);
        markChanged();
    });
    closeButton = makeTitleButton(iconButtonText(kGlyphClose));
    // The window does not hide itself; the receiver of the signal stores the note and takes the
    // window away.
    connect(closeButton, &QPushButton::clicked, this, [this] { emit sigNoteHidden(noteId()); });

    row->addWidget(colorButton);
    row->addWidget(newButton);
    row->addWidget(closedNotesButton);
    // The free space in the middle holds no widget: paintEvent draws the title there, in the area
    // that titleTextRect works out.
    row->addStretch(1);
    row->addWidget(lockButton);
    row->addWidget(topButton);
    row->addWidget(collapseButton);
    row->addWidget(closeButton);
    titleBarToolTips();

    buildFormatBar();

    editor = new DVNoteTextEdit(this);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setAcceptRichText(true);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setFont(iconTitleFontPx(scale, 19));
    editor->document()->setDocumentMargin(px(4));
    // Transparent, so that the note's body colour shows through behind the text.
    editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    const int side = px(32);
    editor->imageSide = side;
    editor->indentStep = std::max(px(24), 4);
    // The picture limits are set for a side of 32 and grow with it: a side of 48 gives 1.5, so the
    // minimum height is 27 and the maximum width 384.
    const double r = std::max(1, side) / 32.0;
    DVNoteDocument *doc = editor->noteDocument();
    doc->imageBox = side;
    doc->imageMinHeight = qRound(18 * r);
    doc->imageMaxWidth = qRound(256 * r);
    QTextCharFormat current = editor->currentCharFormat();
    // QFontInfo reports a point size even for a font that was set in pixels, where the font's own
    // point size would be -1.
    current.setFontPointSize(QFontInfo(editor->font()).pointSizeF());
    editor->setCurrentCharFormat(current);

    if (!record.content.isEmpty()) {
        // The test tells markup from plain text. Text without a "<" goes in as plain text, which
        // keeps its line breaks; as HTML they would collapse into spaces.
        if (record.content.contains(QLatin1Char('<'))) {
            editor->setHtml(record.content);
        } else {
            editor->setPlainText(record.content);
        }
        editor->refitImages();
        editor->syncListMarkerSizes();
    } else {
        editor->clear();
    }

    connect(editor, &QTextEdit::textChanged, this, &DVNoteWindow::markChanged);
    connect(editor, &QTextEdit::currentCharFormatChanged, this, [this] { updateFormatState(); });
    connect(editor, &QTextEdit::cursorPositionChanged, this, &DVNoteWindow::updateFormatState);
    connect(editor, &DVNoteTextEdit::imageActivated, this, &DVNoteWindow::viewImage);
    connect(editor, &DVNoteTextEdit::contextMenuRequested, this, &DVNoteWindow::showContextMenu);
    connect(editor->document(), &QTextDocument::contentsChanged, this, [this] {
        // Put off to the next pass of the event loop, so the document is not altered while it is
        // still announcing a change. With the editor as context the call is dropped if the editor
        // is gone by then.
        QTimer::singleShot(0, editor, [this] { editor->syncListMarkerSizes(); });
    });

    layoutChildren();
    updateFormatState();
}

// Derives all colours from the record's index and hands them to the window, title bar and editor.
// It reports no change, so the constructor can use it too; setColorIndex adds the report.
void DVNoteWindow::applyNoteColors()
{
    bodyColor = noteBodyColor(record.color_index);
    titleBarColor = noteTitleBarColor(record.color_index);
    const bool light = isLightNoteColor(bodyColor);
    titleTextColor = light ? QColor(0x3c, 0x3c, 0x3a) : QColor(0xf0, 0xf0, 0xec);
    bodyTextColor = light ? QColor(0x2c, 0x2c, 0x2a) : QColor(0xec, 0xec, 0xe8);
    borderColor = light ? QColor(0, 0, 0, 70) : QColor(255, 255, 255, 55);

    QPalette pal = palette();
    // The window fills its own background with this role, which gives the body colour behind the
    // children.
    pal.setColor(QPalette::All, QPalette::Window, bodyColor);
    setPalette(pal);
    QPalette barPal = titleBar->palette();
    barPal.setColor(QPalette::All, QPalette::Window, titleBarColor);
    barPal.setColor(QPalette::All, QPalette::WindowText, titleTextColor);
    barPal.setColor(QPalette::All, QPalette::ButtonText, titleTextColor);
    titleBar->setPalette(barPal);
    QPalette editPal = editor->palette();
    editPal.setColor(QPalette::All, QPalette::Text, bodyTextColor);
    editPal.setColor(QPalette::All, QPalette::Base, bodyColor);
    editPal.setColor(QPalette::All, QPalette::Window, bodyColor);
    editor->setPalette(editPal);

    applyFormatBarStyle();
    colorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid rgba(0,0,0,60); "
                                              "border-radius: 3px; }QPushButton:hover { border: 1px solid "
                                              "rgba(0,0,0,140); }")
                                   .arg(bodyColor.name()));
    update();
}

// Sets the children by hand, without a layout. At scale 1 a 340 by 240 note gets its title bar in
// the top 26 rows, the format bar at (6, 26) sized 328 by 22 and the editor at (6, 54) sized 328
// by 180.
void DVNoteWindow::layoutChildren()
{
    // A resize can arrive before the widgets exist.
    if (!titleBar) {
        return;
    }
    const int t = px(26);
    const int f = px(22);
    const int m = px(6);
    const int w = width();
    const int h = height();
    titleBar->setGeometry(0, 0, w, t);
    // A folded note shows the title bar alone; the hidden parts are placed again when it unfolds.
    if (collapsed) {
        return;
    }
    if (formatBar) {
        formatBar->setGeometry(m, t, w - 2 * m, f);
    }
    if (editor) {
        editor->setGeometry(m, t + f + m, w - 2 * m, h - t - f - 2 * m);
    }
}

// The common end of user changes to text, colour, lock, fold, on-top state, place and size. The
// title is derived again from the first line each time.
void DVNoteWindow::markChanged()
{
    if (editor) {
        const QString title = titleFromText(editor->toPlainText());
        if (title != record.title) {
            record.title = title;
            update(0, 0, width(), titleBar ? titleBar->height() : px(26));
        }
    }
    dirty = true;
    if (saveTimer) {
        // Starting a running timer restarts it, so steady typing puts the request off until there
        // is a pause of 1.5 seconds. Until then the dirty flag lets the manager's periodic save
        // pick the note up.
        saveTimer->start();
    }
    update();
}

void DVNoteWindow::markSaved()
{
    dirty = false;
    if (saveTimer) {
        // Drops a request that is still pending, so a note saved by another path is not written
        // again without a change.
        saveTimer->stop();
    }
}

// Starts from the window's record, which supplies id, title, colour and creation time, and then
// overwrites what the widgets know better. Only `out` is changed, so calling it does not alter the
// note.
void DVNoteWindow::fillRecord(NoteRecord *out)
{
    if (!out) {
        return;
    }
    *out = record;
    out->content = editor->toHtml();
    // What it wants (its place and unfolded size), not what a screen shows.
    QRect g = wantedRect(this);
    // An on-top window has global coordinates, but records hold layer ones, so the origin is taken
    // off again.
    if (topmostMode) {
        g.translate(-ScreenList::instance().virtualOrigin());
    }
    out->rect = g;
    out->is_top = topButton->isChecked();
    out->is_locked = lockButton->isChecked();
    out->is_collapsed = collapsed;
    std::int64_t now = 0;
    currentTimeText(&now, nullptr);
    // Each call stamps the present time, also when nothing was edited. The creation time is filled
    // in only when it is still 0.
    out->update_time = now;
    if (out->create_time == 0) {
        out->create_time = now;
    }
}

void DVNoteWindow::setOnTop(bool onTop)
{
    record.is_top = onTop;
    topButton->setChecked(onTop);
    topButton->setToolTip(onTop ? tr("取消置顶") : tr("置顶(盖在其它应用之上)"));
    topButton->setText(iconButtonText(onTop ? kGlyphOnTop : kGlyphOffTop));
    topButton->setStyleSheet(onTop ? QStringLiteral("QPushButton { background-color: rgba(0,0,0,45); border: none; }")
                                   : QString());
    setTopmostWindow(onTop);
}

// Switches between a child of the hub and a separate frameless window. Calling it with the mode
// already in force does nothing, so callers need not check first.
void DVNoteWindow::setTopmostWindow(bool on)
{
    if (topmostMode == on) {
        return;
    }
    topmostMode = on;
    // setParent hides a widget, so its visibility is remembered here and restored at the end.
    const bool wasVisible = isVisible();
    // Read before the parent changes, because the same numbers mean another place afterwards. With
    // the origin at (-1920, 0), a child at x 2000 becomes a window at global x 80.
    QRect g = geometry();
    const QPoint origin = ScreenList::instance().virtualOrigin();
    QWidget *newParent = nullptr;
    Qt::WindowFlags flags;
    if (on) {
        g.translate(origin);
        flags = Qt::Tool | Qt::FramelessWindowHint;
    } else {
        g.translate(-origin);
        IDesktopWindow *hub = desktopWindow();
        newParent = hub ? hub->widget() : nullptr;
    }
    setParent(newParent, flags);
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Set after both the parent and the flag have changed, since each of these steps can recreate
    // the window.
    setGeometry(g);
    if (wasVisible) {
        show();
    }
    raise();
}

// Makes the text read-only and disables the format controls. Dragging by the title bar and the
// edge test read `record.is_locked` themselves. The title-bar buttons stay usable, so the note can
// be unlocked, folded or closed.
void DVNoteWindow::setLocked(bool locked)
{
    record.is_locked = locked;
    lockButton->setChecked(locked);
    lockButton->setText(iconButtonText(locked ? kGlyphLocked : kGlyphUnlocked));
    editor->setReadOnly(locked);
    QWidget *const controls[] = {boldButton,  italicButton,  underlineButton,   strikeButton,
                                 textColorButton, highlightButton, fontSizeBox, bulletButton,
                                 indentButton, outdentButton, clearFormatButton, insertIconButton};
    for (QWidget *control : controls) {
        if (control) {
            control->setEnabled(!locked);
        }
    }
    if (!locked) {
        updateFormatState();
    }
}

// Folds the note down to its title bar or opens it again. The early return keeps a repeated call
// from shrinking or restoring it twice.
void DVNoteWindow::setCollapsed(bool on)
{
    if (collapsed == on) {
        return;
    }
    collapsed = on;
    const int m = px(6);
    const int t = px(26);
    if (on) {
        formatBar->hide();
        editor->hide();
        // Equal minimum and maximum fix the folded height, 26 + 2 * 6 = 38 at scale 1, so it
        // cannot be stretched. It matches the strip height reported in takePartInFitting.
        setMinimumHeight(t + 2 * m);
        setMaximumHeight(t + 2 * m);
        resize(width(), t + 2 * m);
        platform::setWindowFolded(this, true);
    } else {
        formatBar->show();
        editor->show();
        setMinimumHeight(px(140));
        // The limits have to be lifted before the window is reported as unfolded; with the folded
        // maximum still in force it could not grow back.
        setMaximumHeight(QWIDGETSIZE_MAX);
        // It hangs down from its title to the height it wants, as far as the
        // screen has room below it.
        platform::setWindowFolded(this, false);
        layoutChildren();
        if (!record.is_locked) {
            editor->setFocus(Qt::OtherFocusReason);
        }
    }
    updateCollapseButton();
    layoutChildren();
    update();
}

// Tells the window-fitting code how this note may be moved and folded, and which place it wants.
// The callbacks cast to this class without a check, so these traits suit note windows only; they
// read the current geometry on each call.
void DVNoteWindow::takePartInFitting()
{
    platform::FitTraits traits;
    traits.anchored = true;
    traits.stripHeight = [](const QWidget *w) {
        const auto *note = static_cast<const DVNoteWindow *>(w);
        // The fallback of 38 is the same sum at scale 1, used when there is no title bar to
        // measure.
        return note->titleBar ? note->titleBar->height() + 2 * note->px(6) : 38;
    };
    traits.handles = [](const QWidget *w) {
        const auto *note = static_cast<const DVNoteWindow *>(w);
        QVector<platform::StripHandle> handles;
        if (note->titleBar && note->lockButton) {
            // Its lock, on-top, fold and close buttons at the right end, and
            // the title's middle to drag it by.
            handles.append({0, std::max(0, note->titleBar->width() - note->lockButton->x()), true});
        }
        for (const QRect &grip : note->dragGripParts()) {
            handles.append({grip.x(), grip.width(), false});
        }
        return handles;
    };
    platform::setFitTraits(this, traits);
    // Where it opens (its place kept in the user database, else the first
    // one found for it) is what it wants, unless a place was kept for it; a
    // stored place on a screen that is gone stays what it wants (it shows on
    // a screen there is).
    wantRect(this, isValidNoteRect(record.rect) ? record.rect : geometry(), scale, false);
    // The key must stay the same as the one onNoteDestroyed forgets, else a deleted note would
    // leave its remembered place behind. A note with a stored place is marked as keeping it in its
    // own store.
    rememberPlaceAs(this, QStringLiteral("DVNoteWindow@") + QString::fromLatin1(noteId()),
                    isValidNoteRect(record.rect) ? PlaceKeeping::OwnStore : PlaceKeeping::Book);
}

void DVNoteWindow::updateCollapseButton()
{
    collapseButton->setText(iconButtonText(collapsed ? kGlyphExpand : kGlyphCollapse));
    collapseButton->setToolTip(collapsed ? tr("展开便签") : tr("收起便签（只留标题栏）"));
}

// An index outside the table is stored as 0, not just shown as 0, so the record stays in range.
void DVNoteWindow::setColorIndex(int index)
{
    record.color_index = (index >= 0 && index < kNoteColorCount) ? index : 0;
    applyNoteColors();
    markChanged();
}

void DVNoteWindow::titleBarToolTips()
{
    colorButton->setToolTip(tr("便签颜色"));
    newButton->setToolTip(tr("新建便签"));
    closedNotesButton->setToolTip(tr("已关闭的便签"));
    lockButton->setToolTip(tr("锁定后只能阅读"));
    closeButton->setToolTip(
        tr("关闭便签\n内容会保留，可在标题栏的「已关闭的便签」里重新打开"));
    topButton->setToolTip(record.is_top ? tr("取消置顶") : tr("置顶(盖在其它应用之上)"));
}

void DVNoteWindow::retranslateToolTips()
{
    titleBarToolTips();
    updateCollapseButton();
    formatBarToolTips();
    update();
}

int DVNoteWindow::hitTestEdge(const QPoint &pos) const
{
    return hitTestResizeEdge(pos, size(), scale, record.is_locked, collapsed);
}

// Works from the position at the press, not from the last move, so skipped events cause no drift.
// Pressed at (500, 300) with the window at (400, 280), a pointer at (530, 310) puts it at (430,
// 290).
void DVNoteWindow::dragTo(const QPoint &globalPos)
{
    move(pressGeometry.topLeft() + (globalPos - pressGlobalPos));
}

// Handles presses on the window's own area, such as its margins. A hit on an edge begins a resize,
// any other a move; both remember the starting geometry that the move handler calculates from.
void DVNoteWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int edge = hitTestEdge(event->pos());
    pressed = true;
    moved = false;
    resizing = edge != ResizeEdgeNone;
    pressEdge = edge;
    pressGlobalPos = event->globalPos();
    pressGeometry = geometry();
    emit sigNoteActivated(noteId());
}

void DVNoteWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!pressed) {
        setEdgeCursor(this, hitTestEdge(event->pos()));
        return;
    }
    const QPoint d = event->globalPos() - pressGlobalPos;
    if (!resizing) {
        // Small movements during a click stay below the platform's drag distance and do not shift
        // the note.
        if (std::abs(d.x()) + std::abs(d.y()) >= QApplication::startDragDistance()) {
            moved = true;
            dragTo(event->globalPos());
        }
        return;
    }
    // Starts from the geometry at the press each time; a corner passes two of the tests below and
    // so changes both directions.
    QRect r = pressGeometry;
    const int e = pressEdge;
    if (e == ResizeEdgeTop || e == ResizeEdgeTopLeft || e == ResizeEdgeTopRight) {
        r.setTop(r.top() + d.y());
    }
    if (e == ResizeEdgeBottom || e == ResizeEdgeBottomLeft || e == ResizeEdgeBottomRight) {
        r.setBottom(r.bottom() + d.y());
    }
    if (e == ResizeEdgeLeft || e == ResizeEdgeTopLeft || e == ResizeEdgeBottomLeft) {
        r.setLeft(r.left() + d.x());
    }
    if (e == ResizeEdgeRight || e == ResizeEdgeTopRight || e == ResizeEdgeBottomRight) {
        r.setRight(r.right() + d.x());
    }
    const bool leftSide = e == ResizeEdgeLeft || e == ResizeEdgeTopLeft || e == ResizeEdgeBottomLeft;
    const bool topSide = e == ResizeEdgeTop || e == ResizeEdgeTopLeft || e == ResizeEdgeTopRight;
    // When the note gets too narrow, the edge being dragged gives way and the opposite one stays.
    // With left 100, right 439 and a minimum of 340, pulling the left edge in by 50 leaves 290, so
    // left goes back to 439 - 340 + 1 = 100. The height works the same way.
    if (r.width() < minimumWidth()) {
        if (leftSide) {
            r.setLeft(r.right() - minimumWidth() + 1);
        } else {
            r.setRight(r.left() + minimumWidth() - 1);
        }
    }
    if (r.height() < minimumHeight()) {
        if (topSide) {
            r.setTop(r.bottom() - minimumHeight() + 1);
        } else {
            r.setBottom(r.top() + minimumHeight() - 1);
        }
    }
    // Set before the geometry changes, so that moveEvent sees it and reports the change.
    moved = true;
    setGeometry(r);
}

void DVNoteWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!pressed) {
        return;
    }
    pressed = false;
    resizing = false;
    pressEdge = ResizeEdgeNone;
    // Covers a resize at the right or bottom edge, which does not move the window and so causes no
    // report from moveEvent.
    if (moved) {
        moved = false;
        markChanged();
    }
}

void DVNoteWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // `moved` is set only by a drag or resize with the mouse, so a note placed by code outside of
    // one is not marked as edited.
    if (moved) {
        markChanged();
    }
}

void DVNoteWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Moves the note by its title bar; true means the event is used up. A press on a locked note is
// refused, and without `pressed` the later moves and the release pass through as well.
bool DVNoteWindow::handleTitleBarEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton || record.is_locked) {
            return false;
        }
        pressed = true;
        moved = false;
        resizing = false;
        pressGlobalPos = me->globalPos();
        pressGeometry = geometry();
        titleBar->setCursor(Qt::ClosedHandCursor);
        emit sigNoteActivated(noteId());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!pressed) {
            return false;
        }
        pressed = false;
        titleBar->setCursor(Qt::ArrowCursor);
        if (moved) {
            moved = false;
            markChanged();
        }
        return true;
    case QEvent::MouseMove: {
        if (!pressed || resizing) {
            return false;
        }
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint d = me->globalPos() - pressGlobalPos;
        // The distance counts only until the drag has begun; after that the note also follows a
        // pointer that comes back near its starting point.
        if (!moved && std::abs(d.x()) + std::abs(d.y()) < QApplication::startDragDistance()) {
            return false;
        }
        moved = true;
        dragTo(me->globalPos());
        return true;
    }
    default:
        return false;
    }
}

// Escape asks for the same closing as the close button, so the content is kept. The wheel is taken
// only with Ctrl held; otherwise it scrolls the text.
bool DVNoteWindow::handleEditorEvent(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        emit sigNoteHidden(noteId());
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto *we = static_cast<QWheelEvent *>(event);
        if (!(we->modifiers() & Qt::ControlModifier)) {
            return false;
        }
        // One notch of a usual wheel is 120 units. Only the sign of the result is used, so an
        // event of 240 also changes the zoom by 10; less than a notch gives 0 and changes nothing.
        const int steps = we->angleDelta().y() / 120;
        if (steps > 0) {
            setZoom(zoomPercent + 10);
        } else if (steps < 0) {
            setZoom(zoomPercent - 10);
        }
        return true;
    }
    return false;
}

// Sees the events of the child widgets before they do; returning true keeps an event from them.
// The cursor updates let the event go on, while the handlers further down may use it up.
bool DVNoteWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::ToolTip && widget && widget != this && !widget->toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The widget's rectangle is passed along so that the tip closes once the pointer leaves
        // that widget.
        QToolTip::showText(help->globalPos() + QPoint(px(16), px(20)), widget->toolTip(), widget, widget->rect());
        return true;
    }
    if (event->type() == QEvent::MouseMove && !pressed && !resizing) {
        // The event's own position is relative to the child under the pointer, so it is taken over
        // through global coordinates before the edges are tested.
        setEdgeCursor(this, hitTestEdge(mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPos())));
    }
    if (event->type() == QEvent::Leave && !pressed && !resizing) {
        setCursor(Qt::ArrowCursor);
    }
    // Key presses reach the editor itself but wheel events its viewport, so both are watched.
    if (editor && (watched == editor || watched == editor->viewport())) {
        if (handleEditorEvent(event)) {
            return true;
        }
    }
    if (watched == titleBar && handleTitleBarEvent(event)) {
        return true;
    }
    if (watched == fontSizeBox && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        return true; // a right-click opens the note menu here too, not the list of sizes
    }
    if ((watched == titleBar || watched == fontSizeBox) && event->type() == QEvent::ContextMenu) {
        // The title bar keeps mouse events to itself (a locked note is not
        // dragged by them) and the size box takes the request without an
        // answer, so a right-click there or on a title-bar button ends here:
        // it opens the note menu, as it does anywhere on the note.
        contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Draws the title strip, the border and the title; the body colour comes from the automatic
// background fill.
void DVNoteWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int barHeight = titleBar ? titleBar->height() : px(26);
    p.fillRect(QRect(0, 0, width(), barHeight), titleBarColor);
    p.setPen(QPen(borderColor, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one column and row beyond the rectangle's width and height, so a 340
    // wide note uses a rectangle 339 wide and the line ends on its last column.
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));

    if (!titleBar) {
        return;
    }
    const QRect box = titleTextRect();
    const QString shown = shownTitle();
    if (box.width() <= 0 || shown.isEmpty()) {
        return;
    }
    p.setFont(titleBar->font());
    p.setPen(titleTextColor);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

QVector<QRect> DVNoteWindow::keepClearParts() const
{
    return {titleBar ? titleBar->geometry() : QRect(0, 0, width(), px(22))};
}

// Gives the middle of the title as the part to drag by, at most three bar heights wide: 78 for a
// bar of 26, less where the title has less room. The result is in window coordinates.
QVector<QRect> DVNoteWindow::dragGripParts() const
{
    const QRect text = titleTextRect();
    if (!titleBar || text.width() <= 0) {
        return {};
    }
    const int grip = qMin(text.width(), 3 * titleBar->height());
    return {QRect(text.center().x() - grip / 2, 0, grip, titleBar->height()).translated(titleBar->pos())};
}

QRect DVNoteWindow::titleTextRect() const
{
    if (!titleBar) {
        return QRect();
    }
    // Between the last button on the left and the first one shown on the
    // right (the lock button when it is there), a small gap from each.
    int left = px(8);
    for (const QPushButton *button : {colorButton, newButton, closedNotesButton}) {
        if (button && !button->isHidden()) {
            // right() is the last column of the button, so the gap is counted from the one after
            // it: a button ending at 80 puts the text at 80 + 1 + 8 = 89.
            left = std::max(left, button->geometry().right() + 1 + px(8));
        }
    }
    int right = titleBar->width() - px(8);
    for (const QPushButton *button : {lockButton, topButton, collapseButton, closeButton}) {
        if (button && !button->isHidden()) {
            right = std::min(right, button->geometry().left() - px(8));
        }
    }
    // In a narrow note the buttons can leave no room; the width then stops at 0, which the callers
    // test for.
    return QRect(left, 0, std::max(0, right - left), titleBar->height());
}

QString DVNoteWindow::shownTitle() const
{
    const QRect box = titleTextRect();
    if (box.width() <= 0) {
        return QString();
    }
    // The general word is used for display only and is not written to the record, so an untitled
    // note stays untitled in the store.
    const QString title = record.title.isEmpty() ? tr("便签") : record.title;
    return QFontMetrics(titleBar->font()).elidedText(title, Qt::ElideRight, box.width());
}

void DVNoteWindow::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (editor) {
        // The second position is in the editor's viewport, so the menu can relate to the text
        // under the pointer wherever the request came from.
        showContextMenu(event->globalPos(), editor->viewport()->mapFromGlobal(event->globalPos()));
    }
}

void DVNoteWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A note taken off the screen takes no more keys: the focus leaves it
    // (and goes to no other note, which the user did not pick either).
    QWidget *focus = QApplication::focusWidget();
    // A spontaneous hide comes from the window system, for example on minimizing, and leaves the
    // focus where it is.
    if (!event->spontaneous() && focus && (focus == this || isAncestorOf(focus))) {
        focus->clearFocus();
    }
}

void DVNoteWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Change events can arrive before the title bar is built, when there are no tooltips to
    // translate yet.
    if (event->type() == QEvent::LanguageChange && titleBar) {
        retranslateToolTips();
    }
}
