/*
 * Runs the title bar of a box: it moves the parent window when dragged, shows its buttons only
 * while the pointer is near, and offers a search field with a hit count. Clicks and typed text
 * leave as signals, and results come back through setSearchResult. The lock and fold states are
 * read live from the caller's flag bytes. Nearly every change of state ends in relayout, which
 * places the right-hand buttons, then the search field, then fits the title into what is left.
 * Hover state is shared between the mouse handlers, the event filter on the children and a
 * repeating timer.
 */
#include "dovrel/boxes/chrome/DVGridTitleBar.h"

#include "dovrel/boxes/chrome/BoxResources.h"
#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/chrome/DVSearchClearButton.h"
#include "dovrel/boxes/chrome/TrimmedIconPixmap.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/IconTitleFont.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How often, in milliseconds, hoverCheck looks whether the pointer has left while the buttons are
// shown.
constexpr int kHoverCheckMs = 300;
const char kArrowImage[] = ":/dovrel/resource/grid/expanded.png";

int roundScaled(double n, double scale)
{
    // Rounds halves up for positive sizes: 15 at scale 1.5 is 22.5 and becomes 23.
    return static_cast<int>(std::floor(n * scale + 0.5));
}

QString cssColour(const QColor &c)
{
    // Alpha is written as 0 to 255, which Qt style sheets accept, so a colour with alpha 110 ends
    // in ",110)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The texts of the focused search field, on its dark blue.
const QColor kFocusedSearchText(240, 244, 250);
const QColor kFocusedSearchHint(255, 255, 255, 110);

} // namespace

// Keeps the caller's flag pointer and reads through it later, so the bytes must outlive the bar;
// null counts as unlocked and unfolded. A scale of zero or less becomes 1.0. The window to be
// dragged is not boxWindow but whatever parentWidget() returns at the time.
DVGridTitleBar::DVGridTitleBar(QObject *boxWindow, const unsigned char *boxFlags, double scale)
    : boxFlags_(boxFlags), scale_(scale > 0 ? scale : 1.0)
{
    initBoxResources();
    setMouseTracking(true);
    setAcceptDrops(true);
    setObjectName(QStringLiteral("DeskBoxTitlebar"));
    titleFont_ = iconTitleFontPx(scale_, 12);
    setFont(titleFont_);
    // Truncates where R() rounds: at scale 1.25 the bar is 37 high, not 38.
    setFixedHeight(static_cast<int>(30 * scale_));
    setStyleSheet(QStringLiteral("QToolTip{border:0px solid rgb(150,150,150);background:rgb(150,150,150);color:white;}"));

    lockButton_ = new QPushButton(this);
    foldButton_ = new QPushButton(this);
    titleLabel_ = new QLabel(this);
    titleLabel_->setAlignment(Qt::AlignCenter);
    badge_ = new QLabel(this);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setStyleSheet(QStringLiteral(
        "background:rgba(200,70,70,190);color:rgb(255,235,235);border-radius:8px;font-weight:bold;"));
    badge_->hide();
    menuButton_ = new QPushButton(this);
    for (QPushButton *button : {lockButton_, foldButton_, menuButton_}) {
        button->setFixedSize(R(20), R(20));
    }
    setPicture(menuButton_, "menu.png");
    titleLabel_->setStyleSheet(QStringLiteral("color:white;"));
    titleLabel_->setFont(titleFont_);
    // The label spans the whole bar so that the title is centred on the box rather than on the gap
    // between the controls; layoutTitle shortens the text to keep it clear of them.
    titleLabel_->setGeometry(rect());

    prevButton_ = new QPushButton(this);
    nextButton_ = new QPushButton(this);
    for (QPushButton *button : {prevButton_, nextButton_}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(R(18), R(18));
        button->hide();
    }
    updateTabButtonIcons(scale_);
    prevButton_->setToolTip(tr("上一个标签"));
    nextButton_->setToolTip(tr("下一个标签"));

    connect(prevButton_, &QPushButton::clicked, this, [this] { emit sigSwitchTab(-1); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { emit sigSwitchTab(1); });
    connect(foldButton_, &QPushButton::clicked, this, &DVGridTitleBar::changeShowSize);
    connect(lockButton_, &QPushButton::clicked, this, &DVGridTitleBar::changeLock);
    connect(menuButton_, &QPushButton::clicked, this, &DVGridTitleBar::showMenu);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("搜索本盒子"));
    // Tab traversal skips the field, so it takes the keyboard when clicked or when the clear
    // button hands focus back.
    search_->setFocusPolicy(Qt::ClickFocus);
    search_->setFrame(false);
    clearButton_ = new DVSearchClearButton(this);
    // Without focus of its own, the button does not pull focus from the field when clicked, which
    // would make the field collapse under the pointer.
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->setCursor(Qt::ArrowCursor);
    clearButton_->setToolTip(tr("清空"));
    clearButton_->hide();
    connect(clearButton_, &QAbstractButton::clicked, this, [this] {
        search_->clear();
        search_->setFocus(Qt::OtherFocusReason);
    });
    hitLabel_ = new QLabel(this);
    hitLabel_->setAlignment(Qt::AlignCenter);
    hitLabel_->hide();
    updateSearchPlaceholder();
    connect(search_, &QLineEdit::textChanged, this, &DVGridTitleBar::onSearchTextChanged);

    updateSearchStyle();
    if (boxWindow && boxWindow->metaObject()->indexOfSignal("sigBgColorChanged(QColor)") >= 0) {
        connect(boxWindow, SIGNAL(sigBgColorChanged(QColor)), this, SLOT(onBgColorChanged(QColor)));
    }
    // Ends in relayout, which touches the buttons, labels and search field, so it runs after all
    // of them exist.
    applyBoxState();

    // The bar watches these children because their Leave and focus events do not reach its own
    // handlers.
    for (QWidget *w : std::initializer_list<QWidget *>{lockButton_, menuButton_, foldButton_, titleLabel_, prevButton_,
                                                        nextButton_, search_}) {
        w->installEventFilter(this);
    }
    hoverTimer_ = new QTimer(this);
    connect(hoverTimer_, &QTimer::timeout, this, &DVGridTitleBar::hoverCheck);
    // Uses hoverTimer_ without a check, so the timer has to be created first.
    hideHoverButtons();
}

