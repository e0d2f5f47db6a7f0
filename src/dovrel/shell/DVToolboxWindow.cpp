/*
 * Draws the toolbox panel on the desktop and handles its moving, resizing, folding and remembered
 * place. A title bar with two buttons sits above the tool list; an event filter on all of them
 * catches presses near the border, while drags of the title reach the window's own mouse handlers.
 * The wanted place goes to the settings in global coordinates and comes back relative to the
 * parent, clamped to it. Painting compares a key of position and wallpaper and, when it differs,
 * has the text colours chosen again afterwards. Closing only hides the panel, and showToolbox
 * brings the same one back.
 */
#include "dovrel/shell/DVToolboxWindow.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/boxes/chrome/BoxResources.h"
#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/chrome/DVBoxShadow.h"
#include "dovrel/boxes/chrome/PanelBackdrop.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/shell/ToolsBoxList.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// %1 takes the title's colour and %2 the hover tint; updateCollapseButton fills them in.
const char *const kCollapseStyle =
    "QPushButton{border:0px;padding:0px;background:transparent;color:%1;}QPushButton:hover{background-color:%2;}";
const char *const kFolderedPicture = ":/dovrel/resource/grid/foldered.png";
const char *const kExpandedPicture = ":/dovrel/resource/grid/expanded.png";

int scaledInt(double base, double scale)
{
    // Cuts off the fraction and never goes below 1, so no size vanishes: 30 at scale 1.25 gives
    // 37.
    return std::max(1, int(base * scale));
}

} // namespace

// The order matters: the title bar and list must exist before the filters, sizes and colours are
// applied, and the fit traits must be set before restoreGeometry, which records the wanted place
// and may fold the window.
DVToolboxWindow::DVToolboxWindow(QWidget *parent, double scale)
    : QWidget(parent)
    , scale_(scale)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    setObjectName(QStringLiteral("DVToolboxWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only with a button down and the resize cursor would not show
    // on hover.
    setMouseTracking(true);
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    borderWidth_ = dataConfig()->GetBoxBorderWidth();
    borderColor_ = dataConfig()->GetBoxBorderColor();
    backgroundColor_ = boxBackgroundColor();
    // The grab zone is at least 5 pixels wide, however thin the border: a border of 2 gives 5, one
    // of 8 gives 8.
    edgeMargin_ = std::max(borderWidth_, 5);
    // Keeps the children off the painted border.
    layout->setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
    layout->setSpacing(0);
    connect(dataConfig(), &CDataConfig::envBoxBorderChanged, this, &DVToolboxWindow::onBorderChanged);
    connect(dataConfig(), &CDataConfig::envBoxColorChanged, this, [this] {
        backgroundColor_ = boxBackgroundColor();
        refreshTitleColour();
        update();
    });
    connect(dataConfig(), &CDataConfig::envChangeLanguage, this, [this] {
        retranslateUi();
        list_->viewport()->update();
    });

    buildTitleBar();
    layout->addWidget(titleBar_, 0);
    list_ = new ToolsBoxList(this, scale_);
    layout->addWidget(list_, 1);

    installEventFilter(this);
    // The children lie over almost the whole window, so edge presses land on them first. The
    // search goes through all levels but covers only widgets that exist now; one added later needs
    // the filter installed itself.
    for (QWidget *child : findChildren<QWidget *>()) {
        child->installEventFilter(this);
    }
    updateScaledSizes();
    refreshTitleColour();

    platform::FitTraits traits;
    traits.anchored = true;
    traits.followsPrimary = true;
    // The cast holds because these traits are set on this window alone.
    traits.stripHeight = [](const QWidget *w) { return static_cast<const DVToolboxWindow *>(w)->collapsedHeight(); };
    traits.handles = [](const QWidget *w) {
        // Its fold and hide buttons at the right end of its title.
        const auto *toolbox = static_cast<const DVToolboxWindow *>(w);
        // 20 pixel buttons give 2 * 20 + 10 = 50, enough for both buttons as layoutTitleBar places
        // them, the left one starting 46 pixels from the bar's end.
        const int button = toolbox->collapseButton_ ? toolbox->collapseButton_->width() : 20;
        return QVector<platform::StripHandle>{{0, 2 * button + 10, true}};
    };
    platform::setFitTraits(this, traits);
    restoreGeometry();
    // Tells showToolbox that the place has been restored already.
    geometryRestored = true;

    registerSnapWindow(this);
    registerDpiWindow(this, [this](double s) { applyScale(s); });
    if (parentWidget()) {
        // The shadow is a sibling under the same parent, because a child could not be painted
        // outside this window. It therefore has to be moved, hidden and deleted by hand.
        shadow_ = new DVBoxShadow(parentWidget());
        shadow_->lower();
        updateShadow();
    }
}

DVToolboxWindow::~DVToolboxWindow()
{
    // Unregistered first, then saved while the window's members still exist. The shadow is not a
    // child, so it is deleted here; without a parent the pointer is null and the delete does
    // nothing.
    unregisterSnapWindow(this);
    saveGeometry();
    delete shadow_.data();
}

void DVToolboxWindow::buildTitleBar()
{
    titleBar_ = new QWidget(this);
    titleBar_->setMouseTracking(true);
    titleLabel_ = new QLabel(titleBar_);
    titleLabel_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    // Presses on the text fall through to the title bar and from there to the window, which starts
    // the drag.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);

    collapseButton_ = new QPushButton(titleBar_);
    collapseButton_->setObjectName(QStringLiteral("collapseButton"));
    collapseButton_->setCursor(Qt::ArrowCursor);
    connect(collapseButton_, &QPushButton::clicked, this, [this] {
        // setCollapsed does not save, so the click does; restoreGeometry can thus fold the window
        // without writing the settings.
        setCollapsed(!collapsed_);
        saveGeometry();
    });

    hideButton_ = new QPushButton(titleBar_);
    hideButton_->setObjectName(QStringLiteral("hideButton"));
    hideButton_->setFlat(true);
    hideButton_->setCursor(Qt::ArrowCursor);
    hideButton_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:0px;border-radius:4px;}"
                                              "QPushButton:hover{background-color:rgba(232,64,64,235);}"));
    connect(hideButton_, &QPushButton::clicked, this, [this] {
        // The place and the hidden state are both stored, so the panel's absence is remembered
        // too.
        saveGeometry();
        dataConfig()->SetToolboxVisible(false);
        hide();
    });
    platform::markTitleBandButton(collapseButton_);
    platform::markTitleBandButton(hideButton_);
    // Needs both buttons and the label, so it comes last.
    retranslateUi();
}

