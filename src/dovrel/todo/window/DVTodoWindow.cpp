// The to-do window's frame: widgets, header buttons, states, moving and
// resizing, painting, the transparency menu and the stored window row.
#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/todo/window/FittingLabel.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "dovrel/notes/FloatingWindowHelpers.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/list/DeskTodoList.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace {

// Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2.
int todoWindowRound(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

// Shared by the lock, pin and fold buttons, which may append a colour for the checked state; the
// close button has a sheet of its own.
const char *const kButtonBase =
    "QPushButton{border:0px;background:transparent;color:rgb(220,220,220);}"
    "QPushButton:hover{background:rgba(255,255,255,40);}";

QString closeGlyph()
{
    return iconButtonText(0);
}

} // namespace

// ---- small painted buttons -------------------------------------------------------

void PlusToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() ? QColor(120, 180, 240, 190) : QColor(120, 180, 240, 120));
    // The square uses the width for both sides. The button is made taller than wide in
    // buildTabRow, so a strip below the square stays empty.
    p.drawRoundedRect(QRect(0, 0, w, w), 3, 3);
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::BevelJoin);
    p.setPen(pen);
    // Centre and arm length in whole pixels: 16 wide gives centre 7 and arms of 4, so the lines
    // run from 3 to 11.
    const int c = (w - 1) / 2;
    const int a = todoWindowRound(w / 4.0);
    p.drawLine(c - a, c, c + a, c);
    p.drawLine(c, c - a, c, c + a);
}

ColorLegendButton::ColorLegendButton(QWidget *parent, double scale) : QToolButton(parent), scale_(scale)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The square and its margins are rounded apart, as paintEvent does it. At scale 1.5 that is 21
    // + 6 = 27, and the square drawn at 3 leaves 3 on the other side.
    const int side = todoWindowRound(14 * scale) + todoWindowRound(4 * scale);
    setFixedSize(side, side);
    QFont f = font();
    // pixelSize() is -1 for a font set in points, so the reduction is made in whichever unit the
    // font uses, each with its own lower limit.
    if (f.pixelSize() > 0) {
        f.setPixelSize(std::max(f.pixelSize() - 3, 8));
    } else {
        f.setPointSizeF(std::max(f.pointSizeF() - 2, 6.0));
    }
    setFont(f);
}

void ColorLegendButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() ? QColor(120, 180, 240, 190) : QColor(120, 180, 240, 110));
    const int side = todoWindowRound(14 * scale_);
    const int at = todoWindowRound(2 * scale_);
    const QRect square(at, at, side, side);
    const int radius = todoWindowRound(3 * scale_);
    p.drawRoundedRect(square, radius, radius);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(square, Qt::AlignCenter, QStringLiteral("?"));
}

QPixmap legendSwatchPixmap(const QColor &color, bool filled)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRect(0, 0, 12, 12), 2, 2);
    } else {
        QPen pen(color, 1.2);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen lies half on each side of the edge. With 11 the right and bottom lines reach to
        // 11.6 and stay within the 12 pixels; with 12 their outer half would be cut off.
        p.drawRoundedRect(QRect(0, 0, 11, 11), 2, 2);
    }
    return pixmap;
}

void applyDialogScale(QDialog *dialog, double scale)
{
    // Written as a negation so that a NaN scale is turned away as well.
    if (!dialog || !(scale > 0)) {
        return;
    }
    dialog->setFont(iconTitleFontPx(scale, 12));
    const int margin = todoWindowRound(9 * scale);
    if (dialog->layout()) {
        dialog->layout()->setContentsMargins(margin, margin, margin, margin);
    }
    // findChildren goes through nested layouts too, so spacing is set at all depths, while the
    // margins above apply to the outermost layout alone.
    for (QLayout *layout : dialog->findChildren<QLayout *>()) {
        layout->setSpacing(todoWindowRound(6 * scale));
    }
}

// ---- construction ----------------------------------------------------------------

DVTodoWindow::DVTodoWindow(QWidget *parent, DVTodoManager *manager_, double scale_) : QWidget(parent)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    manager = manager_;
    scale = scale_;
    // px() multiplies by the scale, so it must be usable before the first size is worked out; 1.0
    // is the last resort.
    if (!(scale > 0)) {
        scale = ScreenList::instance().primaryScale();
        if (!(scale > 0)) {
            scale = 1.0;
        }
    }
    // buildHeader reads this height, so it is set before setupUi.
    headerHeight = px(30);
    setupUi();
    // Remembered because pinning takes the parent away, and setPinned needs it again to put the
    // window back.
    desktopWindow = parent;
    if (manager) {
        connect(manager, &DVTodoManager::sigDataChanged, this, &DVTodoWindow::syncLists);
        connect(manager, &DVTodoManager::sigRemind, this, &DVTodoWindow::showDueNotice);
    }
    connect(dataConfig(), &CDataConfig::envChangeLanguage, this, [this] { retranslate(); });
    // The choice in this window's own transparency menu comes back through this signal too, so
    // `alpha` is changed in one way only.
    connect(dataConfig(), &CDataConfig::envTodoStyleChanged, this, [this] {
        alpha = dataConfig()->GetTodoWindowAlpha();
        update();
    });
    // Needs the buttons and layout from setupUi. It also runs before the lists are filled, so the
    // pages come into a window that already has its lock, pin and fold state.
    restoreWindowState();
    syncLists();
    if (manager) {
        selectList(manager->CurrentListId());
    }
    // A pinned window is a top-level one and takes no part in snapping to the others in the
    // desktop window.
    if (!pinned) {
        registerSnapWindow(this);
    }
    // Last, when the widgets are there. Children added later are picked up through ChildAdded in
    // eventFilter.
    installFilterTree(this);
}

