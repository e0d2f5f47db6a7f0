/*
 * Runs one desktop box: a title bar over a tab widget whose pages are item lists, filled from a
 * record and dumped back to one. Construction has a fixed order, since the chrome must exist
 * before the record fills it, and the record's id must be known before the window registers its
 * wanted place under that id. The lock and fold states live in flags_, which the title bar is
 * given. Work on the items walks the lists through forEachList(). Stored places and scale changes
 * arrive as posted events, while move and resize events keep the shadow in step and restart the
 * palette timer.
 */
#include "dovrel/boxes/window/DVBoxWindow.h"

#include "dovrel/boxes/chrome/BoxDropOverlay.h"
#include "dovrel/boxes/chrome/DVBoxShadow.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/theme/BoxPalettes.h"
#include "dovrel/boxes/window/BoxWindowEvents.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/items/layout/LayoutNodes.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// With no screen marked primary the result is a default-built record; the constructor tests its
// primary field and takes scale 1.0 in that case.
ScreenInfo primaryScreenRecord()
{
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    for (const ScreenInfo &s : screens) {
        if (s.primary) {
            return s;
        }
    }
    return ScreenInfo();
}

// The top-left that centres `size` on `area` (halves of the summed edges).
QPoint centredTopLeft(const QRect &area, const QSize &size)
{
    // For a work area of 1920 x 1040 at 0,0 and a size of 800 x 450 the centre is 960,520 and the
    // result 560,295.
    const int cx = (area.left() + area.left() + area.width()) / 2;
    const int cy = (area.top() + area.top() + area.height()) / 2;
    return QPoint(cx - size.width() / 2, cy - size.height() / 2);
}

} // namespace

// A null rect asks for a centred box of default size; any other is kept, but widened to kMinWidth
// if narrower. The record may be null: the box then has no tab after buildChrome() and asks
// addNewTab() for one.
DVBoxWindow::DVBoxWindow(QWidget *hub, const JSGridWindowNode *record, const QRect &rect) : QWidget(nullptr)
{
    backgroundColor_ = boxBackgroundColor();
    CDataConfig *config = dataConfig();
    borderColor_ = config->GetBoxBorderColor();
    borderWidth_ = config->GetBoxBorderWidth();
    connect(config, &CDataConfig::envBoxBorderChanged, this, &DVBoxWindow::onBorderChanged);
    connect(config, &CDataConfig::envBoxColorChanged, this, [this] { onColorChanged(boxBackgroundColor()); });

    setAcceptDrops(true);
    // The id of a new box; load() replaces it when the record carries one that is not empty.
    id_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();

    const ScreenInfo primary = primaryScreenRecord();
    const QRect work = primary.relWorkRect;
    double titleScale = primary.primary ? primary.scale : 1.0;
    QRect geo;
    if (rect.isNull()) {
        // At scale 1.5 this asks for 1200 x 675.
        const QSize size(static_cast<int>(titleScale * 800), static_cast<int>(titleScale * 450));
        // Centred, and no larger than the screen (a small screen at a large scale).
        geo = fitRectInArea(QRect(centredTopLeft(work, size), size), work);
    } else {
        geo = QRect(rect.topLeft(), QSize(std::max(rect.width(), kMinWidth), rect.height()));
        titleScale = ScreenList::instance().scaleForRect(rect);
    }
    setMinimumWidth(kMinWidth);
    // Reparenting comes before setGeometry(): setParent() moves a widget to 0,0 of its new parent,
    // and from then on the geometry counts from that parent.
    if (hub) {
        setParent(hub);
    }
    setGeometry(geo);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
    layout->setSpacing(0);

    // The scale and the corner radius are needed from here on: placeShadow() reads the radius and
    // buildChrome() hands the scale to the tab widget.
    scale_ = ScreenList::instance().scaleForRect(geometry());
    cornerRadius_ = static_cast<int>(std::lround(ThemeManager::instance().theme().box.radius * scale_));
    registerDpiWindow(this, [this](double) { updateScale(); });
    // Without a parent there is no shadow. lower() puts it at the bottom of the parent's stack, so
    // that it does not cover the box.
    if (parentWidget()) {
        shadowWidget_ = new DVBoxShadow(parentWidget());
        shadowGuard_ = shadowWidget_;
        shadowWidget_->lower();
        placeShadow();
    }
    buildChrome(titleScale);

    // The record goes in after buildChrome(), because load() fills tabWidget_, and before
    // takePartInFitting(), because load() may change the id that placeKey() is built from.
    if (record) {
        load(*record, true);
    }
    titleBar_->applyBoxState();
    tabWidget_->boxTabBar()->setBoxId(QString::fromStdString(id_));
    if (tabWidget_->count() == 0) {
        addNewTab();
    } else if (tabWidget_->currentIndex() < 0) {
        tabWidget_->setCurrentIndex(0);
    }
    updateTitle();
    // Loaded (or made folded), it unfolds to the height kept with its content.
    const bool keptHeight = expandedHeight_ > 50 && (rect.isNull() || isFolded());
    // A folded box may be given a rect no higher than its title. With a kept height of 450 the
    // wanted rectangle is 450 high from the same corner, so unfolding has a height to return to.
    takePartInFitting(keptHeight ? QRect(geo.topLeft(), QSize(geo.width(), expandedHeight_)) : geometry());
    applyFoldAtConstruction();

    titleBar_->applyBoxState();
    // A box that moved or changed size looks at what lies under it again once it rests.
    paletteTimer_ = new QTimer(this);
    // Every start() begins the 150 ms anew, so a drag ends in one refresh after its last move.
    // Until the timer exists the move, resize and paint handlers pass over it.
    paletteTimer_->setSingleShot(true);
    paletteTimer_->setInterval(150);
    connect(paletteTimer_, &QTimer::timeout, this, &DVBoxWindow::refreshTextPalette);
    refreshTextPalette();
    show();
    // Marked only if neither the user nor a remembered place has positioned it; onGeometryEvent()
    // moves a box itself only while it still stands at this default place.
    if (rect.isNull() && !platform::windowPlacedByUser(this) && !hasRememberedPlace(placeKey())) {
        markDefaultPlace(this); // centred, before the desktop's items came in
    }
    connect(config, &CDataConfig::envChangeLanguage, this, [this](LAN_ID) { retranslate(); });
    registerSnapWindow(this);
}

