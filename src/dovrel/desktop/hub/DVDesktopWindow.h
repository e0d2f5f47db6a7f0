#pragma once
// The hub of the desktop layer: a frameless child of the host window that
// covers the virtual desktop (its (0, 0) is the virtual desktop's origin),
// draws the desktop items on the program's own grid and owns the layer's
// managers, its worker thread and the intake of desktop-folder changes.
// Background file tasks reach it through INewFileNotify, the file-size
// monitor and the icon cache through their callbacks; everything they hand
// over arrives on the GUI thread as posted events. GUI thread only, except
// HandleTask (the worker) and the three callbacks.
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/core/base/KQueueThread.h"
#include "dovrel/core/screens/ScreenInfo.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/hub/IHubWindow.h"
#include "dovrel/items/files/FileActionInfo.h"
#include "dovrel/items/files/FileSizeMonitor.h"
#include "dovrel/items/files/FilesMonitor.h"
#include "dovrel/items/shell/DVIconCache.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DeskItemManager;
class DeskGridItem;
class DesktopMenu;
class IDeskBoxLayer;
class IHubFeatures;
class IHotkeyActions;
class INoteManager;
class ITodoManager;
class QDrag;
class QTimer;
class IVirtualFileSource;
class PaintedOutline;
namespace platform {
class FitHold;
struct ShellMenuItem;
class ShellBackgroundMenu;
} // namespace platform

// Reload the desk layout of a screen slot (worker, or at once on the GUI thread).
struct ViewEnvUpdateTask : BaseTask {
    ViewEnvUpdateTask() { type = kViewEnvUpdateTask; }
    bool postResult = false;
    std::string layoutPath;
    QString slotKey;
    std::vector<ScreenInfo> screens;
};

// Write a document (UTF-8 text) to a path.
struct SaveDataTask : BaseTask {
    SaveDataTask() { type = kSaveDataTask; }
    std::string text;
    std::string path;
};

// A short pause on the worker, then the icons show again.
struct DeskRefreshTask : BaseTask {
    DeskRefreshTask() { type = kDeskRefreshTask; }
};