DVTodoWindow::~DVTodoWindow()
{
    unregisterSnapWindow(this);
    // The child widgets still exist in this body, and saveWindowState reads the pin and lock
    // buttons, so it cannot be left to a later stage of destruction.
    saveWindowState();
}

QRect DVTodoWindow::fullSizeRect() const
{
    const platform::WantedPlace wanted = platform::wantedPlace(this);
    // A null rectangle tells that the window is not folded or has no wanted place yet.
    return collapsed && !wanted.rect.isNull() ? platform::wantedInParent(this, wanted) : QRect();
}

// From a size at scale 1 to pixels: px(5) at scale 1.5 is 7.5, rounded to 8.
int DVTodoWindow::px(double n) const
{
    return todoWindowRound(n * scale);
}

void DVTodoWindow::restoreWindowState()
{
    if (!manager) {
        return;
    }
    const JSTodoWindowState state = manager->WindowState();
    const QRect &g = state.geometry;
    // In a null QRect the right edge is one less than the left, so it fails here and the geometry
    // from applyDefaultGeometry stands.
    if (g.right() >= g.left() && g.bottom() >= g.top() && qint64(g.width()) < 0x7fffffff &&
        qint64(g.height()) < 0x7fffffff) {
        setGeometry(ScreenList::instance().ensureRectVisible(g, 0));
        setHubChildOwnPlace(this, g.width() > 0 && g.height() > 0);
        if (g.width() > 0 && g.height() > 0) {
            // Its own place, though the opening rule may give the same one:
            // the start's first places do not take it again.
            forgetProvisionalPlacement(this);
        }
    }
    // Its stored place (on a screen that is gone, too) is what it wants.
    takePartInFitting(g.width() > 0 && g.height() > 0 ? g : geometry());
    // The buttons get their state before setCollapsed runs below, because that saves the window
    // state and reads it from them; otherwise the stored lock and pin would be overwritten.
    // setChecked does not emit clicked(), so the glyphs and setPinned are handled by hand.
    lockButton->setChecked(state.is_locked);
    lockButton->setText(iconButtonText(state.is_locked ? 3 : 4));
    pinButton->setChecked(state.is_top);
    pinButton->setText(iconButtonText(state.is_top ? 6 : 5));
    if (state.is_top) {
        setPinned(true);
    }
    // After pinning, since folding saves the rectangle and saveWindowState has to know by then
    // whether it is in screen coordinates.
    if (state.is_collapsed) {
        setCollapsed(true);
    }
}

void DVTodoWindow::takePartInFitting(const QRect &opening)
{
    platform::FitTraits traits;
    traits.anchored = true;
    // Must give the height setCollapsed uses: at scale 1, 2 * 6 + 30 = 42. The cast relies on
    // these traits being set on a DVTodoWindow only.
    traits.stripHeight = [](const QWidget *w) {
        const auto *todo = static_cast<const DVTodoWindow *>(w);
        return 2 * todo->px(6) + todo->headerHeight;
    };
    traits.handles = [](const QWidget *w) {
        const auto *todo = static_cast<const DVTodoWindow *>(w);
        QVector<platform::StripHandle> handles;
        // Its buttons at the right end of the header, and its title to drag it by.
        if (todo->lockButton) {
            // The width runs from the left edge of the lock button, the first of the row, to the
            // right edge of the window: 420 wide with the button at 310 gives 110.
            handles.append({0, std::max(0, todo->width() - todo->lockButton->mapTo(todo, QPoint(0, 0)).x()), true});
        }
        for (const QRect &grip : todo->dragGripParts()) {
            handles.append({grip.x(), grip.width(), false});
        }
        return handles;
    };
    platform::setFitTraits(this, traits);
    // Where it opens (its stored place, else the first one found for it) is
    // what it wants, unless a place was kept for it.
    wantRect(this, opening, scale, false);
    // restoreWindowState has marked a window with a usable stored rectangle as having its own
    // place, so that one is kept by the window's row and the others by the place book.
    rememberPlaceAs(this, QStringLiteral("DVTodoWindow#0"),
                    hubChildHasOwnPlace(this) ? PlaceKeeping::OwnStore : PlaceKeeping::Book);
}