// The strip runs across the full width, from the window's top edge through the last row of the
// title bar. QRect::bottom() is top + height - 1, hence the + 1: a bar at y 1 with height 30 gives
// 31. With no title bar the strip is one pixel high.
QVector<QRect> DVBoxWindow::keepClearParts() const
{
    const int bottom = titleBar_ ? titleBar_->geometry().bottom() + 1 : 0;
    return {QRect(0, 0, width(), qBound(1, bottom, height()))};
}

// The grip is three times as wide as the bar is high, but no wider than the bar, and sits in its
// middle. A bar of 300 x 30 at x 0 has its centre at 149 and a grip of 90 starting at x 104.
QVector<QRect> DVBoxWindow::dragGripParts() const
{
    if (!titleBar_) {
        return {};
    }
    const QRect bar = titleBar_->geometry();
    const int grip = std::min(bar.width(), 3 * bar.height());
    return {QRect(bar.center().x() - grip / 2, bar.top(), grip, bar.height())};
}

DVBoxWindow::~DVBoxWindow()
{
    unregisterSnapWindow(this);
    // The shadow was made for the parent widget, not as a child of this window, so it has to be
    // deleted here.
    delete shadow();
    // The lists and their models go with the base class, after this part of
    // the window is gone: nothing they emit then may reach this window's slots.
    for (QObject *child : findChildren<QObject *>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

// The title bar is handed flags_ itself; code that changes a flag calls applyBoxState() afterwards
// so that the bar shows it. Both parts go through filterTree(), so this window sees their events
// first.
void DVBoxWindow::buildChrome(double titleScale)
{
    titleBar_ = new DVGridTitleBar(this, flags_, titleScale);
    titleBar_->setParent(this);
    connect(titleBar_, &DVGridTitleBar::changeShowSize, this, &DVBoxWindow::toggleFold);
    connect(titleBar_, &DVGridTitleBar::changeLock, this, &DVBoxWindow::toggleLock);
    connect(titleBar_, &DVGridTitleBar::showMenu, this, &DVBoxWindow::showBoxMenu);
    connect(titleBar_, &DVGridTitleBar::sigSearchChanged, this, &DVBoxWindow::onSearchTextChanged);
    connect(titleBar_, &DVGridTitleBar::sigSwitchTab, this, &DVBoxWindow::switchTab);
    filterTree(titleBar_);
    layout()->addWidget(titleBar_);

    tabWidget_ = new DVBoxTabWidget(this, scale_);
    filterTree(tabWidget_);
    connect(tabWidget_, &DVBoxTabWidget::tabAddRequested, this, &DVBoxWindow::addNewTab);
    connect(tabWidget_, &QTabWidget::tabCloseRequested, this, &DVBoxWindow::closeTab);
    connect(tabWidget_, &DVBoxTabWidget::tabDropped, this, &DVBoxWindow::onTabDropped);
    // The tab shown and the tabs' order are kept with the box's content,
    // saved a moment after each change as the rest of it is.
    connect(tabWidget_, &QTabWidget::currentChanged, this, [this](int index) {
        // Qt reports index -1 when the last tab has gone; there is no title to take from a tab
        // then.
        if (index >= 0) {
            updateTitle();
            emit sigContentChanged();
        }
    });
    connect(tabWidget_, &DVBoxTabWidget::tabsChanged, this, &DVBoxWindow::sigContentChanged);
    // The cast is needed for the stretch argument, which QLayout::addWidget() lacks. A stretch of
    // 1 gives the tabs the height that the title bar leaves.
    static_cast<QVBoxLayout *>(layout())->addWidget(tabWidget_, 1);
    setFocusPolicy(Qt::ClickFocus);
}

// Reaches only the children that exist at the time of the call, which is why createList() calls it
// again for a new list. Qt keeps a single entry if the same filter is installed twice on one
// object.
void DVBoxWindow::filterTree(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->installEventFilter(this);
    }
}

// The title bar plus the border above and below it: 30 + 2 * 2 = 34. It reads the current values,
// so the title bar's scale and borderWidth_ must be up to date before a folded box is resized to
// it.
int DVBoxWindow::foldedHeight() const
{
    return titleBar_->height() + 2 * borderWidth_;
}

// The strip height and the handles are given as callbacks, so they follow later changes of scale
// and border. Their static casts hold because the traits are set on this window alone.
void DVBoxWindow::takePartInFitting(const QRect &opening)
{
    platform::FitTraits traits;
    traits.anchored = true;
    traits.stripHeight = [](const QWidget *w) { return static_cast<const DVBoxWindow *>(w)->foldedHeight(); };
    traits.handles = [](const QWidget *w) {
        const auto *box = static_cast<const DVBoxWindow *>(w);
        QVector<platform::StripHandle> handles;
        if (box->titleBar_) {
            // The lock, menu and fold buttons at its right end, and the title
            // in the middle to drag it by.
            const QPushButton *fold = box->titleBar_->foldButton();
            // Three buttons of 24 pixels and the 12 extra make 84; without a fold button the width
            // is 0.
            const int buttons = fold ? 3 * fold->width() + 12 : 0;
            handles.append({0, buttons, true});
            for (const QRect &grip : box->dragGripParts()) {
                handles.append({grip.x(), grip.width(), false});
            }
        }
        return handles;
    };
    platform::setFitTraits(this, traits);
    // Where it opens is what it wants until a stored place or the user says otherwise.
    wantRect(this, opening, scale_, false);
    rememberPlaceAs(this, placeKey());
}

// A remembered place is found again only while the id stays the same, so dump() must write the id
// and load() must restore it.
QString DVBoxWindow::placeKey() const
{
    return QStringLiteral("DVBoxWindow@") + QString::fromStdString(id_);
}

// Brings the window into the state the fold flag already has, without flipping it. It must follow
// takePartInFitting(): expandedHeight_ is read back from the wanted rectangle set there, since the
// height on screen may be that of the title strip alone.
void DVBoxWindow::applyFoldAtConstruction()
{
    if (isFolded()) {
        tabWidget_->hide();
        resize(width(), foldedHeight());
        platform::setWindowFolded(this, true);
    } else {
        tabWidget_->show();
    }
    expandedHeight_ = wantedRect(this).height();
}

int DVBoxWindow::currentTabIndex() const
{
    return tabWidget_ ? tabWidget_->currentIndex() : -1;
}

QString DVBoxWindow::defaultTabName(int n)
{
    return tr("新建格子 %1").arg(n);
}

// ---- records ----

void DVBoxWindow::addItems(DeskBoxList *list, const JSTabNode &tab) const
{
    for (const JSItemNode &item : tab.items) {
        list->addPathItem(item.path, item.name, nullptr, -1, item.color);
    }
}

// Puts the tab at index; passing the tab count puts it at the end. The two lowest bits of the
// stored tab data are dropped on the way in, so 7 becomes 4.
void DVBoxWindow::appendTabFromRecord(const JSTabNode &tab, int index)
{
    DeskBoxList *list = createList(tab.type, tab.viewType);
    addItems(list, tab);
    const int at = tabWidget_->insertTab(index, list, tab.name);
    tabWidget_->tabBar()->setTabData(at, tab.tabData & ~3);
}

// With full set, the record also decides lock, fold, kept height and current tab. Without it the
// record is merged: a tab's items go to the first list of the same type, and a new tab is made
// only if there is none. A non-empty id is taken over in both cases.
void DVBoxWindow::load(const JSGridWindowNode &record, bool full)
{
    if (full) {
        flags_[0] = record.locker ? 1 : 0;
        flags_[1] = record.folder ? 1 : 0;
        expandedHeight_ = record.expandedHeight;
    }
    if (!record.id.empty()) {
        id_ = record.id;
    }
    for (const JSTabNode &tab : record.tabs) {
        DeskBoxList *same = nullptr;
        if (!full) {
            forEachList([&](DeskBoxList *list, int) {
                if (list->tabType() == tab.type) {
                    same = list;
                    return false;
                }
                return true;
            });
        }
        if (same) {
            addItems(same, tab);
        } else {
            appendTabFromRecord(tab, tabWidget_->count());
        }
    }
    // A tab that kept its given name shows it in the language of now, also
    // when it was stored under another.
    retranslateDefaultTabNames();
    tabWidget_->boxTabBar()->setBoxId(QString::fromStdString(id_));
    tabWidget_->boxTabBar()->setLocked(isLocked());
    if (full && tabWidget_->count() > 0) {
        // A stored index of 5 with three tabs becomes 2 and a negative one 0. The count is tested
        // first because std::clamp needs an upper bound no lower than the lower one.
        tabWidget_->setCurrentIndex(std::clamp(record.current, 0, tabWidget_->count() - 1));
    }
    notifyContentChanged();
}

// Appends to record.tabs, so the caller should pass a record without tabs or they pile up. The
// height comes from the wanted rectangle, which lets a folded box keep the height it unfolds to,
// and a box without tabs stores 0 as its current index.
void DVBoxWindow::dump(JSGridWindowNode &record)
{
    record.id = id_;
    record.current = std::max(0, currentTabIndex());
    record.locker = isLocked();
    record.folder = isFolded();
    record.expandedHeight = wantedRect(this).height();
    forEachList([&](DeskBoxList *list, int index) {
        JSTabNode tab;
        list->dumpTab(tab);
        tab.name = tabWidget_->tabText(index);
        tab.tabData = tabWidget_->tabBar()->tabData(index).toInt();
        record.tabs.push_back(std::move(tab));
        return true;
    });
}

// Visits the lists in tab order with their tab index and stops once the callback returns false.
// Pages that are not a DeskBoxList are skipped, and before the tab widget exists nothing is
// visited. The count is read again at each step.
void DVBoxWindow::forEachList(const std::function<bool(DeskBoxList *, int)> &callback) const
{
    for (int i = 0; tabWidget_ && i < tabWidget_->count(); ++i) {
        if (auto *list = qobject_cast<DeskBoxList *>(tabWidget_->widget(i))) {
            if (!callback(list, i)) {
                return;
            }
        }
    }
}

DeskBoxList *DVBoxWindow::createList(int tabType, int viewType)
{
    auto *list = new DeskBoxList(this, tabType, viewType);
    filterTree(list);
    QAbstractItemModel *model = list->model();
    // Row changes are picked up at the model, so they reach scheduleContentChanged() whichever
    // code made them.
    connect(model, &QAbstractItemModel::rowsInserted, this, &DVBoxWindow::scheduleContentChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DVBoxWindow::scheduleContentChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &DVBoxWindow::scheduleContentChanged);
    return list;
}

// Moves a tab out into a record and returns false, with the record untouched, if the index is out
// of range or the page is no item list. Name and tab data are read before removeTab(), after which
// the index no longer means this tab.
bool DVBoxWindow::takeTab(int index, JSTabNode &tab)
{
    if (index < 0 || index >= tabWidget_->count()) {
        return false;
    }
    auto *list = qobject_cast<DeskBoxList *>(tabWidget_->widget(index));
    if (!list) {
        return false;
    }
    tab.items.clear();
    list->dumpTab(tab);
    tab.name = tabWidget_->tabText(index);
    tab.tabData = tabWidget_->tabBar()->tabData(index).toInt();
    tabWidget_->removeTab(index);
    // removeTab() does not delete the page. deleteLater() keeps the list alive until the event
    // loop runs again, so a call still under way inside it can finish.
    list->deleteLater();
    notifyContentChanged();
    return true;
}

// An index below 0 or above the count means the end: 7 with three tabs becomes 3. The new tab is
// made current and the index really used is returned.
int DVBoxWindow::insertTab(const JSTabNode &tab, int index)
{
    if (index < 0 || index > tabWidget_->count()) {
        index = tabWidget_->count();
    }
    appendTabFromRecord(tab, index);
    tabWidget_->setCurrentIndex(index);
    notifyContentChanged();
    return index;
}

// ---- operations over all lists ----

void DVBoxWindow::OnFilesChange(const QStringList &added, const QStringList &removed)
{
    forEachList([&](DeskBoxList *list, int) {
        list->removePaths(added, removed);
        return true;
    });
}

// The walk ends at the first list that handles the rename; lists after it are not asked.
bool DVBoxWindow::OnRenameFileEvent(const QString &oldPath, const QString &newPath)
{
    bool handled = false;
    forEachList([&](DeskBoxList *list, int) {
        handled = list->OnFileRenamed(oldPath, newPath);
        return !handled;
    });
    return handled;
}

// Adds to what the caller's list already holds. Items without a path are left out, and a path that
// occurs twice is added twice.
void DVBoxWindow::collectItemPaths(QStringList &paths) const
{
    forEachList([&](DeskBoxList *list, int) {
        for (const BoxGridItem *record : list->records()) {
            if (!record->path.isEmpty()) {
                paths << record->path;
            }
        }
        return true;
    });
}

// The hash serves as a set: the value 1 carries no meaning, and items with equal keys share one
// entry.
void DVBoxWindow::dumpKeyMap(QHash<QString, int> &keys) const
{
    forEachList([&](DeskBoxList *list, int) {
        for (const BoxGridItem *record : list->records()) {
            keys.insert(record->Key(), 1);
        }
        return true;
    });
}

void DVBoxWindow::refreshIcons(const std::function<bool(const BoxGridItem &)> &which)
{
    forEachList([&](DeskBoxList *list, int) {
        // The row keeps the record's picture, as a rename gives it.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *row = list->item(i);
            BoxGridItem *record = list->recordOf(row);
            if (record && which(*record)) {
                record->RefreshIcon(true);
                record->buildPixmaps();
                row->setIcon(record->icon);
            }
        }
        list->viewport()->update();
        return true;
    });
}