int DVGridTitleBar::R(double n) const
{
    return roundScaled(n, scale_);
}

bool DVGridTitleBar::locked() const
{
    // Read afresh on each call, so a change the owner makes to the byte counts at once, even in
    // the middle of a drag. Values other than 1 mean unlocked.
    return boxFlags_ && boxFlags_[0] == 1;
}

bool DVGridTitleBar::folded() const
{
    return boxFlags_ && boxFlags_[1] == 1;
}

void DVGridTitleBar::onBgColorChanged(const QColor &)
{
    // Only repaints; the text and picture colours change through setTextPalette.
    update();
}

QString DVGridTitleBar::hoverFillStyle() const
{
    // A dark picture on a light box gets a darkening hover fill, a light one a lightening one.
    return pictureColour_.lightnessF() >= 0.5 ? QStringLiteral("rgba(255,255,255,40)")
                                              : QStringLiteral("rgba(0,0,0,40)");
}

// The tint and the hover fill are baked into the icon and style sheet, so this must run again for
// each button when pictureColour_ changes.
void DVGridTitleBar::setPicture(QPushButton *button, const char *image)
{
    const QString resource = QStringLiteral(":/dovrel/resource/grid/") + QLatin1String(image);
    button->setIcon(QIcon(tintedBoxPicture(resource, pictureColour_)));
    button->setIconSize(button->size());
    button->setStyleSheet(QStringLiteral("QPushButton{border:0px;padding:0px;background:transparent;}"
                                         "QPushButton:hover{background-color:%1;}")
                              .arg(hoverFillStyle()));
}