void DVTodoWindow::setupUi()
{
    setObjectName(QStringLiteral("dv_todo_window"));
    setWindowFlags(Qt::FramelessWindowHint);
    // Off while the window is a child of the desktop window; setPinned switches it on when the
    // window becomes a top-level one.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(false);
    // Without tracking, moves would arrive only with a button down and the edge cursors would not
    // show.
    setMouseTracking(true);
    setFont(iconTitleFontPx(scale, 12));
    alpha = dataConfig()->GetTodoWindowAlpha();

    auto *root = new QVBoxLayout(this);
    // The same width as the resize edge in hitTestEdge, so the layout leaves that edge free of
    // widgets.
    root->setContentsMargins(px(5), px(5), px(5), px(5));
    root->setSpacing(0);
    // The window's own minimum size rules, not the one of its rows.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    buildHeader();
    root->addWidget(header, 0);
    buildNoticeBar();
    root->addWidget(noticeBar, 0);
    buildTabRow();
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(px(3));
    tabRow->addWidget(tabBar);
    tabRow->addWidget(newListButton, 0, Qt::AlignVCenter);
    tabRow->addStretch(1);
    root->addLayout(tabRow, 0);
    buildFilterBar();
    root->addWidget(filterBar, 0);
    pageStack = new QStackedWidget(this);
    // The only stretch in the column: spare height goes to the pages, the bars keep theirs.
    root->addWidget(pageStack, 1);
    buildAddBar();
    root->addWidget(addBar, 0);

    flashTimer = new QTimer(this);
    flashTimer->setInterval(180);
    connect(flashTimer, &QTimer::timeout, this, &DVTodoWindow::onFlashTick);
    // A first place only; restoreWindowState replaces it when a rectangle is stored.
    applyDefaultGeometry();
}

void DVTodoWindow::buildHeader()
{
    header = new QWidget(this);
    header->setAutoFillBackground(false);
    header->setFont(iconTitleFontPx(scale, 13));
    header->setCursor(Qt::ArrowCursor);
    header->setMouseTracking(true);
    header->setFixedHeight(headerHeight);
    header->installEventFilter(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(px(6), 0, px(4), 0);
    row->setSpacing(px(4));

    titleLabel = new QLabel(header);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setStyleSheet(QStringLiteral("background:transparent;color:rgb(235,235,235);"));
    // Lets the press through to the header, so the window can be dragged by its title. The counts
    // and the progress bar are set up the same way.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(titleLabel);
    legendButton = new ColorLegendButton(header, scale);
    connect(legendButton, &QToolButton::clicked, this, &DVTodoWindow::showDueLegend);
    row->addWidget(legendButton);
    row->addStretch(1);
    // The counts never show cut: a narrow header shows fewer of them.
    statsLabel = new FittingLabel(header);
    statsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statsLabel->setStyleSheet(
        QStringLiteral("background:transparent;color:rgb(200,200,200);font-size:%1px;").arg(px(11)));
    statsLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(statsLabel);
    progressBar = new QProgressBar(header);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFixedSize(px(74), px(13));
    progressBar->setTextVisible(true);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{background:rgba(255,255,255,30);border:0px;border-radius:6px;"
                       "color:rgb(215,215,215);font-size:%1px;text-align:center;}"
                       "QProgressBar::chunk{background:rgba(90,200,140,190);border-radius:6px;}")
            .arg(px(9)));
    progressBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(progressBar);

    // Each call also appends to the row, so the order of the calls below is the order on screen.
    const auto makeButton = [&](int glyph, const QString &style, bool checkable) {
        auto *button = new QPushButton(header);
        button->setFlat(true);
        button->setFixedSize(px(22), px(20));
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(iconFont(scale, 13));
        button->setCheckable(checkable);
        button->setText(glyph ? iconButtonText(glyph) : closeGlyph());
        button->setStyleSheet(style);
        platform::markTitleBandButton(button);
        row->addWidget(button);
        return button;
    };
    const QString base = QString::fromLatin1(kButtonBase);
    lockButton = makeButton(4, base + QStringLiteral("QPushButton:checked{color:rgb(235,180,90);}"), true);
    pinButton = makeButton(5, base + QStringLiteral("QPushButton:checked{color:rgb(120,190,255);}"), true);
    collapseButton = makeButton(21, base, false);
    closeButton = makeButton(0,
                             QStringLiteral("QPushButton{border:0px;background:transparent;color:rgb(220,220,220);}"
                                            "QPushButton:hover{background:rgba(220,60,60,120);}"),
                             false);
    // clicked() comes from the user only, unlike toggled(), so restoring the checked state does
    // not run these handlers.
    connect(lockButton, &QPushButton::clicked, this, [this](bool checked) { setLocked(checked); });
    connect(pinButton, &QPushButton::clicked, this, [this](bool checked) {
        pinButton->setText(iconButtonText(checked ? 6 : 5));
        setPinned(checked);
        if (checked) {
            raise();
            activateWindow();
        }
        // setPinned does not save by itself, while setLocked and setCollapsed do.
        saveWindowState();
    });
    connect(collapseButton, &QPushButton::clicked, this, [this] { setCollapsed(!collapsed); });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        // Saved before the signal, because the slots connected in ShowTodoWindow hide the window
        // and note it as closed.
        saveWindowState();
        emit sigClosed();
    });
    titleLabel->setText(tr("待办清单"));
}