void DVToolboxWindow::retranslateUi()
{
    titleLabel_->setText(tr("工具箱"));
    updateCollapseButton();
    hideButton_->setToolTip(tr("隐藏工具箱"));
}

void DVToolboxWindow::updateCollapseButton()
{
    // Picture and tooltip follow the state; the tooltip names what the next click does, so a
    // folded window offers to unfold.
    const char *picture = collapsed_ ? kExpandedPicture : kFolderedPicture;
    const QString colour = QStringLiteral("rgb(%1,%2,%3)").arg(titleColour_.red()).arg(titleColour_.green()).arg(
        titleColour_.blue());
    // A light title gets a light hover tint and a dark title a dark one, each faint enough to
    // leave the icon readable.
    const QString hover =
        titleColour_.lightnessF() >= 0.5 ? QStringLiteral("rgba(255,255,255,40)") : QStringLiteral("rgba(0,0,0,40)");
    collapseButton_->setStyleSheet(QString::fromLatin1(kCollapseStyle).arg(colour, hover));
    // The picture in the title's colour; without it the button shows the state's glyph.
    const QPixmap tinted = tintedBoxPicture(QLatin1String(picture), titleColour_);
    collapseButton_->setIcon(QIcon(tinted));
    collapseButton_->setIconSize(collapseButton_->size());
    // Either the icon or the glyph text is set, never both.
    collapseButton_->setText(!tinted.isNull() ? QString() : iconButtonText(collapsed_ ? 22 : 21));
    collapseButton_->setToolTip(collapsed_ ? tr("展开工具箱") : tr("收起工具箱"));
}

QString DVToolboxWindow::titleBackdropKey() const
{
    // The key changes with the window's global position, its size and the wallpaper's generation;
    // paintEvent compares it with the one last used.
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    IHostWindow *host = hostWindow();
    return panelBackdropKey(global, host ? host->wallpaperGeneration() : 0);
}