void DVGridTitleBar::setTextPalette(const BoxTextPalette &palette)
{
    fieldText_ = palette.fieldText;
    fieldHint_ = palette.fieldHint;
    titleLabel_->setStyleSheet(QStringLiteral("color:%1;").arg(cssColour(palette.title)));
    // Tinting reloads pictures, so it is done only for a new colour. applyBoxState covers the lock
    // and fold buttons, which leaves the menu button to be done here.
    if (palette.title != pictureColour_) {
        pictureColour_ = palette.title;
        setPicture(menuButton_, "menu.png");
        applyBoxState();
        updateTabButtonIcons(scale_);
    }
    updateSearchStyle();
    updateSearchPlaceholder();
    // The count label carries its colours in its own style sheet, so a shown result is set again
    // with the stored count.
    if (searchActive_) {
        setSearchResult(searchCount_, true);
    }
}

void DVGridTitleBar::updateSearchPlaceholder()
{
    QPalette pal = search_->palette();
    // All three groups are set so that the hint keeps its colour when the window loses activation
    // or the field is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::PlaceholderText, searchFocused_ ? kFocusedSearchHint : fieldHint_);
    }
    search_->setPalette(pal);
}

void DVGridTitleBar::setTitle(const QString &title)
{
    title_ = title;
    relayout();
}

void DVGridTitleBar::setTabSteppingEnabled(bool enabled)
{
    // The step buttons also need hover and enough room, which layoutTitle decides; an unchanged
    // value costs no layout.
    if (enabled != tabStepping_) {
        tabStepping_ = enabled;
        relayout();
    }
}

void DVGridTitleBar::setScale(double scale)
{
    scale_ = scale > 0 ? scale : 1.0;
    // Comes before updateSearchStyle, which derives the search font from titleFont_.
    titleFont_ = iconTitleFontPx(scale_, 12);
    setFont(titleFont_);
    titleLabel_->setFont(titleFont_);
    setFixedHeight(static_cast<int>(30 * scale_));
    prevButton_->setFixedSize(R(18), R(18));
    nextButton_->setFixedSize(R(18), R(18));
    updateTabButtonIcons(scale_);
    updateSearchStyle();
    relayout();
}

void DVGridTitleBar::applyBoxState()
{
    setLockState(locked());
    setFoldState(folded());
    menuButton_->setToolTip(tr("菜单"));
}

void DVGridTitleBar::setLockState(bool isLocked)
{
    setPicture(lockButton_, isLocked ? "lock.png" : "unlock.png");
    lockButton_->setToolTip(isLocked ? tr("解锁格子") : tr("锁定格子"));
}

void DVGridTitleBar::setFoldState(bool isFolded)
{
    setPicture(foldButton_, isFolded ? "expanded.png" : "foldered.png");
    foldButton_->setToolTip(isFolded ? tr("展开格子") : tr("收起格子"));
    // layoutSearch asks folded(), not isFolded, so the flag byte must already hold the new state
    // for the search field to appear or vanish with it.
    relayout();
}

void DVGridTitleBar::retranslateUi()
{
    applyBoxState();
    prevButton_->setToolTip(tr("上一个标签"));
    nextButton_->setToolTip(tr("下一个标签"));
    search_->setPlaceholderText(tr("搜索本盒子"));
    clearButton_->setToolTip(tr("清空"));
}

void DVGridTitleBar::setTodoBadge(int count)
{
    if (count > 0) {
        badge_->setText(QString::number(count));
        badge_->setToolTip(tr("还有 %1 条待办没完成").arg(count));
        // The size has to be settled before relayout, which places the badge by its width.
        badge_->adjustSize();
        badge_->show();
        relayout();
        return;
    }
    // isHidden reports the badge's own state; isVisible would also be false whenever the bar
    // itself is not on screen.
    const bool wasShown = !badge_->isHidden();
    badge_->hide();
    if (wasShown) {
        relayout();
    }
}