void DVTodoWindow::buildNoticeBar()
{
    noticeBar = new QWidget(this);
    noticeBar->hide();
    noticeBar->setStyleSheet(QStringLiteral("background:rgba(200,120,40,70);"));
    auto *row = new QHBoxLayout(noticeBar);
    row->setContentsMargins(px(6), px(2), px(4), px(2));
    row->setSpacing(px(4));
    noticeLabel = new QLabel(noticeBar);
    noticeLabel->setStyleSheet(QStringLiteral("background:transparent;color:rgb(255,190,120);"));
    noticeLabel->setCursor(Qt::PointingHandCursor);
    row->addWidget(noticeLabel, 1);
    noticeCloseButton = new QPushButton(QStringLiteral("×"), noticeBar);
    noticeCloseButton->setFlat(true);
    noticeCloseButton->setFixedSize(px(18), px(18));
    noticeCloseButton->setCursor(Qt::PointingHandCursor);
    noticeCloseButton->setStyleSheet(
        QStringLiteral("QPushButton{border:0px;background:transparent;color:rgb(220,200,180);}"
                       "QPushButton:hover{background:rgba(255,255,255,40);}"));
    row->addWidget(noticeCloseButton);
    connect(noticeCloseButton, &QPushButton::clicked, this, [this] {
        noticeBar->hide();
        // Clearing the count keeps the bar away for good: setCollapsed shows it again on unfolding
        // while the count is above 0.
        dueCount = 0;
    });
}

void DVTodoWindow::buildTabRow()
{
    tabBar = new QTabBar(this);
    tabBar->setMovable(true);
    tabBar->setExpanding(false);
    tabBar->setDrawBase(false);
    tabBar->setElideMode(Qt::ElideRight);
    tabBar->setUsesScrollButtons(true);
    tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    tabBar->setFixedHeight(px(26));
    tabBar->setFont(iconTitleFontPx(scale, 12));
    tabBar->setStyleSheet(QStringLiteral(
        "QTabBar{background:rgba(0,0,0,0);}QTabBar::tab{background:rgba(255,255,255,25);color:rgb(220,220,220);"
        "border:0px;border-top-left-radius:3px;border-top-right-radius:3px;padding:3px 10px;margin-right:2px;}"
        "QTabBar::tab:selected{background:rgba(120,180,240,90);color:rgb(255,255,255);}"
        "QTabBar::tab:hover{background:rgba(255,255,255,45);}"));
    connect(tabBar, &QTabBar::currentChanged, this, &DVTodoWindow::onTabChanged);
    connect(tabBar, &QTabBar::tabMoved, this, &DVTodoWindow::onTabMoved);
    connect(tabBar, &QTabBar::customContextMenuRequested, this, &DVTodoWindow::showListMenu);
    newListButton = new PlusToolButton(this);
    newListButton->setAutoRaise(false);
    newListButton->setCursor(Qt::PointingHandCursor);
    newListButton->setFocusPolicy(Qt::NoFocus);
    newListButton->setFixedSize(px(16), px(16) + px(4));
    connect(newListButton, &QToolButton::clicked, this, &DVTodoWindow::newList);
}

void DVTodoWindow::applyDefaultGeometry()
{
    const int W = px(420);
    const int H = px(520);
    QRect work;
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        if (screen.primary) {
            work = screen.relWorkRect;
            break;
        }
    }
    // Without a primary screen the limits are all 0, and the clamping below then gives the top
    // left corner (0, 0).
    const int L = work.isNull() ? 0 : work.left();
    const int T = work.isNull() ? 0 : work.top();
    const int R = work.isNull() ? 0 : work.right();
    const int B = work.isNull() ? 0 : work.bottom();
    // Somewhat right of the middle, but inside the work area. For edges 0 to 1919 at scale 1 the
    // wish is 959 + 120 = 1079, below the limit 1919 - 420 = 1499, so 1079 is taken. If the window
    // is wider than the area, the left edge wins and the header's start stays visible.
    const int x = std::max(L, std::min(std::max(L, R - W), (L + R) / 2 + px(120)));
    const int y = std::max(T, std::min(std::max(T, B - H), (T + B) / 2 - H / 2));
    // Beside the boxes and the toolbox where there is room, not over them.
    setGeometry(work.isNull() ? QRect(x, y, W, H) : placeClearOfDesktop(QRect(x, y, W, H), work, this));
}