void DVToolboxWindow::refreshTitleColour()
{
    // Mark and key are settled first, so repaints caused by the styling below do not ask for
    // another round.
    titleColourPending_ = false;
    titleColourKey_ = titleBackdropKey();
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    IHostWindow *host = hostWindow();
    // Without a host window or with an empty size there is no wallpaper, and the colour is chosen
    // from the remaining layers.
    const QPixmap wallpaper = host && !global.isEmpty() ? host->WallpaperPixmapForRect(global) : QPixmap();
    const QPixmap image =
        size().isEmpty() ? QPixmap() : themeImageCache_.scaled(ThemeManager::instance().toolboxPixmap(), size());
    const QColor colour =
        boxTextPalette(panelBackdropColour(wallpaper, backgroundColor_, borderColor_, image)).title;
    // Stored before updateCollapseButton, which reads it for the icon and the hover tint.
    titleColour_ = colour;
    // The tiles' names read as the title does over the same panel.
    if (list_) {
        list_->setLabelColour(colour);
    }
    titleLabel_->setStyleSheet(QStringLiteral("color:rgb(%1,%2,%3);background:transparent;")
                                   .arg(colour.red())
                                   .arg(colour.green())
                                   .arg(colour.blue()));
    updateCollapseButton();
    const QIcon closeGlyph = iconGlyphPixmap(0, scale_, 14, colour);
    hideButton_->setIcon(closeGlyph);
    // The text glyph stands in only when no icon could be made.
    hideButton_->setText(closeGlyph.isNull() ? iconButtonText(0) : QString());
    hideButton_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:0px;border-radius:4px;"
                                              "color:rgb(%1,%2,%3);}"
                                              "QPushButton:hover{background-color:rgba(232,64,64,235);}")
                                   .arg(colour.red())
                                   .arg(colour.green())
                                   .arg(colour.blue()));
}

QVector<QRect> DVToolboxWindow::keepClearParts() const
{
    // The title strip comes on top of the tiles, cut to the window's height.
    return QVector<QRect>{QRect(0, 0, width(), std::min(height(), titleHeight()))} + neverCoverParts();
}

QVector<QRect> DVToolboxWindow::neverCoverParts() const
{
    QVector<QRect> parts;
    // The list is hidden while folded, so a folded window names no tiles.
    if (list_ && list_->isVisible()) {
        for (int row = 0; row < list_->count(); ++row) {
            const QRect tile = list_->visualItemRect(list_->item(row));
            if (!tile.isEmpty()) {
                // Tile rectangles are in the scrolled viewport's coordinates; they are moved into
                // the window's and cut to its bounds.
                parts.append(QRect(list_->viewport()->mapTo(this, tile.topLeft()), tile.size()) & rect());
            }
        }
    }
    return parts;
}

int DVToolboxWindow::titleHeight() const
{
    return scaledInt(30, scale_);
}

int DVToolboxWindow::collapsedHeight() const
{
    // The border counts at top and bottom: scale 1.5 with a border of 2 gives 45 + 4 = 49.
    return titleHeight() + 2 * borderWidth_;
}

void DVToolboxWindow::layoutTitleBar()
{
    // A resize event can arrive before the buttons have been made.
    if (!titleBar_ || !collapseButton_ || !hideButton_) {
        return;
    }
    titleLabel_->setGeometry(titleBar_->rect());
    const int b = collapseButton_->width();
    const int y = (titleBar_->height() - collapseButton_->height()) / 2;
    // On a 520 pixel bar with 20 pixel buttons, hide starts at 496 and fold at 474, leaving 4
    // pixels at the end and 2 between them. The label fills the whole bar, hence the raising.
    hideButton_->move(titleBar_->width() - b - 4, y);
    collapseButton_->move(titleBar_->width() - 2 * b - 6, y);
    collapseButton_->raise();
    hideButton_->raise();
}