void DVBoxWindow::updateAllIcons()
{
    refreshIcons([](const BoxGridItem &) { return true; });
}

void DVBoxWindow::updateIcon(const QString &path, bool all)
{
    // With `all`: every item whose icon comes from the file itself.
    refreshIcons([&](const BoxGridItem &record) { return all ? record.dynamicIcon : record.path == path; });
}

// Counts only the paths that addPathItem() accepted, so the result can be smaller than the number
// passed. It is 0 when the current page is no item list or there is no page.
int DVBoxWindow::addFilesToCurrentList(const QStringList &paths)
{
    auto *list = qobject_cast<DeskBoxList *>(tabWidget_->currentWidget());
    if (!list) {
        return 0;
    }
    int added = 0;
    for (const QString &path : paths) {
        if (!path.isEmpty() && list->addPathItem(path, QString(), nullptr, -1, QString())) {
            ++added;
        }
    }
    return added;
}

// ---- placement and scale ----

bool DVBoxWindow::applyPosition(const JSBoxPosNode &pos, bool defaults)
{
    if (hasRememberedPlace(placeKey())) {
        // What it wants was kept later than this layout's record (the place
        // the user or its opening last gave it, on whatever screens): that
        // holds, whatever screens come.
        return false;
    }
    QRect r = pos.geometry;
    // The factor below 0.5 is not used, so a tiny or missing scale cannot shrink the limit to
    // nothing. The kept height must exceed 50 to count as a real one.
    if (!defaults && pos.folder && expandedHeight_ > 50 &&
        r.height() < static_cast<int>(std::lround(kMinHeight * std::max(pos.scale, 0.5)))) {
        // A record of an earlier run kept a folded box at its title's height:
        // it unfolds to the height kept with its content.
        r.setHeight(expandedHeight_);
    }
    // Posted, so onGeometryEvent() does the work later from the event loop, and Qt owns and
    // deletes the event. True therefore means queued, not placed. A scale of 0 or less is passed
    // on as 1.0.
    QCoreApplication::postEvent(this, new GridGeoChangeEvent(defaults, r, pos.scale > 0 ? pos.scale : 1.0, pos.user));
    return true;
}