void DVTodoWindow::installFilterTree(QWidget *widget)
{
    // Mouse moves over a child do not reach the window itself, so its edge cursors need a filter
    // on each child. Installing the filter again on the same widget does not double it.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->installEventFilter(this);
    }
}

void DVTodoWindow::retranslate()
{
    titleLabel->setText(tr("待办清单"));
    pinButton->setToolTip(tr("在本程序窗口内置顶"));
    lockButton->setToolTip(tr("锁定后只能阅读"));
    closeButton->setToolTip(tr("关闭待办清单\n内容会保留"));
    collapseButton->setToolTip(collapsed ? tr("展开") : tr("收起"));
    newListButton->setToolTip(tr("新建清单"));
    legendButton->setToolTip(tr("截止日期颜色说明"));
    tabBar->setToolTip(tr("清单标签：点击切换清单，右键新建/重命名/删除，可拖动调整顺序"));
    allButton->setText(tr("全部"));
    openButton->setText(tr("未完成"));
    doneButton->setText(tr("已完成"));
    searchEdit->setPlaceholderText(tr("搜索当前清单"));
    addEdit->setPlaceholderText(tr("添加任务，回车确认"));
    addButton->setText(tr("添加"));
    updateTagButton();
    // This text is put together at run time, so the count and first title are kept to build it
    // again in the new language.
    if (dueCount > 0) {
        noticeLabel->setText(tr("有 %1 个任务已到期：%2").arg(dueCount).arg(dueTitle));
    }
    syncLists();
}

void DVTodoWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event can arrive before the widgets are built, and retranslate uses them without checks.
    if (event->type() == QEvent::LanguageChange && titleLabel) {
        retranslate();
    }
}

// ---- states --------------------------------------------------------------------

void DVTodoWindow::startFlash(int ticks)
{
    // One tick lasts 180 ms. The frame is lit at once, so 5 ticks give three lit phases in 900 ms.
    // Calling this during a flash starts the count over.
    flashCountdown = ticks;
    flashOn = true;
    flashTimer->start();
    update();
}

void DVTodoWindow::onFlashTick()
{
    flashOn = !flashOn;
    // After an even number of ticks the toggle above has just switched the frame on, so it has to
    // be put out here.
    if (--flashCountdown <= 0) {
        flashTimer->stop();
        flashOn = false;
    }
    update();
}