void DVToolboxWindow::updateScaledSizes()
{
    titleBar_->setFixedHeight(titleHeight());
    const int button = scaledInt(20, scale_);
    // Buttons get their size before layoutTitleBar, which reads their width and height.
    collapseButton_->setFixedSize(button, button);
    collapseButton_->setIconSize(collapseButton_->size());
    hideButton_->setFixedSize(button, button);
    titleLabel_->setFont(iconTitleFontPx(scale_, 12));
    // The folded height depends on the scale, so a folded window is resized at once; an unfolded
    // one only gets a new minimum.
    if (collapsed_) {
        setMinimumSize(int(320 * scale_), collapsedHeight());
        resize(width(), collapsedHeight());
    } else {
        setMinimumSize(int(320 * scale_), int(240 * scale_));
    }
    layoutTitleBar();
}

void DVToolboxWindow::applyScale(double newScale)
{
    scale_ = newScale;
    updateScaledSizes();
    // The list keeps its own copies of scale and font, which are all replaced before it lays
    // itself out again.
    list_->scale = newScale;
    list_->labelFont = iconTitleFontScaled(newScale);
    list_->setFont(list_->labelFont);
    list_->applyViewSettings(true);
}

void DVToolboxWindow::onBorderChanged()
{
    borderColor_ = dataConfig()->GetBoxBorderColor();
    borderWidth_ = dataConfig()->GetBoxBorderWidth();
    edgeMargin_ = std::max(borderWidth_, 5);
    layout()->setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
    // The folded height includes the border twice, so it changes with the border.
    if (collapsed_) {
        setMinimumSize(int(320 * scale_), collapsedHeight());
        resize(width(), collapsedHeight());
    }
    updateShadow();
    update();
}

void DVToolboxWindow::setCollapsed(bool c)
{
    // An unchanged state does nothing, so the fold handling below runs once per real change.
    if (c == collapsed_) {
        return;
    }
    collapsed_ = c;
    if (c) {
        list_->hide();
        // The minimum is lowered first; otherwise resize would stop at the unfolded minimum
        // height.
        setMinimumSize(int(320 * scale_), collapsedHeight());
        resize(width(), collapsedHeight());
    } else {
        list_->show();
        setMinimumSize(int(320 * scale_), int(240 * scale_));
    }
    // Folded it shows its title; unfolded it hangs down from the title to the
    // height it wants, as far as the screen has room below it.
    platform::setWindowFolded(this, c);
    updateCollapseButton();
}

QRect DVToolboxWindow::clampToParent(const QRect &rect) const
{
    if (!parentWidget()) {
        return rect;
    }
    QRect area(0, 0, parentWidget()->width(), parentWidget()->height());
    // The desktop layer is a line shorter than its screen, and the fitting
    // after a screen change lets a window end on the screen's last line: it
    // stays there.
    const QRect work = workAreaFor(rect);
    if (!work.isNull() && work.bottom() == area.bottom() + 1 && area.contains(work.adjusted(0, 0, 0, -1))) {
        area.setBottom(work.bottom());
    }
    QRect r = rect;
    // The size is cut before the position is moved, so pushing in the right or bottom edge cannot
    // push out the left or top. In a 1920 wide parent, a 520 wide window at 1800 moves to 1400.
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    if (r.left() < 0) {
        r.moveLeft(0);
    }
    if (r.top() < 0) {
        r.moveTop(0);
    }
    if (r.right() > area.right()) {
        r.moveRight(area.right());
    }
    if (r.bottom() > area.bottom()) {
        r.moveBottom(area.bottom());
    }
    return r;
}