QRect DVBoxWindow::primaryWorkRect() const
{
    return primaryScreenRecord().relWorkRect;
}

void DVBoxWindow::onGeometryEvent(const GridGeoChangeEvent &e)
{
    if (e.useDefault) {
        // No record for these screens: a box that lies mostly off the primary
        // screen opens centred on it.
        const bool atDefault = standsAtDefaultPlace(this);
        const QRect wanted = wantedRect(this);
        const QRect work = primaryWorkRect();
        const QRect inside = work.intersected(wanted);
        // A box 800 wide with 400 of it on the primary screen falls short of 480 and is centred;
        // with 500 inside it stays, provided its height passes the same test.
        if (inside.width() < 0.6 * wanted.width() || inside.height() < 0.6 * wanted.height()) {
            const QRect candidate(centredTopLeft(work, wanted.size()), wanted.size());
            wantRect(this, candidate, platform::wantedPlace(this).scale, false);
            // The wanted rectangle changes in any case, but the window is moved here only if it
            // still stood at its default place. move() is followed by a new mark so that it goes
            // on counting as such.
            if (atDefault) {
                move(candidate.topLeft());
                markDefaultPlace(this);
            }
        }
    } else if (e.geo.width() > 50) {
        // A stored width of 50 or less is not taken as a place, and the wanted rectangle stays as
        // it was.
        wantRect(this, e.geo, e.scale, e.byUser);
        forgetDefaultPlace(this); // a stored place is the user's
    }
    if (dpiWindowList().contains(this)) {
        setDpiProperties(this, widgetScale(this));
    }
}