void DVTodoWindow::setCollapsed(bool collapse)
{
    if (collapse == collapsed) {
        return;
    }
    collapsed = collapse;
    for (QWidget *w : {static_cast<QWidget *>(tabBar), static_cast<QWidget *>(newListButton), filterBar,
                       static_cast<QWidget *>(pageStack), addBar}) {
        w->setVisible(!collapse);
    }
    // The notice bar is not in the loop because unfolding may only bring it back while a due
    // notice is pending.
    noticeBar->setVisible(!collapse && dueCount > 0);
    collapseButton->setText(iconButtonText(collapse ? 22 : 21));
    collapseButton->setToolTip(collapse ? tr("展开") : tr("收起"));
    if (collapse) {
        // Header plus margins; the same sum as stripHeight in takePartInFitting, and the two must
        // stay equal.
        const int h = 2 * px(6) + headerHeight;
        setFixedHeight(h);
        setGeometry(x(), y(), width(), h);
    } else {
        // setFixedHeight set both minimum and maximum; unless both are lifted the window cannot
        // grow again.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Folded it shows its header; unfolded it hangs down from the header to
    // the height it wants, as far as the screen has room below it.
    platform::setWindowFolded(this, collapse);
    // The saved rectangle is the wanted one with its unfolded height, so folding does not lose the
    // size.
    saveWindowState();
}

void DVTodoWindow::setPinned(bool pin)
{
    if (pin == pinned) {
        return;
    }
    pinned = pin;
    // Read before setParent, which hides the widget even if it was on screen; it is shown again
    // below.
    const bool wasVisible = isVisible();
    const QPoint origin = ScreenList::instance().virtualOrigin();
    const QPoint shift = pin ? origin : -origin;
    // As a child the window is placed relative to the desktop window, as a top-level one relative
    // to the screen. With a virtual origin of x = -1920, 2000 becomes 80 on pinning and 2000 again
    // on release. Worked out before setParent, which may change the geometry.
    const QRect target = geometry().translated(shift);
    if (pin) {
        // Set before the change of parent, since translucency has to be known when the native
        // window is made.
        setAttribute(Qt::WA_TranslucentBackground, true);
        setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        unregisterSnapWindow(this);
    } else {
        setAttribute(Qt::WA_TranslucentBackground, false);
        setParent(desktopWindow, Qt::FramelessWindowHint);
        registerSnapWindow(this);
    }
    setWindowFlag(Qt::WindowStaysOnTopHint, pin);
    setGeometry(target);
    if (wasVisible) {
        show();
    }
    raise();
}

void DVTodoWindow::setLocked(bool lock)
{
    // Follows the button but does not check it. saveWindowState below reads the button, so it has
    // to hold the new state already, as it does after a click.
    lockButton->setText(iconButtonText(lock ? 3 : 4));
    for (auto &entry : pages) {
        entry.second->setLocked(lock);
        entry.second->viewport()->update();
    }
    saveWindowState();
}

void DVTodoWindow::showDueNotice(const QStringList &ids)
{
    if (ids.isEmpty() || !manager) {
        return;
    }
    int found = 0;
    QString first;
    for (const QString &id : ids) {
        JSTodoNode task;
        // Ids whose task is gone are passed over; the first one found gives the title for the
        // text.
        if (manager->FindTodo(id.toStdString(), &task)) {
            if (found++ == 0) {
                first = task.title;
            }
        }
    }
    if (found > 0) {
        noticeLabel->setText(tr("有 %1 个任务已到期：%2").arg(found).arg(first));
        dueCount = found;
        dueTitle = first;
        // The reminders are shown now, so they are taken from the manager's pending ones. If no
        // task was found they stay, as do the text and count of an earlier notice.
        manager->TakePendingReminderIds();
    }
    // Folded, there is no room for the bar, so the header flashes for 16 ticks, about 2.9 seconds.
    // dueCount is kept and the bar appears on unfolding.
    if (collapsed) {
        syncLists();
        startFlash(16);
        return;
    }
    if (found > 0) {
        noticeBar->show();
    }
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
    syncLists();
}

void DVTodoWindow::saveWindowState()
{
    if (!manager) {
        return;
    }
    // Starts from the manager's copy, so fields the window does not set, such as is_open, go back
    // unchanged.
    JSTodoWindowState state = manager->WindowState();
    // What it wants (its place and unfolded size), not what a screen shows.
    QRect rect = wantedRect(this);
    // A pinned window has screen coordinates, while the manager keeps those of the desktop window.
    // With the origin at x = -1920, 80 goes in as 2000, and WindowStateForStore turns it back into
    // 80 for the stored row.
    if (pinned) {
        rect.translate(-ScreenList::instance().virtualOrigin());
    }
    state.geometry = rect;
    state.is_top = pinButton->isChecked();
    state.is_locked = lockButton->isChecked();
    state.is_collapsed = collapsed;
    state.current_list = QString::fromStdString(currentListId());
    state.update_time = wallClockSeconds();
    manager->SetWindowState(state);
}

// ---- moving and resizing ---------------------------------------------------------

int DVTodoWindow::hitTestEdge(const QPoint &p) const
{
    // 8 means no edge, so a locked window offers no resizing.
    if (lockButton->isChecked()) {
        return 8;
    }
    // Edge codes: 0 top, 1 bottom, 2 left, 3 right, 4 top left, 5 top right, 6 bottom left, 7
    // bottom right. mouseMoveEvent and the edge cursor rely on them.
    const int m = px(5);
    const bool left = p.x() <= m;
    // Both sides get the same width: with 400 pixels and m = 5 the left edge is 0 to 5 and the
    // right one 394 to 399.
    const bool right = p.x() >= width() - 1 - m;
    const bool top = p.y() <= m;
    const bool bottom = p.y() >= height() - 1 - m;
    // Corners come before sides, because a point in a corner passes the side tests as well.
    if (top && left) {
        return 4;
    }
    if (top && right) {
        return 5;
    }
    if (bottom && left) {
        return 6;
    }
    if (bottom && right) {
        return 7;
    }
    if (left) {
        return 2;
    }
    if (right) {
        return 3;
    }
    if (top) {
        return 0;
    }
    return bottom ? 1 : 8;
}

void DVTodoWindow::startMove(const QPoint &global, int edge)
{
    dragging = true;
    moved = false;
    // From edge 8 a drag moves the window, from any other it resizes.
    resizing = edge != 8;
    if (resizing) {
        resizeEdge = edge;
    }
    // Global, because the window moves under the pointer and local positions would shift with it.
    pressPoint = global;
    startGeometry = geometry();
}

QVector<QRect> DVTodoWindow::dragGripParts() const
{
    if (!titleLabel) {
        return {};
    }
    const QRect title(titleLabel->mapTo(this, QPoint(0, 0)), titleLabel->size());
    // A long title counts only up to three header heights, 90 at scale 1; the empty result above
    // covers the time before the header is built.
    return {QRect(title.left(), 0, qMin(title.width(), 3 * headerHeight), headerHeight)};
}

void DVTodoWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    startMove(event->globalPos(), hitTestEdge(event->pos()));
    event->accept();
}