void DVToolboxWindow::restoreGeometry()
{
    const QRect saved = dataConfig()->value(QStringLiteral("DVToolboxWindow/geometry")).toRect();
    const bool wasCollapsed = dataConfig()->value(QStringLiteral("DVToolboxWindow/collapsed"), false).toBool();
    QRect r = saved;
    if (r.isValid()) {
        // Stored coordinates are global, the window's are relative to the desktop's origin: with
        // the origin at -1920, a stored left of -1500 becomes 420.
        r.translate(-ScreenList::instance().virtualOrigin());
    }
    // A stored rectangle below the minimum size at this scale counts as none; at scale 1.5 it must
    // be at least 480 x 360.
    const bool ownPlace = r.isValid() && r.width() >= int(320 * scale_) && r.height() >= int(240 * scale_);
    setHubChildOwnPlace(this, ownPlace);
    if (!ownPlace) {
        QRect work;
        for (const ScreenInfo &s : ScreenList::instance().screens()) {
            if (s.primary) {
                work = s.relWorkRect;
                break;
            }
        }
        // Centred on the primary screen's work area to begin with; placeClearOfDesktop then starts
        // from that rectangle.
        const int w = int(520 * scale_);
        const int h = int(420 * scale_);
        r = QRect((work.left() + work.right()) / 2 - w / 2, (work.top() + work.bottom()) / 2 - h / 2, w, h);
        // The first time, clear of the boxes and items where there is room.
        r = placeClearOfDesktop(r, work, this);
    }
    // The window gets the clamped rectangle, while the unclamped one is recorded below as wanted,
    // so a smaller parent does not overwrite the user's place.
    setGeometry(clampToParent(r));
    // Where it opens (a place of its own kept in the settings, else the first
    // one found for it) is what it wants, unless a place was kept for it.
    wantRect(this, r, scale_, false);
    rememberPlaceAs(this, QStringLiteral("DVToolboxWindow#0"), ownPlace ? PlaceKeeping::OwnStore : PlaceKeeping::Book);
    // Folding comes last, after the unfolded rectangle has been recorded as the wanted one.
    if (wasCollapsed) {
        setCollapsed(true);
    }
}

void DVToolboxWindow::saveGeometry()
{
    if (standsAtProvisionalPlacement(this)) {
        // Its first place is not decided yet (the desktop's items are still
        // coming in): the next start looks for it again.
        return;
    }
    // What it wants (global coordinates, unfolded), not what a screen shows.
    const QRect r = platform::wantedPlace(this).rect;
    // An empty wish must not replace the place already stored.
    if (r.isEmpty()) {
        return;
    }
    dataConfig()->setValue(QStringLiteral("DVToolboxWindow/geometry"), r);
    dataConfig()->setValue(QStringLiteral("DVToolboxWindow/collapsed"), collapsed_);
    dataConfig()->sync();
}

int DVToolboxWindow::edgesAtPoint(const QPoint &p) const
{
    // Bits: 1 left, 2 right, 4 top, 8 bottom; a corner is the sum, so 5 is top left. With a margin
    // of 5 in a 520 wide window, x up to 5 is left and from 514 is right. A folded window offers
    // only its sides.
    const int m = edgeMargin_;
    int edges = 0;
    if (p.x() <= m) {
        edges |= 1;
    } else if (p.x() >= width() - 1 - m) {
        edges |= 2;
    }
    if (!collapsed_) {
        if (p.y() <= m) {
            edges |= 4;
        } else if (p.y() >= height() - 1 - m) {
            edges |= 8;
        }
    }
    return edges;
}

void DVToolboxWindow::updateEdgeCursor(int edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    bool set = true;
    switch (edges) {
    case 1:
    case 2:
        shape = Qt::SizeHorCursor;
        break;
    case 4:
    case 8:
        shape = Qt::SizeVerCursor;
        break;
    // 5 and 10 are top left and bottom right, 6 and 9 the other two corners.
    case 5:
    case 10:
        shape = Qt::SizeFDiagCursor;
        break;
    case 6:
    case 9:
        shape = Qt::SizeBDiagCursor;
        break;
    default:
        set = false;
        break;
    }
    if (set) {
        setCursor(shape);
    } else {
        unsetCursor();
    }
    // The buttons have cursors of their own and do not take over the window's, so they are set
    // along with it; away from the edges they get the arrow back.
    collapseButton_->setCursor(shape);
    hideButton_->setCursor(shape);
}

void DVToolboxWindow::startResize(int edges, const QPoint &globalPos)
{
    // The starting rectangle is kept because each move is worked out from it, not from the last
    // step, so snapping and limits leave no drift.
    resizing_ = true;
    resizeEdges_ = edges;
    pressGlobalPos_ = globalPos;
    pressGeometry_ = geometry();
}