void DVGridTitleBar::setSearchResult(int count, bool active)
{
    // Stored even when the label has no room now, so that layoutSearch can bring it back once the
    // bar is wide enough or unfolded.
    searchActive_ = active;
    searchCount_ = count;
    if (!active) {
        const bool wasShown = !hitLabel_->isHidden();
        hitLabel_->hide();
        if (wasShown) {
            relayout();
        }
        return;
    }
    hitLabel_->setText(tr("%1 项").arg(count));
    // An active search with no hits still shows a count of 0, in the muted colours of the field
    // instead of blue.
    const bool hits = count > 0;
    hitLabel_->setStyleSheet(
        QStringLiteral("QLabel{background:%1;color:%2;border-radius:%3px;padding-left:%4px;padding-right:%4px;}")
            .arg(hits ? QStringLiteral("rgba(80,140,235,215)") : cssColour(kBoxSearchFieldFill))
            .arg(hits ? QStringLiteral("rgb(255,255,255)") : cssColour(fieldHint_))
            .arg(R(8))
            .arg(R(7)));
    hitLabel_->setToolTip(tr("命中 %1 项").arg(count));
    hitLabel_->show();
    relayout();
}

void DVGridTitleBar::updateSearchStyle()
{
    if (!search_ || !hitLabel_) {
        return;
    }
    search_->setFixedHeight(R(20));
    QFont font = titleFont_;
    // Qt requires a pixel size above zero, which a very small scale could round down to.
    font.setPixelSize(std::max(1, R(11)));
    search_->setFont(font);
    hitLabel_->setFont(font);
    // The right padding keeps text out from under the clear button: at scale 1 that button takes
    // 15 pixels plus a 3 pixel margin, within the 21 reserved. The last arg call fills %4, %5 and
    // %6 in that order, although %6 comes first in the text.
    search_->setStyleSheet(
        QStringLiteral("QLineEdit{background:%6;border:1px solid rgba(255,255,255,40);"
                       "border-radius:%1px;color:%4;padding-left:%2px;padding-right:%3px;"
                       "selection-background-color:rgba(150,190,255,140);}"
                       "QLineEdit:hover{background:rgba(255,255,255,34);}"
                       "QLineEdit:focus{background:rgba(32,48,78,190);border:1px solid rgba(118,172,255,190);"
                       "color:%5;}")
            .arg(R(9))
            .arg(R(6))
            .arg(R(21))
            .arg(cssColour(fieldText_), cssColour(kFocusedSearchText), cssColour(kBoxSearchFieldFill)));
    hitLabel_->setFixedHeight(std::max(1, R(16)));
}

void DVGridTitleBar::updateTabButtonIcons(double scale)
{
    if (!prevButton_ || !nextButton_) {
        return;
    }
    const int side = roundScaled(14, scale);
    const QSize square(side, side);
    // Both arrows come from one picture, loaded with opposite angles.
    const QPixmap prev = tintedPixmap(loadTrimmedIconPixmap(QLatin1String(kArrowImage), 90, square), pictureColour_);
    const QPixmap next = tintedPixmap(loadTrimmedIconPixmap(QLatin1String(kArrowImage), -90, square), pictureColour_);
    QColor faint = pictureColour_;
    faint.setAlpha(170);
    const QString style = QStringLiteral("QPushButton{border:0px;background:transparent;color:%1;}"
                                         "QPushButton:hover{background:%2;color:%3;}")
                              .arg(cssColour(faint), hoverFillStyle(), cssColour(pictureColour_));
    prevButton_->setStyleSheet(style);
    nextButton_->setStyleSheet(style);
    // Pictures are used only if both loaded, so the pair never mixes a picture with a font glyph.
    // Each branch clears what the other sets, since this runs again on every change of scale or
    // colour.
    if (!prev.isNull() && !next.isNull()) {
        prevButton_->setText(QString());
        nextButton_->setText(QString());
        prevButton_->setIcon(QIcon(prev));
        nextButton_->setIcon(QIcon(next));
        prevButton_->setIconSize(square);
        nextButton_->setIconSize(square);
        return;
    }
    prevButton_->setIcon(QIcon());
    nextButton_->setIcon(QIcon());
    prevButton_->setFont(iconFont(scale, 12));
    nextButton_->setFont(iconFont(scale, 12));
    prevButton_->setText(iconButtonText(39));
    nextButton_->setText(iconButtonText(40));
}

