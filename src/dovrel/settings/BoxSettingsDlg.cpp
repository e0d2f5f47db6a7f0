/*
 * Builds the frameless settings window, a navigation list beside a stack of pages, and replaces it
 * whole when its scale must change. showSettingsCenter drops the previous window and records the
 * new one in g_current. The constructor fixes the scale, builds frame and pages, then adjusts
 * fonts, sizes and place. Row n of the list shows page n of the stack, so both are filled in step.
 * A move to a monitor of another scale leads from moveEvent through a timer to CheckRescale, which
 * queues reopenSettingsCenter and hands the scale over in g_pendingScale.
 */
#include "dovrel/settings/BoxSettingsDlg.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/SettingsCenter.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "dovrel/core/ui/WheelGuard.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/SettingsStyle.h"
#include "dovrel/settings/appearance/ThemeCatalogue.h"
#include "dovrel/settings/hosted/FileTypesPage.h"
#include "platform/gui/DialogKeys.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// The window opened last, or null. The pointer does not keep it alive; the destructor clears it.
BoxSettingsDlg *g_current = nullptr;
// The scale the next window is built at (0 when none): set just before a
// window is built again on a monitor of another scale.
double g_pendingScale = 0.0;

const char *const kProgramIcon = ":/dovrel/resource/ico/main.png";

// Picks the scale in order of precedence: the one left for a rebuild, a diagnostic override, the
// diagnostic scale at the cursor and finally the primary screen's. The pending scale is used up by
// the call, so it cannot leak into a later, ordinary opening.
double takeWindowScale()
{
    const double pending = g_pendingScale;
    g_pendingScale = 0.0;
    if (pending > 0) {
        return pending;
    }
    const double forced = diagScaleOverride();
    if (forced > 0) {
        return forced;
    }
    const double atCursor = diagPointScale();
    if (atCursor > 0) {
        return atCursor;
    }
    return ScreenList::instance().primaryScale();
}

// The window font: the label font at 13 px followed by the CJK families the
// system has, so Chinese text never falls back to a stray font.
QFont settingsFont(double scale)
{
    QFont font = iconTitleFontPx(scale, 13);
    QStringList families{font.family()};
    const QStringList installed = QFontDatabase().families();
    for (const char *name : {"Microsoft YaHei UI", "Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "PingFang SC",
                             "WenQuanYi Micro Hei"}) {
        const QString family = QLatin1String(name);
        // Only installed families are listed, after the label font, which therefore stays the
        // first choice.
        if (installed.contains(family, Qt::CaseInsensitive)) {
            families << family;
        }
    }
    font.setFamilies(families);
    return font;
}

// The work area of the screen under the cursor, or else of the primary one. When Qt names no
// screen the program's own list is asked, and with nothing there the result is an invalid
// rectangle that callers have to test for.
QRect centringArea()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        return screen->availableGeometry();
    }
    for (const ScreenInfo &info : ScreenList::instance().screens()) {
        if (info.primary) {
            return info.workRect;
        }
    }
    return QRect();
}

// Builds the window again at `scale` on the row it showed, under the cursor.
void reopenSettingsCenter(int row, const QPoint &cursor, double scale)
{
    BoxSettingsDlg *window = showSettingsCenter(nullptr);
    if (window->scale > 0 && !qFuzzyCompare(window->scale, scale)) {
        window->scale = scale;
    }
    // The row is restored only if the new window has it; otherwise the first row, chosen by the
    // constructor, stays.
    if (window->navList && row >= 0 && row < window->navList->count()) {
        window->navList->setCurrentRow(row);
    }
    // Centres the window sideways on the cursor with its top a little above it: at scale 1.5 the
    // top lies 30 px higher, and a window 1200 wide under a cursor at x 1000 starts at 400.
    int x = cursor.x() - window->width() / 2;
    int y = cursor.y() - qRound(20 * scale);
    if (QScreen *screen = QGuiApplication::screenAt(cursor)) {
        const QRect area = screen->availableGeometry();
        // The left and top bounds are applied last, so a window larger than the area keeps its
        // title bar reachable.
        x = std::max(area.left(), std::min(x, area.right() - window->width()));
        y = std::max(area.top(), std::min(y, area.bottom() - window->height()));
    }
    window->move(x, y);
    // Built again on another screen, it wants that place at its size.
    platform::WantedPlace wanted = platform::wantedPlace(window);
    // Only the position changes. The wanted size stays the full one, even if the window is shown
    // smaller on this screen.
    wanted.rect.moveTopLeft(QPoint(x, y));
    platform::setWantedPlace(window, wanted);
    window->exec();
}