void DVToolboxWindow::resizeToGlobalPos(const QPoint &globalPos)
{
    const QPoint d = globalPos - pressGlobalPos_;
    int left = pressGeometry_.left();
    int top = pressGeometry_.top();
    int right = pressGeometry_.right();
    int bottom = pressGeometry_.bottom();
    // A folded window keeps its height, so only the left and right bits count.
    const int edges = collapsed_ ? (resizeEdges_ & 3) : resizeEdges_;
    if (edges & 1) {
        // The opposite edge stays put and the minimum size is the limit: with right at 819 and a
        // minimum of 320, left stops at 500. The other three edges work the same way.
        left = std::min(left + d.x(), right - minimumWidth() + 1);
    }
    if (edges & 2) {
        right = std::max(right + d.x(), left + minimumWidth() - 1);
    }
    if (edges & 4) {
        top = std::min(top + d.y(), bottom - minimumHeight() + 1);
    }
    if (edges & 8) {
        bottom = std::max(bottom + d.y(), top + minimumHeight() - 1);
    }
    setGeometry(snapResizedRect(this, QRect(QPoint(left, top), QPoint(right, bottom)), edges));
}

bool DVToolboxWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The layout can size the bar after the window's own resize event, so the buttons are placed
    // again here.
    if (watched == titleBar_ && event->type() == QEvent::Resize) {
        layoutTitleBar();
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && !resizing_) {
            // The event may belong to any child, so its global position is converted to the
            // window's coordinates.
            const int edges = edgesAtPoint(mapFromGlobal(me->globalPos()));
            if (edges != 0) {
                startResize(edges, me->globalPos());
                // The press may have hit a child; with the grab, the moves and the release come to
                // this window even outside its bounds.
                grabMouse();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (resizing_ && (me->buttons() & Qt::LeftButton)) {
            resizeToGlobalPos(me->globalPos());
            return true;
        }
        // No cursor changes during a resize or drag, when the pointer may briefly leave the edge.
        if (!resizing_ && !dragging_) {
            updateEdgeCursor(edgesAtPoint(mapFromGlobal(me->globalPos())));
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (resizing_) {
            // The state is cleared before the grab is released, and the window is brought back
            // inside its parent only now, then saved.
            resizing_ = false;
            resizeEdges_ = 0;
            releaseMouse();
            setGeometry(clampToParent(geometry()));
            saveGeometry();
            // The release may have moved the window under the pointer, so the edge is worked out
            // afresh.
            updateEdgeCursor(edgesAtPoint(mapFromGlobal(QCursor::pos())));
            return true;
        }
        break;
    case QEvent::Leave:
        // Only the window's own Leave counts; leaving a child may just mean moving to another one.
        if (watched == this && !resizing_ && !dragging_) {
            unsetCursor();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DVToolboxWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int edges = edgesAtPoint(event->pos());
    if (edges != 0) {
        startResize(edges, event->globalPos());
        event->accept();
        return;
    }
    if (titleBar_->geometry().contains(event->pos())) {
        dragging_ = true;
        // Kept in window coordinates, so mouseMoveEvent can hold the grabbed point under the
        // pointer.
        dragPressPos_ = event->pos();
        event->accept();
        return;
    }
    // Ignored presses go on to the parent.
    event->ignore();
}

void DVToolboxWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton) && parentWidget()) {
        // A pointer at (700, 300) in the parent with a grab at (100, 10) puts the corner at (600,
        // 290).
        const QPoint topLeft = parentWidget()->mapFromGlobal(event->globalPos()) - dragPressPos_;
        setGeometry(snapMovedRect(this, QRect(topLeft, size())));
        event->accept();
        return;
    }
    event->ignore();
}

void DVToolboxWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_) {
        dragging_ = false;
        resizing_ = false;
        // While dragging, the window may hang over the parent's edge; it is brought back on
        // release.
        setGeometry(clampToParent(geometry()));
        saveGeometry();
        event->accept();
        return;
    }
    event->ignore();
}

void DVToolboxWindow::paintEvent(QPaintEvent *)
{
    // Moved, resized, or the wallpaper under it changed: the title's colour is chosen again.
    if (!titleColourPending_ && titleBackdropKey() != titleColourKey_) {
        // The mark lets many paints ask for one refresh. It is put off to the event loop because
        // restyling widgets in the middle of a paint would cause further updates.
        titleColourPending_ = true;
        QTimer::singleShot(0, this, &DVToolboxWindow::refreshTitleColour);
    }
    const ThemeData &theme = ThemeManager::instance().theme();
    const double radius = theme.toolbox.radius * scale_;
    const QPixmap wallpaper = wallpaperLayer();
    const QPixmap image = themeImageCache_.scaled(ThemeManager::instance().toolboxPixmap(), size());
    QPainter painter(this);
    paintThemePanel(painter, QRectF(0, 0, width(), height()), radius, backgroundColor_, borderWidth_, borderColor_,
                    wallpaper, image);
}