// Returns a null rectangle until the pointer has gone the drag distance once, so a click with a
// slight shake moves nothing. Afterwards `moved` stays set and small moves count too.
QRect DVTodoWindow::draggedRect(const QPoint &g)
{
    if (!moved) {
        if ((g - pressPoint).manhattanLength() < QApplication::startDragDistance()) {
            return QRect();
        }
        moved = true;
    }
    // Worked out from the geometry at the press, not from the current one, so a snap on the way
    // does not add up and the window can come loose again.
    QRect rect = startGeometry.translated(g - pressPoint);
    if (!pinned) {
        rect = snapMovedRect(this, rect);
    }
    return rect;
}

void DVTodoWindow::moveByDrag(const QPoint &g)
{
    if (!dragging || resizing) {
        return;
    }
    const QRect rect = draggedRect(g);
    if (!rect.isNull()) {
        move(rect.topLeft());
    }
}

void DVTodoWindow::onListDragBegin(const QPoint &g)
{
    // The state startMove sets for edge 8. A drag begun this way goes on through moveByDrag and
    // must end in onListDragEnd, since `dragging` also holds back the edge cursors.
    dragging = true;
    moved = false;
    resizing = false;
    pressPoint = g;
    startGeometry = geometry();
}

void DVTodoWindow::onListDragEnd()
{
    dragging = false;
    // A press without movement leaves the stored state alone.
    if (moved) {
        moved = false;
        saveWindowState();
    }
}

void DVTodoWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging) {
        setEdgeCursor(this, hitTestEdge(event->pos()));
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!resizing) {
        moveByDrag(event->globalPos());
        event->accept();
        return;
    }
    const QPoint d = event->globalPos() - pressPoint;
    const int MW = px(240);
    const int MH = px(200);
    QRect r = startGeometry;
    const int e = resizeEdge;
    // A corner sets two of these flags, so the four blocks below cover all eight edges.
    const bool l = e == 2 || e == 4 || e == 6;
    const bool rt = e == 3 || e == 5 || e == 7;
    const bool t = e == 0 || e == 4 || e == 5;
    const bool b = e == 1 || e == 6 || e == 7;
    if (l) {
        // The opposite side stays put and the minimum width holds. The right edge belongs to the
        // QRect, hence the + 1: with right = 499 and MW = 240 the left edge stops at 260, which is
        // 240 wide.
        r.setLeft(std::min(r.left() + d.x(), r.right() - MW + 1));
    }
    if (rt) {
        r.setRight(std::max(r.right() + d.x(), r.left() + MW - 1));
    }
    if (t) {
        r.setTop(std::min(r.top() + d.y(), r.bottom() - MH + 1));
    }
    if (b) {
        r.setBottom(std::max(r.bottom() + d.y(), r.top() + MH - 1));
    }
    if (!pinned) {
        // One bit per moving side: 1 left, 2 right, 4 top, 8 bottom. The bottom right corner gives
        // 2 + 8 = 10.
        r = snapResizedRect(this, r, (l ? 1 : 0) | (rt ? 2 : 0) | (t ? 4 : 0) | (b ? 8 : 0));
    }
    setGeometry(r);
    event->accept();
}

void DVTodoWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    if (resizing) {
        resizing = false;
        setEdgeCursor(this, hitTestEdge(event->pos()));
        // A resize is saved on release without a threshold; a move only if it passed the drag
        // distance.
        saveWindowState();
    } else if (moved) {
        moved = false;
        saveWindowState();
    }
    event->accept();
}

void DVTodoWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

// Returns true when the event is used up. The header handles its own presses because it covers the
// part of the window that would otherwise receive them.
bool DVTodoWindow::headerEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton || lockButton->isChecked()) {
            return false;
        }
        // Edge 8, so a drag by the header moves the window and cannot turn into a resize.
        startMove(me->globalPos(), 8);
        header->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging) {
            return false;
        }
        dragging = false;
        header->setCursor(headerHover ? Qt::OpenHandCursor : Qt::ArrowCursor);
        if (moved) {
            moved = false;
            saveWindowState();
        }
        return true;
    case QEvent::MouseMove: {
        // Moves also arrive with no button down, as the header tracks the mouse; those just switch
        // on the hover tint drawn in paintEvent.
        if (!dragging || resizing) {
            if (!headerHover) {
                headerHover = true;
                update();
            }
            header->setCursor(Qt::OpenHandCursor);
            return false;
        }
        const QRect rect = draggedRect(static_cast<QMouseEvent *>(event)->globalPos());
        if (!rect.isNull()) {
            move(rect.topLeft());
        }
        return true;
    }
    case QEvent::Leave:
        headerHover = false;
        header->setCursor(Qt::ArrowCursor);
        update();
        return false;
    default:
        return false;
    }
}