// scale_ is set before the event is posted, so further moves on the same screen find no difference
// and post nothing. Posting keeps the rescaling of bars and lists out of the moveEvent() that
// calls this.
void DVBoxWindow::updateScale()
{
    const double s = ScreenList::instance().scaleForRect(geometry());
    if (std::fabs(s - scale_) > 0.001) {
        scale_ = s;
        QCoreApplication::postEvent(this, new ScreenChangedEvent(s));
    }
}

// The title bar gets its scale before the folded resize, because foldedHeight() reads the bar's
// height.
void DVBoxWindow::onScreenChanged(double scale)
{
    scale_ = scale;
    tabWidget_->boxTabBar()->setScale(scale);
    titleBar_->setScale(scale);
    forEachList([&](DeskBoxList *list, int) {
        list->setBoxScale(scale);
        return true;
    });
    cornerRadius_ = static_cast<int>(std::lround(ThemeManager::instance().theme().box.radius * scale_));
    if (isFolded()) {
        resize(width(), foldedHeight());
    }
    platform::refitWindowsSoon(); // its title strip may have another height
    placeShadow();
}

bool DVBoxWindow::event(QEvent *event)
{
    if (event->type() == GridGeoChangeEvent::kType) {
        onGeometryEvent(*static_cast<GridGeoChangeEvent *>(event));
        return true;
    }
    if (event->type() == ScreenChangedEvent::kType) {
        onScreenChanged(static_cast<ScreenChangedEvent *>(event)->scale);
        return true;
    }
    return QWidget::event(event);
}

void DVBoxWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move can carry the box onto a screen of another scale, so each one checks.
    updateScale();
    placeShadow();
    if (paletteTimer_) {
        paletteTimer_->start();
    }
    emit sigGeometryChanged();
}

void DVBoxWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (dropOverlay_ && dropOverlay_->isVisible()) {
        placeDropOverlay();
    }
    placeShadow();
    if (paletteTimer_) {
        paletteTimer_->start();
    }
    emit sigGeometryChanged();
}

// ---- fold, lock, look ----

void DVBoxWindow::toggleFold()
{
    // The flag flips first, since all that follows asks isFolded() for the new state. Only folding
    // sets a size here; the height after unfolding is left to setWindowFolded().
    flags_[1] = isFolded() ? 0 : 1;
    if (isFolded()) {
        tabWidget_->hide();
        resize(width(), foldedHeight());
    } else {
        tabWidget_->show();
    }
    // Folded it shows its title strip; unfolded it hangs down from the strip
    // to the height it wants, as far as the screen has room below it.
    platform::setWindowFolded(this, isFolded());
    // Taken from the wanted rectangle, not from height(), which is the strip's height while the
    // box is folded.
    expandedHeight_ = wantedRect(this).height();
    titleBar_->applyBoxState();
}

void DVBoxWindow::toggleLock()
{
    flags_[0] = isLocked() ? 0 : 1;
    titleBar_->applyBoxState();
    tabWidget_->boxTabBar()->setLocked(isLocked());
    // dump() writes the lock state, so a change of it counts as changed content.
    emit sigContentChanged();
}