QPixmap DVToolboxWindow::wallpaperLayer()
{
    const ThemeData &theme = ThemeManager::instance().theme();
    // A null picture tells paintThemePanel that there is no wallpaper layer.
    if (!theme.box.blur.enabled) {
        return QPixmap();
    }
    const QRect globalRect(mapToGlobal(QPoint(0, 0)), size());
    IHostWindow *host = hostWindow();
    const quint64 generation = host ? host->wallpaperGeneration() : 0;
    // Softening is done again only when the window's global rectangle or the wallpaper's
    // generation has changed. If no picture was available, the next paint tries again.
    if (blurredWallpaper_.isNull() || globalRect != blurredRect_ || generation != blurredGeneration_) {
        const QPixmap source = host ? host->WallpaperPixmapForRect(globalRect) : QPixmap();
        blurredWallpaper_ = source.isNull() ? QPixmap() : softenPixmap(source, theme.box.blur.downscale);
        blurredRect_ = globalRect;
        blurredGeneration_ = generation;
    }
    return blurredWallpaper_;
}

void DVToolboxWindow::updateShadow()
{
    if (!shadow_) {
        return;
    }
    const ThemeData &theme = ThemeManager::instance().theme();
    // As a sibling, the shadow uses the same parent coordinates as geometry(). It shows only while
    // the window itself is visible.
    shadow_->updateShadow(geometry(), int(std::lround(theme.toolbox.radius * scale_)), theme.box.shadow,
                          theme.box.shadow.enabled && isVisible());
}

void DVToolboxWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateShadow();
}

void DVToolboxWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both calls cope with a shadow or buttons that do not exist yet.
    updateShadow();
    layoutTitleBar();
}

void DVToolboxWindow::closeEvent(QCloseEvent *event)
{
    // Treated like the hide button; ignoring the event leaves the widget alive for the next
    // showToolbox.
    saveGeometry();
    dataConfig()->SetToolboxVisible(false);
    hide();
    event->ignore();
}

void DVToolboxWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // On the title the request ends here without a menu; elsewhere it goes on to the parent.
    if (titleBar_->geometry().contains(event->pos())) {
        event->accept();
    } else {
        event->ignore();
    }
}

void DVToolboxWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Called again because isVisible was false during the earlier updates.
    updateShadow();
}

void DVToolboxWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (shadow_) {
        // A sibling does not disappear along with this window.
        shadow_->hide();
    }
}

void DVToolboxWindow::changeEvent(QEvent *event)
{
    // The event can arrive before the title bar has been built.
    if (event->type() == QEvent::LanguageChange && titleLabel_) {
        retranslateUi();
    }
    QWidget::changeEvent(event);
}

void DVToolboxWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // The panel itself takes no drops; this and the two handlers below leave them to the parent.
    event->ignore();
}

void DVToolboxWindow::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
}

void DVToolboxWindow::dropEvent(QDropEvent *event)
{
    event->ignore();
}

DVToolboxWindow *showToolbox(QWidget *hub)
{
    if (!hub) {
        return nullptr;
    }
    // One toolbox per hub: a hidden one is still a direct child and is used again with its state.
    auto *toolbox = hub->findChild<DVToolboxWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!toolbox) {
        toolbox = new DVToolboxWindow(hub, ScreenList::instance().primaryScale());
    }
    dataConfig()->setValue(QStringLiteral("toolbox/created"), true);
    dataConfig()->sync();
    // The constructor has set this flag, so the place is read again only if it was cleared since.
    if (!toolbox->geometryRestored) {
        toolbox->restoreGeometry();
        toolbox->geometryRestored = true;
    }
    toolbox->show();
    // Also lifts the window above its shadow, which is a sibling.
    toolbox->raise();
    toolbox->setFocus(Qt::OtherFocusReason);
    // The counterpart of the false stored by the hide button and closeEvent.
    dataConfig()->SetToolboxVisible(true);
    toolbox->update();
    return toolbox;
}