bool DVTodoWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets created later get the filter here, and their own children in turn by the same event.
    // The child may still be under construction at this point, so it is treated as a plain
    // QWidget.
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            installFilterTree(static_cast<QWidget *>(child));
        }
        return false;
    }
    // During a drag the cursor must keep its shape, whatever widget the pointer crosses.
    if (!dragging && !resizing) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
            // The position in the event belongs to the watched child, so it goes through global
            // coordinates to those of the window.
            setEdgeCursor(this, hitTestEdge(mapFromGlobal(global)));
        } else if (event->type() == QEvent::Leave) {
            setCursor(Qt::ArrowCursor);
        }
    }
    if (watched == header) {
        return headerEvent(event);
    }
    return false;
}

// ---- painting and menus ------------------------------------------------------------

void DVTodoWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // On top without a compositor: the wallpaper under the tint, never what
    // the screen held there.
    paintWallpaperBackdrop(p, this);
    // Never more than half the shorter side, where the corners would meet.
    const double r = std::max(0.0, std::min(10 * scale, std::min(width(), height()) / 2.0));
    if (r > 0.5) {
        p.setRenderHint(QPainter::Antialiasing);
    }
    QPainterPath outline;
    if (r > 0.5) {
        outline.addRoundedRect(QRectF(0, 0, width(), height()), r, r);
    } else {
        outline.addRect(QRectF(0, 0, width(), height()));
    }
    p.setClipPath(outline);
    // A stored alpha outside 0..255 (an edited settings file) paints clamped.
    p.fillRect(rect(), QColor(32, 32, 32, std::clamp(alpha, 0, 255)));
    if (headerHover) {
        p.fillRect(header->geometry(), QColor(255, 255, 255, 22));
    }
    if (flashOn) {
        // The frame is drawn without the clip, which would shave its corners; the clip is set
        // again for the header tint.
        p.setClipping(false);
        QPen pen(QColor(120, 190, 255), 2);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and lies on the line, so a line at 1 covers 0 to 2 and the frame stays
        // inside the window.
        const QRectF frame(1, 1, width() - 3, height() - 3);
        if (r > 0.5) {
            p.drawRoundedRect(frame, std::max(r - 1, 0.0), std::max(r - 1, 0.0));
        } else {
            p.drawRect(frame);
        }
        p.setClipPath(outline);
        p.fillRect(header->geometry(), QColor(120, 190, 255, 100));
    }
}

void DVTodoWindow::showDueLegend()
{
    // A child of the window: it goes with the window when that is rebuilt meanwhile.
    platform::LoopWindow<QMenu> menu(this);
    menu->addAction(QIcon(legendSwatchPixmap(QColor(200, 60, 60), true)), tr("已逾期 —— 截止时间过了还没完成"));
    menu->addAction(QIcon(legendSwatchPixmap(QColor(210, 130, 40), true)), tr("今天到期 —— 还没到点"));
    menu->addAction(QIcon(legendSwatchPixmap(QColor(150, 150, 150), false)), tr("其它 —— 还没到期，或任务已经完成"));
    platform::runMenu(menu.get(), legendButton->mapToGlobal(QPoint(0, legendButton->height())), this);
}

void DVTodoWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted first, so the request does not go on to the desktop window.
    event->accept();
    // A child of the window: it goes with the window when that is rebuilt
    // meanwhile; the choice is a setting, not the window's.
    platform::LoopWindow<QMenu> owned(this);
    QMenu &menu = *owned.get();
    QMenu *sub = menu.addMenu(tr("透明度"));
    const int percents[] = {100, 90, 80, 70, 60, 50};
    // The percentages of 255, rounded: 90 % is 229.5 and becomes 230, 50 % is 127.5 and becomes
    // 128.
    const int values[] = {255, 230, 204, 179, 153, 128};
    for (int i = 0; i < 6; ++i) {
        QAction *action = sub->addAction(QStringLiteral("%1%").arg(percents[i]));
        action->setCheckable(true);
        // A stored value a little off still ticks its entry. The values lie 25 or more apart, so
        // two entries cannot match at once.
        action->setChecked(std::abs(alpha - values[i]) < 7);
        action->setData(values[i]);
    }
    QAction *chosen = platform::runMenu(owned.get(), event->globalPos(), this);
    // No choice, or an entry without a value, changes nothing. From here on only the action and
    // the settings are used, since the window may be gone after the menu's event loop.
    if (!chosen || !chosen->data().isValid()) {
        return;
    }
    const int value = std::clamp(chosen->data().toInt(), 0, 255);
    if (value != dataConfig()->GetTodoWindowAlpha()) {
        dataConfig()->setValue(QStringLiteral("settings/todo_window_alpha"), value);
        dataConfig()->sync();
        // Sent after the value is set, because the receivers, this window among them, read it from
        // the settings.
        emit dataConfig()->envTodoStyleChanged();
    }
}