// Lets code that knows just ISettingsCenter create, steer and show the window as a plain QWidget.
// A widget of another class is ignored by selectPage and show.
class SettingsCenterService : public ISettingsCenter {
public:
    QWidget *create() override { return showSettingsCenter(nullptr); }

    void selectPage(QWidget *window, int page) override
    {
        auto *dlg = qobject_cast<BoxSettingsDlg *>(window);
        if (!dlg || !dlg->navList) {
            return;
        }
        // Pages are selected by their list item and not by row number, so the choice holds
        // wherever the row ended up. A page number not handled here, or an item that does not
        // exist, leaves the selection alone.
        QListWidgetItem *item = nullptr;
        if (page == 1 && dlg->deskSettings) {
            item = dlg->deskSettings->saverRow();
        } else if (page == 4) {
            item = dlg->wallpaperNavItem;
        } else if (page == 5) {
            item = dlg->appearanceNavItem;
        }
        if (item) {
            dlg->navList->setCurrentItem(item);
        }
    }

    void show(QWidget *window) override
    {
        if (auto *dlg = qobject_cast<BoxSettingsDlg *>(window)) {
            dlg->exec();
        }
    }
};

} // namespace

// The order matters: the scale comes first because the sizes derive from it, and the pages must
// exist before the steps that walk them to set focus, fonts and scale. The place is settled last,
// once the contents are complete.
BoxSettingsDlg::BoxSettingsDlg()
    : QDialog(nullptr)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    // The check mark of the check boxes lives in the desktop items' resources.
    Q_INIT_RESOURCE(items);
    setWindowIcon(QIcon(QLatin1String(kProgramIcon)));
    // Without a system frame the class supplies its own title bar, dragging, shadow and outline.
    // The translucent background lets the rounded corners and the shadow margin show what lies
    // behind.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("设置中心"));

    // To be called once per window, as it also clears the pending scale.
    scale = takeWindowScale();
    // A first size for building the contents; the final one is set further down.
    resize(qRound(920 * scale), qRound(620 * scale));
    if (dpiDiagEnabled()) {
        const QPoint cursor = QCursor::pos();
        diagLog(DiagCategory::Dpi, QStringLiteral("SETTINGS open scale=%1 size=%2x%3 cursor=%4,%5")
                                       .arg(scale)
                                       .arg(width())
                                       .arg(height())
                                       .arg(cursor.x())
                                       .arg(cursor.y()));
    }
    setFont(settingsFont(scale));
    setStyleSheet(scaleStyleSheet(scale));

    buildFrame();
    buildPages();
    if (navList && navList->count() > 0) {
        navList->setCurrentRow(0);
    }
    // A page's scroll area is no stop of its own: Tab goes from the
    // navigation list to the page's first control, and the area follows it.
    for (int i = 0; pages && i < pages->count(); ++i) {
        if (auto *area = qobject_cast<QScrollArea *>(pages->widget(i))) {
            area->setFocusPolicy(Qt::NoFocus);
        }
    }
    applyPageFonts();
    scaleWidgetTree(this, scale);
    WheelGuard::install();
    setDpiProperties(this, scale);

    // It wants its whole size, centred on the screen under the cursor (a
    // screen too small for it shows it cut); a place the user gave it stands.
    const QSize full(qRound(800 * scale), qRound(600 * scale));
    // Shows as much of the full size as the work area allows, while the wanted place below records
    // the full size itself. At scale 1.25 that is 1000 by 750.
    resize(sizeWithinWorkArea(full, QCursor::pos()));
    centreOnScreen();
    const QRect area = centringArea();
    if (area.isValid()) {
        platform::WantedPlace wanted;
        wanted.rect = QRect(area.center() - QPoint(full.width() / 2, full.height() / 2), full);
        // Centring a window taller than the area would put its title bar off the screen: with an
        // area 500 high and a window 600 high the top would come out near -50 and is raised to the
        // area's top.
        wanted.rect.moveTop(std::max(area.top(), wanted.rect.top()));
        wanted.rect.moveLeft(std::max(area.left(), wanted.rect.left()));
        platform::setWantedPlace(this, wanted);
    }
    rememberPlaceAs(this, QStringLiteral("BoxSettingsDlg"), PlaceKeeping::OnlyTheUsers);
    // The window has no OK: every setting applies as it is made.
    platform::keepOpenOnReturn(this);
}

