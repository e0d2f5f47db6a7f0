/*
 * Runs a text editor laid over a name: the constructor builds, shows and fits it, then the event
 * filter turns Enter and focus loss into commit() and Escape into a cancel. Screen changes, events
 * of the watched widgets and anchorsMoved() all meet in followSoon(), which posts a single
 * follow() to ask the anchor for the name's place. The file-wide g_openEditor lets a new editor
 * close the previous one, and g_scopedAnchors hands an anchor to an editor built by code that does
 * not know it.
 */
#include "dovrel/core/ui/RenameDlg.h"

#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/monitors/MonitorSource.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {

// Bounds the grow-and-measure loop of fitHeight, which thus ends even if the text's height does
// not settle.
constexpr int kFitRounds = 4;

// The editor on screen; a new one ends it, so that at most one is open.
QPointer<RenameDlg> g_openEditor;

// What an editor opened inside a FollowScope follows.
struct ScopedAnchor {
    // Becomes null if the widget dies while the scope lives; the anchor is then still followed,
    // but no widget is watched.
    QPointer<QWidget> shownIn;
    RenameDlg::Anchor anchor;
};
// Used as a stack: the constructor of the editor takes the last entry, so the innermost scope
// wins.
QList<ScopedAnchor> g_scopedAnchors;

} // namespace

RenameDlg::RenameDlg(const QRect &rect, const QString &name, const QFont &font, QWidget *parent)
    : QDialog(parent)
    , initialName(name)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    move(rect.topLeft());
    resize(rect.size());
    setContentsMargins(0, 0, 0, 0);

    scale = scaleAtGlobalPoint(rect.center());
    // Written as a negation so that a NaN scale falls through to the next choice as well as zero
    // and negative ones.
    if (!(scale > 0)) {
        scale = ScreenList::instance().primaryScale();
    }
    if (!(scale > 0)) {
        scale = 1.0;
    }

    editor = new QTextEdit(this);
    // With its size hint ignored and no minimum, the editor can shrink to a name's small
    // rectangle.
    editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    editor->setMinimumSize(0, 0);
    editor->setFont(font);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setPlainText(name);
    editor->document()->setDocumentMargin(0);
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    all.mergeBlockFormat(centred);

    // At scale 1.5 the border and vertical padding are 2 px each and the horizontal padding 8 px.
    // frameExtra() repeats the first two formulas, so change them together.
    const int border = std::max(1, int(std::lround(scale)));
    const int padV = std::max(1, int(std::lround(scale)));
    const int padH = std::max(1, int(std::lround(5 * scale)));
    editor->setStyleSheet(QStringLiteral("QTextEdit { background-color:#FFFFFF; border:%1px solid #646464; "
                                         "padding:%2px %3px; }")
                              .arg(border)
                              .arg(padV)
                              .arg(padH));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editor);
    editor->installEventFilter(this);
    editor->setFocus();

    // The flag goes up before reject(), so that a focus loss while the old editor closes finds
    // commit() disabled and renames nothing.
    if (g_openEditor && g_openEditor != this) {
        g_openEditor->cancelled = true;
        g_openEditor->reject();
    }
    g_openEditor = this;
    // It lies over its name itself, wherever the screens put the name.
    platform::leaveOutOfWindowFitting(this);
    connect(platform::MonitorSource::instance(), &platform::MonitorSource::monitorsChanged, this,
            &RenameDlg::followSoon);

    show();
    // Fit before keepOnScreen(): how far the editor must move up depends on its final height.
    fitHeight();
    selectBaseName();
    keepOnScreen();
    // Without a window manager nobody hands a new window the keyboard: ask
    // for it (Qt sets the X input focus once the window is mapped).
    raise();
    activateWindow();
    if (!g_scopedAnchors.isEmpty() && g_scopedAnchors.last().anchor) {
        followAnchor(g_scopedAnchors.last().shownIn, g_scopedAnchors.last().anchor);
    }
}

RenameDlg::~RenameDlg() = default;

RenameDlg::FollowScope::FollowScope(QWidget *shownIn, Anchor anchor)
{
    g_scopedAnchors.append({shownIn, std::move(anchor)});
}

RenameDlg::FollowScope::~FollowScope()
{
    // Takes off the last entry, not its own by identity, so scopes must end in the reverse order
    // of their creation, as local objects do.
    g_scopedAnchors.removeLast();
}