// Places everything from the right edge inwards. With a width of 300 and buttons of 20, fold goes
// to x = 276, menu to 254 and lock to 232. The positions hold while the buttons are hidden, so
// their space stays reserved and the badge does not jump on hover.
void DVGridTitleBar::relayout()
{
    const int w = width();
    const int h = height();
    const int b = lockButton_->width();
    const int y = (h - b) / 2;
    foldButton_->move(w - b - 4, y);
    menuButton_->move(w - 2 * b - 6, y);
    lockButton_->move(w - 3 * b - 8, y);
    int rightLimit = lockButton_->x();
    if (!badge_->isHidden()) {
        badge_->move(lockButton_->x() - badge_->width() - 2, (h - badge_->height()) / 2);
        badge_->raise();
        // A shown badge takes room from the title: 20 wide beside a lock button at 232, it sits at
        // 210 and that becomes the limit.
        rightLimit = badge_->x();
    }
    // The search field goes first because the title needs to know how far it reaches.
    const int used = layoutSearch();
    layoutTitle(rightLimit, used);
    // Raised last so that the buttons stay clickable above the title label, which covers the whole
    // bar.
    lockButton_->raise();
    menuButton_->raise();
    foldButton_->raise();
}

// Returns the x just past the search controls, or 0 when they are hidden because the box is folded
// or the bar is too narrow. The typed text survives hiding, so an active search is not lost.
int DVGridTitleBar::layoutSearch()
{
    if (!search_ || !hitLabel_ || !clearButton_) {
        return 0;
    }
    const int w = width();
    if (folded() || w < R(240)) {
        search_->hide();
        hitLabel_->hide();
        clearButton_->hide();
        return 0;
    }
    search_->show();
    const int h = R(20);
    // A quarter of the bar, held between 80 and 150 scaled pixels; the open width is half the bar,
    // at most 240. At width 300 and scale 1 that gives 80 closed and 150 open.
    const int collapsed = std::max(R(80), std::min(R(150), w / 4));
    const int expanded = std::min(std::max(collapsed, w / 2), R(240));
    // Text keeps the field open after focus leaves, so the query stays readable.
    const bool wide = searchFocused_ || !search_->text().isEmpty();
    const int fieldWidth = wide ? std::max(collapsed, expanded) : collapsed;
    search_->setGeometry(R(4), (height() - h) / 2, fieldWidth, h);
    int used = R(4) + fieldWidth;
    clearButton_->setVisible(!search_->text().isEmpty());
    if (searchActive_ && !hitLabel_->text().isEmpty()) {
        hitLabel_->adjustSize();
        hitLabel_->move(used + R(6), (height() - hitLabel_->height()) / 2);
        hitLabel_->show();
        hitLabel_->raise();
        // QRect::right() is the last pixel inside, so one is added: a label 40 wide placed at 160
        // gives 200.
        used = hitLabel_->geometry().right() + 1;
    } else {
        hitLabel_->hide();
    }
    search_->raise();
    if (!clearButton_->isHidden()) {
        placeClearButton();
    }
    return used;
}

void DVGridTitleBar::placeClearButton()
{
    const int side = R(15);
    const QRect field = search_->geometry();
    // The + 1 makes up for right() being inclusive. For a field from x = 4 to 153 at scale 1 the
    // button starts at 136 and ends at 150, three pixels inside the edge.
    clearButton_->setGeometry(field.right() - R(3) - side + 1, (field.top() + field.bottom()) / 2 - side / 2, side,
                              side);
    clearButton_->raise();
}