class DVDesktopWindow : public QWidget,
                        public IHubWindow,
                        public IDesktopWindow,
                        public INewFileNotify,
                        public dvbase::KQueueThread<BaseTask>::Delegate,
                        public FileSizeMonitor::Callback,
                        public DVIconCache::Listener {
    Q_OBJECT
public:
    explicit DVDesktopWindow(QWidget *host);
    ~DVDesktopWindow() override;

    // IHubWindow
    QWidget *widget() override { return this; }
    IDesktopWindow *desktop() override { return this; }
    void ApplyHostGeometry() override;
    void onScreensChanged() override;
    void FreezeLayoutSaving() override;

    // IDesktopWindow
    IBoxManager *boxManager() override;
    INoteManager *noteManager() override { return noteManager_.get(); }
    ITodoManager *todoManager() override { return todoManager_.get(); }
    void OpenSettingsPage(int page) override;
    void ShowCleanWindow() override;
    void resetLayout() override;
    void DumpDesktopItemsDiag(const QString &reason) override;
    void SaveDesktopLayout(bool async, bool force) override;
    void SaveWidgetsLayout(bool force) override;
    void ShowUpdateDoneToast() override;
    std::vector<std::pair<QString, std::string>> ListBoxes() override;
    QString BoxLabelForName(const std::string &boxId) override;
    void LinkTodoListToBox(const std::string &listId, const std::string &boxId) override;
    QVector<QRect> ItemRects() const override;
    // The cells of the shown items and the shown child windows (boxes,
    // toolbox, notes, to-do and widget windows).
    QVector<QRect> TakenRects(const QWidget *except) const override;
    QVector<QRect> WindowRects(const QWidget *except) const override;
    QVector<QRect> KeepClearRects(const QWidget *except) const override;
    QVector<QRect> NeverCoverRects(const QWidget *except) const override;
    // Settled once the first restore of the widget layout has placed the
    // windows again with the boxes' saved places in.
    bool firstPlacesSettled() const override { return firstPlacesSettled_; }
    void DesktopOwnItemsMade() override;

    // INewFileNotify (any thread)
    void OnFilesCreating(const QStringList &sources, const QString &dest, const FileActionInfo &action) override;
    void OnFilesCreated(const QStringList &sources, const QString &dest, const FileActionInfo &action,
                        int result) override;
    // FileSizeMonitor::Callback (its loop thread)
    void OnFileSizeSettled(const QString &path) override;
    // DVIconCache::Listener (the cache's threads)
    void OnIconChanged(const QString &path, bool all) override;
    // The worker's delegate; also called on the GUI thread with unqueued tasks.
    void HandleTask(void *context, BaseTask *task) override;

    // The folder monitor's batch of added and removed desktop files.
    void OnFilesChange(const QStringList &addFiles, const QStringList &removeFiles, bool desk);
    // Rebuilds the keys of the items held in boxes.
    void CollectBoxKeys();
    // Takes off the grid every item whose file a box holds now.
    void dropItemsHeldByBoxes();
    // Starts renaming the item of a file the program just created, once it shows.
    void RenameCreatedItem(const QString &path);
    // Command handlers of the desktop menu.
    void RequestQuit();
    void ShowFeedback();
    void ShowSettingCenter();
    // Renames the item in place. Its editor waits in a loop of its own: the
    // item is found again by its key afterwards, and a file gone meanwhile
    // gets the box of a rename that failed for it.
    void RenameItem(DeskGridItem *item);
    // Opens the item as a double-click does; a failure is said in a box.
    void OpenItem(DeskGridItem *item);
    // Pastes the clipboard's files (or files offered by their contents) into the desktop folder.
    void PasteFiles();
    // A new document "新建 <type name><extension>" on the desktop, from the type's template.
    void CreateNewObject(const QString &typeName, const QString &extension);
    // A copy of a file of the user's templates folder, under the template's
    // name (made free), placed at the menu point and renamed in place.
    void CreateFromTemplate(const QString &templatePath);
    // Deletes the selected items' files (to the Trash, or for good after asking).
    void DeleteSelected(bool permanent);
    // The drag of the selected items, starting at `item`.
    void StartItemDrag(DeskGridItem *item);
    // An item drag as built before it runs (no drag runs offscreen): the
    // mime data (owned by the caller), the faded image and its hot spot.
    struct ItemDrag {
        class QMimeData *mime = nullptr;
        QPixmap pixmap;
        QPoint hotSpot;
        int items = 0;
    };
    ItemDrag BuildItemDrag(DeskGridItem *item);
    // Draws the hint (text parts; move or copy icon) on a drag's cursor, or
    // the plain arrow for no text; nothing without a drag or when the text
    // is the one already shown on it.
    void updateDragHint(QDrag *drag, const QStringList &parts, bool move);
    // The cursor picture with a hint: arrow, icon square and text box.
    QImage dragHintImage(const QString &text, bool move) const;
    // The hub's item drag while it runs (null otherwise) and its hint.
    QDrag *currentItemDrag() const;
    QString dragHintText() const;
    static void setCurrentItemDragForTest(QDrag *drag);
    // What dropped paths do on an item: Trash, open with, into a folder.
    void dropOnItem(DeskGridItem *target, const QStringList &paths, Qt::DropAction action);
    QPoint lastMenuPos() const { return lastMenuPos_; }
    // The shell's desktop background menu with the hub's view entries.
    void ShowExplorerDesktopMenu(const QPoint &globalPos);
    // Takes the program's entry out, fixes the pictures and puts in the hub's
    // View, Arrange by and Refresh; false when the menu has no View submenu.
    bool PrepareExplorerMenu(std::vector<platform::ShellMenuItem> &items, const QPoint &globalPos);
    // Carries out a command of that menu (0: dismissed).
    void RunExplorerMenuCommand(int id, const platform::ShellBackgroundMenu &shell);

    // Desk layout saving around a monitor change, and its diagnostics.
    void UnfreezeLayoutSaving();
    bool layoutFrozen() const { return layoutFrozen_; }
    void DumpTopologyDiag(const QString &reason);
    // The view commands: refresh, icon size, sort order, auto-arrange.
    void OnRefreshDesktop();
    void OnIconSize(int size);
    void OnSortBy(int type);
    void OnAutoArrange(bool on);
    // The user may hide the icons by double clicking the empty desktop.
    bool dblClickHideIcons() const override { return dblClickHideIcons_; }
    // Saved at once, like every other setting: a kill before the periodic
    // save must not lose the switch.
    void setDblClickHideIcons(bool on) override;
    // The flag in the settings ("DVDesktopWindow/dbl_click_hide").
    void LoadDblClickHide();
    void SaveDblClickHide();
    // Moves the arrangeable desktop items into the first box (a new box when
    // there is none); the items the box took leave the grid, the files stay.
    void TidyIconsIntoBox();
    // Moves the desktop items that lie under a box to the nearest free cells
    // (the boxes settled in new places, or the cells grew with the icon size).
    void MoveItemsOffBoxes();
    // The same whatever the fitting waits for.
    void MoveItemsOffBoxesNow();
    // Gives the items that wait for a cell the free cells no box lies over.
    void PlaceWaitingItems();
    // The tray's "new box": a box at the centre of the primary screen's work
    // area (virtual-desktop coordinates; (0, 0) without a primary screen).
    void NewBoxFromTray();
    // A new box 560 x 360 with the hub point 280 px from its left, 16 px below its top.
    void NewBoxAt(const QPoint &hubPoint);
    // The tray icon's double click: the action of "general/tray-double-click".
    void OnTrayActivated();
    // Every box's title-bar to-do badge: the to-do manager's count for its id.
    void RefreshBoxTodoBadges();
    // The to-do manager's lists as (name, list id), "待办" for an empty name.
    std::vector<std::pair<QString, std::string>> ListTodoLists();

    // The widget layout document of the current screen slot: beside the box
    // positions, "box-pos" in the name replaced by "widgets" (empty while
    // the boxes have no position document).
    QString WidgetsLayoutPath() const;
    // Places the hub's widget windows from that document and allows saving.
    void RestoreWidgetsLayout();
    bool widgetsLayoutReady() const { return widgetsLayoutReady_; }
    // The floating windows that took a provisional first place before the
    // desktop settled are placed again, once the boxes' saved places are in.
    void SettleFirstPlaces();
    // A box that stands where it was made before the items came in (the
    // first box of a first start) and lies over items goes where it covers
    // none, made smaller where it must; where the screen has no such room it
    // keeps its place, made smaller as far as every item needs to find a cell
    // outside it.
    void PlaceDefaultBoxesClearOfItems();
    // The language changed: the recycle bin and the other namespace items
    // that show their built-in names show them in the new language.
    void RetranslateItemNames();
    // After a screen change, once the items, the boxes' places and the
    // widget layout of the new screens are in: every window stands where the
    // one fitting puts it from what it wants (platform::refitWindows), then
    // the items under a box move off it.
    void FitWindowsAfterScreenChange();
    // The screens change: the fitting waits for FitWindowsAfterScreenChange.
    void HoldFittingForScreenChange();
    // The floating windows on the hub, from the bottom of the stack up, the
    // boxes among them when asked (never their shadows).
    QList<QWidget *> ChildWindows(bool withBoxes) const;
    // A screen change waits for what the windows want on the new screens.
    bool screenFitPending() const { return screenFitHold_ != nullptr; }
    QString lastWidgetsLayoutText() const { return lastWidgetsLayoutText_; }
    static QPoint trayNewBoxPoint(const std::vector<ScreenInfo> &screens);
    DesktopMenu *desktopMenu() const { return desktopMenu_; }

    // The UI stall watch, one tick.
    void StallWatchTick();
    // The arrow cursor and the drag images (800 ms after construction).
    void LoadVisuals();
    const QPixmap &cursorPixmap() const { return cursorPixmap_; }
    // The largest column and row of the cursor picture that hold a visible pixel.
    QPoint cursorExtent() const { return cursorExtent_; }
    const QPixmap &dragCopyPixmap() const { return dragCopyPixmap_; }
    const QPixmap &dragMovePixmap() const { return dragMovePixmap_; }

    std::shared_ptr<DeskItemManager> items() const { return itemManager_; }
    IDeskBoxLayer *boxLayer() const { return boxManager_.get(); }
    IHubFeatures *features() const { return features_.get(); }
    bool hasLayoutDiagTimer() const { return layoutDiagTimer_ != nullptr; }
    // Overlays drawn by the paint pass (hub coordinates; null when none).
    // Change them through setOverlay, which repaints every pixel their pens
    // covered and cover now.
    QRect rubberBand;
    QRect ghostBoxRect;
    QRect dropCellRect;
    static const PaintedOutline &rubberBandLook();
    static const PaintedOutline &ghostBoxLook();
    static const PaintedOutline &dropCellLook();

    // Tests: the wall clock of the stall watch (ms since the epoch), the
    // delay of the unnamed-screen retry, the icon refresh request.
    using WallClock = qint64 (*)();
    static void setWallClockForTest(WallClock clock);
    static void setScreenRetryDelayForTest(int ms);
    // Asks the icon cache to extract a path's icon again.
    using IconUpdate = void (*)(const QString &path);
    static void setIconUpdateForTest(IconUpdate update);
    static int screenRetryCount();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void keepFocusFromHiddenWidget(QWidget *hidden);
    bool isBareLayerAt(const QPoint &global) const;
    DeskGridItem *itemHitAt(const QPoint &pos) const;
    static QString describeWidgetChain(QWidget *widget, const QPoint &global);
    void updateHover(const QPoint &pos, bool useItemRects);
    void selectShiftRange(DeskGridItem *item);
    class QMenu *buildHiddenIconsMenu();
    bool renameOnDisk(const QString &oldPath, const QString &newPath);
    // The item of `key` on the grid as it is now; null when none.
    DeskGridItem *itemByKey(const QString &key) const;
    void pasteContents(IVirtualFileSource &source);
    void initialise();
    void installItemManager(std::shared_ptr<DeskItemManager> manager);
    void deliverNewFile(const QString &path);
    void handleRename(const QString &oldPath, const QString &newPath);
    void removeDeletedPath(const QString &path);
    void scheduleShortcutIconRefreshes(const QString &path);
    void refreshItemIcon(class DeskGridItem *item, bool force);
    void onIconCacheEvent(const QString &path, bool all);
    void paintHoveredOnTop(QPainter &painter, const QRect &dirty);
    // Sets `overlay` (rubberBand, ghostBoxRect or dropCellRect) to `to` and
    // repaints what its look painted before and paints now, with `alsoChanged`.
    void setOverlay(QRect &overlay, const QRect &to, const PaintedOutline &look, const QRect &alsoChanged = QRect());
    // Ends a rubber band that is still drawn (a release the layer did not see).
    void endRubberBand();
    void restartSaveTimer();
    void connectMenu();
    void connectFeatures();
    void connectTodoChanges();
    // Boxes and their shadows are not widgets of the widget layout.
    bool isBoxOrShadow(const QWidget *w) const;
    // True when `cell` lies under boxes and every one of them still stands
    // where it was made before the desktop's items came in.
    bool CellOnlyUnderDefaultBoxes(const QRect &cell) const;
    // The cells of the shown items; the shown child windows that take room.
    QList<QWidget *> PlacedWindows(const QWidget *except) const;
    // What the own drag may do with all its items (item ability bits).
    unsigned ownDragAbilities();

    QFont labelFont_;
    QPixmap cursorPixmap_;
    QPoint cursorExtent_{-1, -1};
    QPixmap dragCopyPixmap_;
    QPixmap dragMovePixmap_;
    FilesMonitor folderMonitor_;
    std::shared_ptr<DeskItemManager> itemManager_;
    std::shared_ptr<IDeskBoxLayer> boxManager_;
    std::unique_ptr<INoteManager> noteManager_;
    std::unique_ptr<ITodoManager> todoManager_;
    std::unique_ptr<IHubFeatures> features_;
    std::unique_ptr<IHotkeyActions> hotkeys_;
    DesktopMenu *desktopMenu_ = nullptr;
    QPoint lastMenuPos_;
    dvbase::KQueueThread<BaseTask> worker_;
    std::recursive_mutex layoutMutex_;
    QHash<QString, int> boxKeyMap_;
    bool layoutFrozen_ = false;
    int dragAbilities_ = -1;
    bool dblClickHideIcons_ = false;
    QPoint pressPoint_;
    bool pressOnLayer_ = false;
    bool pressHitSelected_ = false;
    qint64 lastDblClickTick_ = 0;
    // The last desk layout handed to a write: its slot and its "data" part.
    QString lastLayoutSlotKey_;
    std::string lastLayoutText_;
    std::atomic<bool> layoutWriteFailed_{false};
    bool restoredToolbox_ = false;
    bool restoredTodo_ = false;
    bool restoredWeather_ = false;
    bool restoredNews_ = false;
    QPoint lastVirtualOrigin_;
    bool originKnown_ = false;
    std::unique_ptr<FileSizeMonitor> sizeMonitor_;
    QTimer *autosaveTimer_ = nullptr;
    QTimer *saveTimer_ = nullptr;
    QTimer *layoutDiagTimer_ = nullptr;
    QTimer *widgetsSaveTimer_ = nullptr;
    // The widget document's text last written or read; saving waits for the
    // first restore.
    QString lastWidgetsLayoutText_;
    // Why the last widget layout save failed, logged once; empty after a success.
    QString widgetsSaveFailure_;
    bool firstPlacesSettled_ = false;
    // The settling waited for the boxes' places or the start's launcher: it
    // waits for the boxes to be pushed apart and the item to be placed too.
    bool settleWaited_ = false;
    // Grids being built on the worker (a reload, a new screen slot) whose
    // result has not come back yet, and folder changes posted but not yet
    // given to the items: the first places wait for both.
    int gridReloadsPending_ = 0;
    int fileBatchesPending_ = 0;
    // A grid of the screens now attached has been installed.
    bool gridLoaded_ = false;
    // Since the first places first tried to settle.
    QElapsedTimer settleClock_;
    // No window is fitted until the start has settled its first places, nor
    // while a screen change waits for the places stored for the new screens;
    // since when it waits, and whether it waited for the boxes' places (they
    // are pushed apart a moment after they came).
    std::unique_ptr<platform::FitHold> startFitHold_;
    std::unique_ptr<platform::FitHold> screenFitHold_;
    bool screenFitWaited_ = false;
    QElapsedTimer screenFitClock_;
    bool widgetsLayoutReady_ = false;
    // The windows a reset of this run placed: a later restore leaves them
    // where the reset put them.
    QList<QPointer<QWidget>> resetPlaced_;
    QTimer *shutdownTimer_ = nullptr;
    QTimer *updateCheckTimer_ = nullptr;
    qint64 lastStallTick_ = 0;
    // The items carry their final icons (the icon cache was ready when they
    // were loaded, or its first full refresh reached them); the first whole
    // paint after that is traced as "desk.painted".
    bool iconsSettled_ = false;
    bool paintedTraced_ = false;
};

// The arrow cursor as a picture (this platform's cursors have no picture to ask for).
QPixmap arrowCursorPixmap();

// Makes the desktop folders the desktop's folder view, and the desk icon size
// the settings fall back to that view's.
void installDesktopHub();