BoxSettingsDlg::~BoxSettingsDlg()
{
    // During a replacement the old window is deleted after g_current already points to the new
    // one, so it may clear the pointer only if that is still its own.
    if (g_current == this) {
        g_current = nullptr;
    }
}

// Nests the visible card, root, inside a margin that stays free for the shadow. The title bar is
// added to root's layout before buildBody appends the rest beneath it.
void BoxSettingsDlg::buildFrame()
{
    auto *outer = new QVBoxLayout(this);
    // Must agree with the number of shadow rings in paintEvent, or the shadow is cut off or leaves
    // a gap at the window's edge.
    const int shadow = qRound(8 * scale);
    outer->setContentsMargins(shadow, shadow, shadow, shadow);
    outer->setSpacing(0);
    root = new QWidget(this);
    outer->addWidget(root);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    buildTitleBar();
    rootLayout->addWidget(titleBar);
    buildBody();
}

// Needs root and the scale. Dragging is handled in eventFilter, which is installed on the bar at
// the end.
void BoxSettingsDlg::buildTitleBar()
{
    titleBar = new QWidget(root);
    titleBar->setFixedHeight(qRound(46 * scale));
    platform::setWindowTitleBand(this, titleBar);
    auto *layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(qRound(15 * scale), 0, qRound(10 * scale), 0);
    layout->setSpacing(qRound(8 * scale));

    titleIcon = new QLabel(titleBar);
    const int iconSide = qRound(18 * scale);
    titleIcon->setFixedSize(iconSide, iconSide);
    const QImage image{QString::fromLatin1(kProgramIcon)};
    if (!image.isNull()) {
        titleIcon->setPixmap(QPixmap::fromImage(
            image.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Presses on the icon, and likewise on the title, go through to the bar, so the window can be
    // dragged by them too.
    titleIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(titleIcon, 0, Qt::AlignVCenter);

    titleLabel = new QLabel(tr("设置中心"), titleBar);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(75);
    // A font holds its size in pixels or in points, with the other reading -1, so the enlargement
    // has to use whichever is set.
    if (titleFont.pixelSize() > 0) {
        titleFont.setPixelSize(titleFont.pixelSize() + std::max(1, qRound(2 * scale)));
    } else {
        titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    }
    titleLabel->setFont(titleFont);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    layout->addStretch();

    closeButton = new QPushButton(titleBar);
    closeButton->setObjectName(QStringLiteral("titleClose"));
    closeButton->setFixedSize(qRound(30 * scale), qRound(26 * scale));
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFont(iconFont(scale, 12));
    closeButton->setText(iconButtonText(0));
    closeButton->setToolTip(tr("关闭"));
    layout->addWidget(closeButton, 0, Qt::AlignVCenter);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window; Return stays with the field it was typed in.
    platform::markTitleBandButton(closeButton);
    titleBar->installEventFilter(this);
}

// Puts the list and the page stack side by side below the title bar. The cast holds because
// buildFrame gives root a QVBoxLayout, and the stretch of 1 lets the body take the remaining
// height.
void BoxSettingsDlg::buildBody()
{
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    static_cast<QVBoxLayout *>(root->layout())->addLayout(body, 1);

    navList = new QListWidget(root);
    navList->setObjectName(QStringLiteral("navList"));
    navList->setFixedWidth(qRound(153 * scale));
    navList->setSpacing(2);
    navList->setIconSize(QSize(qRound(18 * scale), qRound(18 * scale)));
    navList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navList->viewport()->setAutoFillBackground(false);
    body->addWidget(navList);

    content = new QWidget(root);
    content->setObjectName(QStringLiteral("settingsContent"));
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(qRound(12 * scale), qRound(18 * scale), qRound(22 * scale), qRound(8 * scale));
    contentLayout->setSpacing(0);
    pages = new QStackedWidget(content);
    contentLayout->addWidget(pages, 1);
    body->addWidget(content, 1);
    // This link relies on equal indices: a row without a page at the same index, or the reverse,
    // would show the wrong page for the rows after it.
    connect(navList, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
}

// Fills the list and the stack. The desk settings pages come first, since the later pages are
// placed relative to the rows that exist by then.
void BoxSettingsDlg::buildPages()
{
    deskSettings = new DeskSettingsDlg(this);
    // Both containers are handed over before the pages are built into them. If deskSettings
    // already has both, its pages are not built a second time.
    if (pages && navList && (!deskSettings->pageStack() || !deskSettings->navigationList())) {
        deskSettings->setPageStack(pages);
        deskSettings->setNavigationList(navList);
        deskSettings->buildGeneralPage();
        deskSettings->buildSaverPage();
        deskSettings->buildSystemPage();
        deskSettings->buildAboutPage();
        deskSettings->loadTweakStates();
    }
    // Finds children by their object names at the moment of the call, so it has to follow the
    // building of the pages.
    QMetaObject::connectSlotsByName(deskSettings);

    BuildAppearancePage();
    BuildHotkeyPage();

    wallpaperArea = new QScrollArea(this);
    wallpaperArea->setWidgetResizable(true);
    wallpaperArea->setFrameShape(QFrame::NoFrame);
    wallpaperArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wallpaperArea->viewport()->setAutoFillBackground(false);
    // Runs before addNavPage, which looks into the scroll area for the layout of its content.
    RebuildWallpaperPage();
    wallpaperNavItem = addNavPage(wallpaperArea, tr("壁纸"), 4, kNavIconWallpaper);

    BuildFileTypesPage();
}

// Adds a page and its row at the same index, which keeps the list and the stack aligned. An index
// that is negative or past the last row appends: with three rows, index 4 gives row 3. Returns
// null, adding nothing, if the page or a container is missing.
QListWidgetItem *BoxSettingsDlg::addNavPage(QWidget *page, const QString &title, int index, int iconId)
{
    if (!page || !pages || !navList) {
        return nullptr;
    }
    QLayout *layout = page->layout();
    if (auto *area = qobject_cast<QScrollArea *>(page)) {
        // For a scroll area the margins that count are those of the widget inside it, which may
        // not have been set yet.
        layout = area->widget() ? area->widget()->layout() : nullptr;
    }
    if (layout) {
        QMargins margins = layout->contentsMargins();
        // The space above a page comes from contentLayout, where LayoutForShow sets it for all
        // pages alike; a margin here would add to it.
        margins.setTop(0);
        layout->setContentsMargins(margins);
    }
    auto *item = new QListWidgetItem(title);
    if (index < 0 || index >= navList->count()) {
        pages->addWidget(page);
        navList->addItem(item);
    } else {
        pages->insertWidget(index, page);
        navList->insertItem(index, item);
    }
    // The row height has a floor: 42 px at scale 1, but 40 at scale 0.9, where 37 would result.
    // The width of 0 is only a hint.
    item->setSizeHint(QSize(0, std::max(40, static_cast<int>(42 * scale))));
    item->setIcon(iconGlyphPixmap(iconId, scale, 16, QColor(0x5A, 0x60, 0x6A)));
    if (navList->count() == 1) {
        navList->setCurrentRow(0);
    }
    return item;
}

// Brings the pages to the window's font. Widgets with a pixel size are left alone; those sized in
// points take the window font, enlarged when they stood above the application font. With a 9 pt
// base at scale 1.5, a 10.5 pt label gets the window font plus 3 px, and a 14 pt heading becomes
// 28 px.
void BoxSettingsDlg::applyPageFonts()
{
    if (!pages) {
        return;
    }
    const QFont dialogFont = font();
    const QFont appFont = QApplication::font();
    // Serves as the comparison size when the application font is set in pixels and so has no point
    // size.
    const double base = appFont.pointSizeF() > 0 ? appFont.pointSizeF() : 8.25;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        page->setFont(dialogFont);
        for (QWidget *w : page->findChildren<QWidget *>()) {
            const QFont own = w->font();
            const double points = own.pointSizeF();
            if (own.pixelSize() > 0 || !(points > 0)) {
                continue;
            }
            QFont copy = dialogFont;
            if (points > base) {
                // Headings clearly above the base are converted by their own size; small
                // differences are added to the window font instead.
                if (points - base >= 3) {
                    copy.setPixelSize(std::max(1, qRound(points * 96 / 72 * scale)));
                } else {
                    copy.setPixelSize(std::max(1, dialogFont.pixelSize() + qRound((points - base) * 96 / 72 * scale)));
                }
            }
            w->setFont(copy);
        }
    }
}

// If the window is larger than the area, the negative half difference is dropped and the window
// starts at the area's left or top edge.
void BoxSettingsDlg::centreOnScreen()
{
    const QRect area = centringArea();
    if (!area.isValid()) {
        return;
    }
    const int x = std::max(area.left(), area.left() + (area.width() - width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - height()) / 2);
    move(x, y);
}

// Unlike QDialog's exec this does not wait: it shows the window and returns 0 at once, so callers
// get no result from it. A window already visible is rejected first and then shown afresh.
int BoxSettingsDlg::exec()
{
    if (isVisible()) {
        reject();
    }
    show();
    LayoutForShow();
    // Laid out a second time from the event loop, when pending layout work has been done and the
    // positions it measures have settled.
    QTimer::singleShot(0, this, [this] { LayoutForShow(); });
    raise();
    activateWindow();
    return 0;
}

// Lines the page's top up with the first navigation row and keeps some space free at the bottom.
// At scale 1, a first row at 70 and a content top at 46 give a top margin of 70 - 46 - 16 = 8.
void BoxSettingsDlg::LayoutForShow()
{
    if (!root || !navList || !content || !contentLayout) {
        return;
    }
    // For an empty list, or a row not laid out yet, a point just below the list's top stands in
    // for the first row.
    int target = navList->mapTo(root, QPoint(0, 0)).y() + qRound(10 * scale);
    if (navList->count() > 0) {
        const QRect first = navList->visualItemRect(navList->item(0));
        if (first.isValid()) {
            target = navList->viewport()->mapTo(root, first.topLeft()).y();
        }
    }
    const int contentTop = content->mapTo(root, QPoint(0, 0)).y();
    const int top = std::max(0, target - contentTop - qRound(16 * scale));
    const int below = root->height() - (contentTop + content->height());
    // Aims at 30 px at scale 1 between page and card edge, less what already lies below the
    // content: 10 px there leave a margin of 20.
    const int bottom = std::max(0, qRound(60 * scale * 0.5) - below);
    const QMargins margins(qRound(12 * scale), top, qRound(22 * scale), bottom);
    // Equal margins are not set again, which spares a new layout pass on repeated calls.
    if (contentLayout->contentsMargins() != margins) {
        contentLayout->setContentsMargins(margins);
    }
}

// Serves the title bar, which drags the window, and the shortcut editors, whose events go to
// hotkeyEditorEvent first. Events neither of them consumes go on to QDialog.
bool BoxSettingsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == titleBar && titleBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragging = true;
                // Keeps the grip point fixed while dragging: pressed at 500,300 with the frame at
                // 400,280 the offset is 100,20, so a move to 520,310 puts the window at 420,290.
                dragOffset = mouse->screenPos().toPoint() - frameGeometry().topLeft();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (dragging) {
                move(static_cast<QMouseEvent *>(event)->screenPos().toPoint() - dragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The release of any button ends the drag, so dragging cannot stay set after the bar
            // is let go.
            dragging = false;
            return true;
        default:
            break;
        }
    }
    if (auto *editor = qobject_cast<QKeySequenceEdit *>(watched)) {
        if (hotkeyEditorEvent(editor, event)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Paints from the back forward: backdrop, shadow, card, the tinted bands with their dividing
// lines, then the outline. It needs the built frame, since it takes its measures from root,
// titleBar and navList.
void BoxSettingsDlg::paintEvent(QPaintEvent *)
{
    if (!root || !titleBar || !navList) {
        return;
    }
    QPainter p(this);
    // Without a compositor the shadow margin lies over the wallpaper.
    paintWallpaperBackdrop(p, this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = root->geometry();
    const double radius = qRound(14 * scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 4));
    // Draws the shadow as nearly transparent rounded rectangles, the largest first. They overlap,
    // so it darkens towards the card: at scale 1 the outermost pixel is covered once and the one
    // next to the card eight times.
    for (int n = std::max(1, qRound(8 * scale)); n >= 1; --n) {
        p.drawRoundedRect(r.adjusted(-n, -n, n, n), radius + n, radius + n);
    }
    QPainterPath card;
    card.addRoundedRect(QRectF(r), radius, radius);
    p.fillPath(card, QColor(0xF2, 0xF3, 0xF5));

    p.save();
    // The bands are plain rectangles; without the clip their corners would stick out past the
    // card's rounded ones.
    p.setClipPath(card);
    const int band = titleBar->height();
    p.fillRect(QRect(r.left(), r.top(), r.width(), band), QColor(0xE9, 0xEB, 0xEF));
    p.fillRect(QRect(r.left(), r.top() + band, navList->width(), r.height() - band), QColor(0xE9, 0xEB, 0xEF));
    p.setPen(QPen(QColor(0, 0, 0, 26), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawLine(r.left(), r.top() + band, r.right(), r.top() + band);
    const int navRight = r.left() + navList->width();
    p.drawLine(navRight, r.top() + band, navRight, r.bottom());
    p.restore();

    p.setPen(QPen(QColor(0, 0, 0, 45), 1));
    // The outline comes after the restore, outside the clip, and is drawn one pixel smaller to
    // stay within the card.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.adjusted(0, 0, -1, -1)), radius, radius);
}

// Every move restarts the 350 ms timer, so CheckRescale runs once the window has come to rest and
// not during a drag.
void BoxSettingsDlg::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (!rescaleTimer) {
        rescaleTimer = new QTimer(this);
        rescaleTimer->setSingleShot(true);
        rescaleTimer->setInterval(350);
        connect(rescaleTimer, &QTimer::timeout, this, [this] { CheckRescale(); });
    }
    rescaleTimer->start();
}

// Rebuilds the window when the screen under its centre has another scale. An unusable scale or one
// equal to the present leaves it alone.
void BoxSettingsDlg::CheckRescale()
{
    if (!isVisible()) {
        return;
    }
    const double next = scaleAtGlobalPoint(mapToGlobal(rect().center()));
    if (!(next > 0) || qFuzzyCompare(next, scale)) {
        return;
    }
    // Read now, because this window and its list are replaced before the queued call could ask for
    // them.
    const int row = navList ? navList->currentRow() : 0;
    const QPoint cursor = QCursor::pos();
    char detail[64];
    std::snprintf(detail, sizeof detail, "from=%.2f to=%.2f", scale, next);
    tracePhase("settings.rescale", detail);
    // Must be set before the rebuild, since the new window's constructor takes its scale from
    // here.
    g_pendingScale = next;
    // Queued on the application: the re-open deletes this window.
    QTimer::singleShot(0, qApp, [row, cursor, next] { reopenSettingsCenter(row, cursor, next); });
}

// Traces the opening with sample measures, then aligns the page and refreshes the sections whose
// content may have changed while the window was hidden.
void BoxSettingsDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QWidget *page = pages ? pages->currentWidget() : nullptr;
    const QFont sample = page ? page->font() : font();
    // Stays -1 in the trace when the font reports neither size. A point size is converted at 96
    // dpi, so 9 pt counts as 12 px.
    int fontPx = -1;
    if (sample.pixelSize() > 0) {
        fontPx = sample.pixelSize();
    } else if (sample.pointSizeF() > 0) {
        fontPx = qRound(sample.pointSizeF() * 96 / 72);
    }
    const QPushButton *button = page ? page->findChild<QPushButton *>() : nullptr;
    const QSize buttonSize = button ? button->size() : QSize(0, 0);
    char detail[192];
    std::snprintf(detail, sizeof detail, "scale=%.2f size=%dx%d fontPx=%d sampleBtn=%dx%d", scale, width(), height(),
                  fontPx, buttonSize.width(), buttonSize.height());
    tracePhase("settings.open", detail);
    LayoutForShow();
    QTimer::singleShot(0, this, [this] { LayoutForShow(); });
    if (deskSettings) {
        deskSettings->refreshUpdateSection();
        deskSettings->refreshAboutNavBadge();
        deskSettings->startStorageMeasure();
    }
}

// Cancels the storage measurement that showEvent started, so it does not run on for a window
// nobody sees.
void BoxSettingsDlg::hideEvent(QHideEvent *event)
{
    if (deskSettings) {
        deskSettings->cancelStorageMeasure();
    }
    QDialog::hideEvent(event);
}

// On a language change sets the texts this class owns again. The pointers are tested because the
// event can arrive before the frame and pages are complete, and the wallpaper page is rebuilt as a
// whole.
void BoxSettingsDlg::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (appearanceNavItem) {
            appearanceNavItem->setText(tr("界面外观"));
        }
        if (wallpaperNavItem) {
            wallpaperNavItem->setText(tr("壁纸"));
        }
        if (fileTypesNavItem) {
            fileTypesNavItem->setText(tr("类型编辑"));
        }
        if (titleLabel) {
            titleLabel->setText(tr("设置中心"));
        }
        if (closeButton) {
            closeButton->setToolTip(tr("关闭"));
        }
        retranslateHotkeyPage();
        retranslateAppearancePage();
        RebuildWallpaperPage();
    }
    QDialog::changeEvent(event);
}

// Builds a window without showing it: the caller makes it visible with exec. Any previous window
// is closed first, so the two never serve as the current one together.
BoxSettingsDlg *showSettingsCenter(QWidget *owner)
{
    Q_UNUSED(owner);
    if (BoxSettingsDlg *old = g_current) {
        g_current = nullptr;
        old->reject();
        old->hide();
        // Deleted later and not at once, because the call may come from one of the old window's
        // own handlers, which must be able to return.
        old->deleteLater();
    }
    g_current = new BoxSettingsDlg;
    return g_current;
}

// Null until a window has been built, and again after the current one is destroyed.
BoxSettingsDlg *currentSettingsCenter()
{
    return g_current;
}

// The service is static, so the pointer handed over stays valid for as long as the program runs,
// and repeated calls register the same object.
void installSettingsCenter()
{
    static SettingsCenterService service;
    setSettingsCenter(&service);
}