// Fits the centred title between usedWidth on the left and rightLimit on the right, and decides
// whether the step buttons are shown. As the text is centred on the bar, its room is twice the
// smaller of the two halves.
void DVGridTitleBar::layoutTitle(int rightLimit, int usedWidth)
{
    if (!prevButton_ || !nextButton_ || !titleLabel_) {
        return;
    }
    const int w = width();
    const int g = R(4);
    const int leftSpan = usedWidth > 0 ? usedWidth + g : g;
    const int half = w / 2;
    const int leftRoom = half - leftSpan;
    const int bw = nextButton_->width();
    const int bh = nextButton_->height();
    // Room right of the centre once the step buttons are in: they take four button widths and 2
    // pixels, counting the empty stretch before rightLimit. At width 400, scale 1, with a limit of
    // 332 and buttons of 18, that is 332 - 72 - 2 - 200 = 58.
    const int rightRoom = rightLimit - 4 * bw - 2 - half;
    int titleWidth = 0;
    // The buttons give way to the title when either side would keep less than 20 scaled pixels.
    if (tabStepping_ && hoverShown_ && std::min(leftRoom, rightRoom) >= R(20)) {
        nextButton_->move(rightLimit - 3 * bw, (height() - bh) / 2);
        prevButton_->move(rightLimit - 4 * bw - 2, (height() - bh) / 2);
        nextButton_->show();
        prevButton_->show();
        nextButton_->raise();
        prevButton_->raise();
        // With 58 as the smaller side the title gets 116, from 142 to 258, which is exactly where
        // the previous button begins.
        titleWidth = 2 * std::min(leftRoom, rightRoom);
    } else {
        nextButton_->hide();
        prevButton_->hide();
        titleWidth = 2 * std::min(leftRoom, rightLimit - half);
    }
    // Either side can come out negative in a narrow bar. At 0 the title is set whole, without
    // eliding.
    titleWidth = std::max(0, titleWidth);
    titleLabel_->setText(titleWidth == 0
                             ? title_
                             : QFontMetrics(titleLabel_->font()).elidedText(title_, Qt::ElideRight, titleWidth));
}

void DVGridTitleBar::onSearchTextChanged(const QString &text)
{
    clearButton_->setVisible(!text.isEmpty() && !search_->isHidden());
    if (!clearButton_->isHidden()) {
        placeClearButton();
    }
    relayout();
    // Sent after the layout, so a receiver that answers with setSearchResult works on a field that
    // already has its new width.
    emit sigSearchChanged(text);
}