void RenameDlg::followAnchor(QWidget *shownIn, Anchor anchor)
{
    // Replaces any earlier anchor. The old widgets lose the filter first, so that their moves no
    // longer trigger this editor.
    anchor_ = std::move(anchor);
    for (const QPointer<QWidget> &w : qAsConst(watched_)) {
        if (w) {
            w->removeEventFilter(this);
        }
    }
    watched_.clear();
    // The widget the name shows in and every widget it lies in: a box
    // dragged or fitted onto a new screen moves the name with it.
    for (QWidget *w = shownIn; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.append(w);
    }
}

void RenameDlg::anchorsMoved()
{
    if (g_openEditor) {
        g_openEditor->followSoon();
    }
}

// Does nothing until an anchor is set. The zero timer runs once control is back in the event loop,
// so a burst of moves costs one follow(); with `this` as context it dies with the dialog.
void RenameDlg::followSoon()
{
    if (!anchor_ || followPending_) {
        return;
    }
    followPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before follow(), so that a move arriving during it can book another pass.
        followPending_ = false;
        follow();
    });
}

void RenameDlg::follow()
{
    if (!anchor_ || !isVisible() || cancelled) {
        return;
    }
    const QRect name = anchor_();
    if (!name.isValid()) {
        // The name is gone: nothing to rename, as after Escape.
        cancelled = true;
        reject();
        return;
    }
    // Height is left out of the comparison because fitHeight() may have made the editor taller
    // than the name, say 36 px over a 20 px name; the line below keeps that height too.
    if (name.topLeft() == geometry().topLeft() && name.width() == width()) {
        return;
    }
    setGeometry(QRect(name.topLeft(), QSize(name.width(), height())));
    keepOnScreen();
}

int RenameDlg::frameExtra() const
{
    return 2 * (std::max(1, int(std::lround(scale))) + std::max(1, int(std::lround(scale))));
}

// Only grows the editor, never shrinks it. At scale 1 a text 32 px high needs 32 + 4 = 36 px, so a
// 20 px editor becomes 36 px high and the next round stops if the text still measures the same.
void RenameDlg::fitHeight()
{
    for (int round = 0; round < kFitRounds; ++round) {
        if (layout()) {
            layout()->activate();
        }
        const int needed = frameExtra() + static_cast<int>(std::ceil(editor->document()->size().height()));
        if (height() >= needed) {
            break;
        }
        setFixedHeight(needed);
    }
}

void RenameDlg::selectBaseName()
{
    const QString text = editor->toPlainText();
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::Start);
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    // "photo.tar.gz" selects "photo.tar". In ".bashrc" the last dot is at 0, so the whole name is
    // selected, as it is without a dot.
    if (dot > 0) {
        cursor.setPosition(dot, QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
    // Placing the cursor at the end of the selection can scroll a long name down; this shows its
    // first line again.
    editor->verticalScrollBar()->setValue(0);
}

void RenameDlg::keepOnScreen()
{
    const QRect g = geometry();
    QScreen *screen = QGuiApplication::screenAt(g.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect a = screen->availableGeometry();
    QPoint pos = g.topLeft();
    if (g.right() > a.right()) {
        pos.rx() -= g.right() - a.right();
    }
    if (g.bottom() > a.bottom()) {
        pos.ry() -= g.bottom() - a.bottom();
    }
    // Left and top are applied last and so win: an editor larger than the available area keeps its
    // top left corner in view.
    pos.setX(std::max(pos.x(), a.left()));
    pos.setY(std::max(pos.y(), a.top()));
    if (pos != g.topLeft()) {
        move(pos);
    }
}

// An empty name passes here; commit() deals with it before asking.
QString RenameDlg::nameProblem(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        return tr("名称不能包含“/”，也不能是“.”或“..”");
    }
    if (name.contains(QChar(0))) {
        return tr("名称含有无效字符");
    }
    return QString();
}

void RenameDlg::commit(bool fromFocusLoss)
{
    if (cancelled) {
        return;
    }
    const QString text = editor->toPlainText();
    // An empty or unchanged name ends the edit as a rejection, so the caller sees Accepted only
    // when there is something to rename.
    if (text.isEmpty() || text == initialName) {
        reject();
        return;
    }
    const QString problem = nameProblem(text);
    if (problem.isEmpty()) {
        accept();
        return;
    }
    // Refused: say why under the editor. Enter keeps the editor open for a
    // correction; a click elsewhere ends the edit without renaming.
    QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), problem, editor);
    if (fromFocusLoss) {
        reject();
    }
}

bool RenameDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Events of the widgets around the name are only observed here; the base class decides whether
    // they go on.
    if (watched != editor) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide || type == QEvent::Show) {
            followSoon();
        }
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            cancelled = true;
            reject();
            return false;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit(false);
            // Consumed, so that the text edit does not insert a line break into the name, also
            // when it was refused.
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        commit(true);
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