void DVBoxWindow::onColorChanged(const QColor &color)
{
    backgroundColor_ = color;
    refreshTextPalette();
    update();
    emit sigBgColorChanged(color);
}

void DVBoxWindow::onBorderChanged()
{
    CDataConfig *config = dataConfig();
    borderColor_ = config->GetBoxBorderColor();
    borderWidth_ = config->GetBoxBorderWidth();
    cornerRadius_ = static_cast<int>(std::lround(ThemeManager::instance().theme().box.radius * scale_));
    // The margins equal the border width, which keeps the children off the painted border. A
    // folded box must be resized too: going from 1 to 3 pixels makes it 4 higher.
    layout()->setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
    if (isFolded()) {
        resize(width(), foldedHeight());
    }
    // An empty blurredRect_ cannot match the box's rectangle, so the next paint with blur enabled
    // takes the wallpaper again.
    blurred_ = QPixmap();
    blurredRect_ = QRect();
    placeShadow();
    if (parentWidget()) {
        parentWidget()->update(geometry());
    }
    update();
}

// Called whenever position, size, scale or border changes, as the shadow is a separate widget that
// does not follow by itself. It is passed as not visible while the box is hidden or the theme has
// shadows off.
void DVBoxWindow::placeShadow()
{
    DVBoxShadow *shadow = this->shadow();
    if (!shadow) {
        return;
    }
    const ThemeShadow &settings = ThemeManager::instance().theme().box.shadow;
    shadow->updateShadow(geometry(), cornerRadius_, settings, isVisible() && settings.enabled);
}