bool DVGridTitleBar::pointerInside() const
{
    // Asks for the real cursor position, because a Leave event from a child also comes when the
    // pointer merely moves on to another part of the bar.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void DVGridTitleBar::showHoverButtons()
{
    // The flag is set before relayout, since layoutTitle reads it to decide on the step buttons.
    if (!hoverShown_) {
        hoverShown_ = true;
        relayout();
    }
    for (QPushButton *button : {lockButton_, menuButton_, foldButton_}) {
        if (button->isHidden()) {
            button->show();
        }
    }
    // A running timer is left alone; restarting it on each mouse move would keep putting the check
    // off.
    if (!hoverTimer_->isActive()) {
        hoverTimer_->start(kHoverCheckMs);
    }
}

void DVGridTitleBar::hideHoverButtons()
{
    for (QPushButton *button : {lockButton_, menuButton_, foldButton_, prevButton_, nextButton_}) {
        button->hide();
    }
    // Clearing the flag first keeps relayout from showing the step buttons again, and the title
    // gets their room back.
    if (hoverShown_) {
        hoverShown_ = false;
        relayout();
    }
    if (hoverTimer_->isActive()) {
        hoverTimer_->stop();
    }
}

void DVGridTitleBar::hoverCheck()
{
    // Catches a pointer that left without a Leave event. While a popup such as a menu is open the
    // buttons stay; the timer keeps repeating and hides them after it closes.
    if (!pointerInside() && !QApplication::activePopupWidget()) {
        hideHoverButtons();
    }
}

bool DVGridTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Leave && !pointerInside()) {
        hideHoverButtons();
    }
    if (watched == search_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Set before the two calls below, which choose the hint colour and field width from
            // it. The event still goes on to the field.
            searchFocused_ = event->type() == QEvent::FocusIn;
            updateSearchPlaceholder();
            relayout();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Escape drops the query and leaves the field, while Return leaves it with the query
            // kept. Both are swallowed here, so the line edit does not handle them.
            if (key == Qt::Key_Escape) {
                search_->clear();
                search_->clearFocus();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                search_->clearFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DVGridTitleBar::mousePressEvent(QMouseEvent *event)
{
    showHoverButtons();
    // Starts a drag only when the left button is the sole one held. The start positions are
    // recorded even for a locked box; mouseMoveEvent does the lock check.
    if (event->buttons() == Qt::LeftButton && parentWidget()) {
        pressPos_ = event->globalPos();
        lastPos_ = pressPos_;
        windowStartPos_ = parentWidget()->pos();
        pressed_ = true;
    }
    QWidget::mousePressEvent(event);
}

void DVGridTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    showHoverButtons();
    QWidget *window = parentWidget();
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a window that opened under the press
        // took it): a pointer that only passes over moves nothing.
        pressed_ = false;
    }
    if (pressed_ && !locked() && window) {
        const QPoint global = event->globalPos();
        // Measured from the press, not from the last move, so snapping does not add up and the
        // window comes free once the pointer goes far enough. A window at (100,100) pressed at
        // (500,110) with the pointer now at (530,115) aims for (130,105).
        const QPoint target = windowStartPos_ + (global - pressPos_);
        const QRect snapped = snapMovedRect(window, QRect(target, window->size()));
        window->move(snapped.topLeft());
        // The window did not end up where it was asked to go, so the drag starts anew from its
        // actual position; otherwise the offset would keep aiming from a place it never had.
        if (window->pos() != snapped.topLeft()) {
            windowStartPos_ = window->pos();
            pressPos_ = global;
        }
        lastPos_ = global;
    }
    QWidget::mouseMoveEvent(event);
}

void DVGridTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
}

void DVGridTitleBar::enterEvent(QEvent *event)
{
    showHoverButtons();
    setMouseTracking(true);
    // With tracking on, moves without a held button over the title label and buttons are reported
    // too and can pass up to mouseMoveEvent.
    for (QWidget *w : std::initializer_list<QWidget *>{lockButton_, foldButton_, titleLabel_, menuButton_}) {
        w->setMouseTracking(true);
    }
    QWidget::enterEvent(event);
}

void DVGridTitleBar::leaveEvent(QEvent *event)
{
    // A Leave with the pointer still within the bar's rectangle does not hide the buttons.
    if (!pointerInside()) {
        hideHoverButtons();
    }
    for (QWidget *w : std::initializer_list<QWidget *>{lockButton_, foldButton_, titleLabel_, menuButton_}) {
        w->setMouseTracking(false);
    }
    QWidget::leaveEvent(event);
}

void DVGridTitleBar::paintEvent(QPaintEvent *)
{
    // The box window draws the background behind the bar.
}

void DVGridTitleBar::resizeEvent(QResizeEvent *event)
{
    // The label is not in a layout, so it has to be stretched by hand to keep the title centred.
    titleLabel_->setGeometry(rect());
    relayout();
    QWidget::resizeEvent(event);
}

void DVGridTitleBar::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted so that the parent is not offered the drag; dragMoveEvent then refuses each
    // position.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void DVGridTitleBar::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
}

void DVGridTitleBar::showEvent(QShowEvent *event)
{
    // Each showing starts without the hover buttons, whatever state the bar was hidden in.
    hideHoverButtons();
    QWidget::showEvent(event);
}

void DVGridTitleBar::changeEvent(QEvent *event)
{
    // Qt sends this when a translator is installed or removed; the tips and the placeholder were
    // fixed strings until then.
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QWidget::changeEvent(event);
}