void DVBoxWindow::paintEvent(QPaintEvent *)
{
    // The wallpaper arrived or changed, or the screens moved the box: its
    // texts take their colours anew once the box rests.
    if (paletteTimer_ && !paletteTimer_->isActive() && backdropKey() != paletteKey_) {
        paletteTimer_->start();
    }
    const ThemeBoxStyle &style = ThemeManager::instance().theme().box;
    if (style.blur.enabled) {
        QRect global = geometry();
        if (parentWidget()) {
            // As a child of the hub the box has hub coordinates, while the wallpaper is asked for
            // by global ones. With the virtual origin at -1920,0 a box at x 2000 lies at global x
            // 80.
            global.translate(ScreenList::instance().virtualOrigin());
        }
        IBoxHub *hub = boxHub();
        const QPixmap wallpaper = hub ? hub->wallpaperPixmapForRect(global) : QPixmap();
        if (global != blurredRect_ || wallpaper.cacheKey() != blurredKey_) {
            blurred_ = wallpaper.isNull() ? QPixmap() : softenPixmap(wallpaper, style.blur.downscale);
            blurredRect_ = global;
            blurredKey_ = wallpaper.cacheKey();
        }
    } else {
        blurred_ = QPixmap();
    }
    const QPixmap image = themeImage_.scaled(ThemeManager::instance().boxPixmap(), size());
    QPainter painter(this);
    paintThemePanel(painter, QRectF(rect()), cornerRadius_, backgroundColor_, borderWidth_, borderColor_, blurred_,
                    image);
    // A faint light edge inside the border keeps the box's outline visible on
    // dark wallpapers too (the dark border shows it on light ones).
    const double inset = borderWidth_ + 0.5;
    // The extra half pixel centres the one-pixel pen on a pixel row just inside the border: with a
    // border of 1 the inset is 1.5, and a corner radius of 8 becomes 6.5 so that the arcs stay
    // parallel.
    const QRectF edge = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (edge.width() > 2 && edge.height() > 2) {
        painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0.5);
        painter.setPen(QPen(QColor(255, 255, 255, 46), 1));
        painter.setBrush(Qt::NoBrush);
        const double r = std::max(0.0, cornerRadius_ - inset);
        painter.drawRoundedRect(edge, r, r);
    }
}

void DVBoxWindow::enterEvent(QEvent *event)
{
    setMouseTracking(true);
    update();
    QWidget::enterEvent(event);
}

void DVBoxWindow::leaveEvent(QEvent *event)
{
    setMouseTracking(false);
    update();
    QWidget::leaveEvent(event);
}

void DVBoxWindow::changeEvent(QEvent *event)
{
    // The title bar is tested because a language event may come before buildChrome() has made the
    // parts that retranslate() uses.
    if (event->type() == QEvent::LanguageChange && titleBar_) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void DVBoxWindow::retranslateDefaultTabNames()
{
    // Anchored at both ends, so "New grid 3" is taken as a given name with number 3, while "New
    // grid 3b" is left alone. A name typed by the user in exactly this form is treated as a given
    // one.
    static const QRegularExpression kDefaultName(QStringLiteral("^(?:新建格子|New grid)\\s*(\\d+)$"));
    for (int i = 0; i < tabWidget_->count(); ++i) {
        const QRegularExpressionMatch m = kDefaultName.match(tabWidget_->tabText(i));
        if (m.hasMatch()) {
            tabWidget_->setTabText(i, defaultTabName(m.captured(1).toInt()));
        }
    }
}

// Tab names come before updateTitle(), so a title taken from the current tab is already in the new
// language.
void DVBoxWindow::retranslate()
{
    retranslateDefaultTabNames();
    updateTitle();
    titleBar_->retranslateUi();
    // The text is looked up in DVBoxTabWidget's translation context, not in this class's.
    tabWidget_->addButton()->setToolTip(DVBoxTabWidget::tr("新建格子"));
    forEachList([](DeskBoxList *list, int) {
        list->updateHintText();
        return true;
    });
}
