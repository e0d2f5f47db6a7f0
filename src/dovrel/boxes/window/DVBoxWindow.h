#pragma once
// One box on the desktop: a rounded, themed panel, a child of the hub window,
// holding a title bar over a tab widget whose pages are item lists, one per
// tab. The box loads from and dumps to its box record, places itself from
// position records, follows the scale of its screen, moves with its title
// bar, resizes at its edges, folds to its title bar, locks, takes outside
// file drops through its overlay and carries the box commands (menu, tabs,
// to-do link, search, title). GUI thread.
#include "dovrel/boxes/list/IBoxListOwner.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/theme/ThemePainter.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRecursiveMutex>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class BaseGridItem;
class BoxDropOverlay;
class BoxGridItem;
class FileClassify;
class DeskBoxList;
class DVBoxShadow;
class DVBoxTabWidget;
class DVGridTitleBar;
class QMenu;
class QTimer;
struct JSBoxPosNode;
struct JSGridWindowNode;
struct JSTabNode;

// What a box asks of the box manager that registered it.
class IBoxWindowManager {
public:
    virtual bool moveTabToBox(const std::string &srcBoxId, int srcIndex, const std::string &dstBoxId, int at) = 0;
    // Content and positions saved on the manager's worker (not forced).
    virtual void saveBoxesSoon() = 0;

protected:
    ~IBoxWindowManager() = default;
};

// Resize edge codes; kNoEdge when the point is on no edge.
enum BoxEdge : int {
    kEdgeTop = 0,
    kEdgeBottom = 1,
    kEdgeLeft = 2,
    kEdgeRight = 3,
    kEdgeTopLeft = 4,
    kEdgeTopRight = 5,
    kEdgeBottomLeft = 6,
    kEdgeBottomRight = 7,
    kNoEdge = 8,
};

class GridGeoChangeEvent;
class DVBoxWindow : public QWidget, public IBoxListOwner, public IKeepClearParts {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 640;
    static constexpr int kMinHeight = 360;
    static constexpr int kResizeMargin = 5;

    // `hub`: the parent (may be null); `record`: a box to load; `rect`: the
    // requested geometry in hub coordinates (null for the default).
    DVBoxWindow(QWidget *hub, const JSGridWindowNode *record = nullptr, const QRect &rect = QRect());
    ~DVBoxWindow() override;

    // IBoxListOwner
    double boxScale() const override { return scale_; }
    void boxContentChanged() override;
    void boxSaveRequested() override
    {
        if (manager_) {
            manager_->saveBoxesSoon();
        }
    }

    void load(const JSGridWindowNode &record, bool full);
    // Appends one tab record per list tab to `record` (with the tab texts and
    // values); the caller holds mutex().
    void dump(JSGridWindowNode &record);
    // Takes a screen layout's record (or, `defaults`, the place of a box with
    // none) as what it wants; false, taking nothing, when a place was kept
    // for it since (what the user or its opening last gave it holds).
    bool applyPosition(const JSBoxPosNode &pos, bool defaults);
    void updateScale();
    void forEachList(const std::function<bool(DeskBoxList *, int)> &callback) const;
    bool takeTab(int index, JSTabNode &tab);
    int insertTab(const JSTabNode &tab, int index);
    DeskBoxList *createList(int tabType, int viewType);

    void OnFilesChange(const QStringList &added, const QStringList &removed);
    bool OnRenameFileEvent(const QString &oldPath, const QString &newPath);
    void collectItemPaths(QStringList &paths) const;
    void dumpKeyMap(QHash<QString, int> &keys) const;
    void updateAllIcons();
    void updateIcon(const QString &path, bool all);
    int addFilesToCurrentList(const QStringList &paths);

    // Sorts items into the box's category tabs (folders, each file-type
    // group, other files), reusing a tab of the same category, and selects
    // the tab of the last item's category. `table`: null for the program's.
    void doArrange(const QList<BaseGridItem> &items, const FileClassify *table = nullptr);
    // The category code of an item: 1 folder, a file-type group, 2 other.
    static int arrangeCode(const BaseGridItem &item, const FileClassify &table);
    static QString arrangeTabName(int code, const FileClassify &table);

    // The edge under a point in box coordinates (kNoEdge when locked or folded).
    int edgeAt(const QPoint &pos) const;

    // Commands.
    void showBoxMenu();
    // The box menu (the caller owns it): tidy, new grid, to-do link, toolbox, settings.
    QMenu *buildBoxMenu();
    void linkTodoList();
    void notifyContentChanged();
    void scheduleContentChanged();
    // Shows every tab's count and the title's sum again (and the search hits).
    void refreshCounts();
    void updateTitle();
    void refreshSearch();
    int applySearch();
    void switchTab(int delta);
    void toggleFold();
    void toggleLock();
    // Gives the texts of the box (title, tabs, hints, item names, the title
    // bar's pictures) the colours of the box's panel as it shows now: its
    // colour over the wallpaper under it, or over the dark bare desktop while
    // no wallpaper has been drawn. A paint that finds the wallpaper or the
    // box's place on the screens changed since asks for it again.
    void refreshTextPalette();
    // The mean colour the panel shows (what refreshTextPalette went by).
    QColor panelBackdrop() const { return panelBackdrop_; }

    const std::string &id() const { return id_; }
    // What it is known as among the windows whose places are kept.
    QString placeKey() const;
    bool isLocked() const { return flags_[0] != 0; }
    bool isFolded() const { return flags_[1] != 0; }
    int expandedHeight() const { return expandedHeight_; }
    void setExpandedHeight(int height) { expandedHeight_ = height; }
    int currentTabIndex() const;
    int cornerRadius() const { return cornerRadius_; }
    QColor backgroundColor() const { return backgroundColor_; }
    int borderWidth() const { return borderWidth_; }
    QString searchText() const { return searchText_; }
    int dropChoice() const { return dropChoice_; }
    DVGridTitleBar *titleBar() const { return titleBar_; }
    // Its title bar (name, search field) stays in sight of a window opening.
    QVector<QRect> keepClearParts() const override;
    // Of it, the middle of its title (a place to drag it by) stays in sight of all.
    QVector<QRect> dragGripParts() const override;
    bool hasTitleButtons() const override { return false; }
    DVBoxTabWidget *tabWidget() const { return tabWidget_; }
    BoxDropOverlay *dropOverlay() const { return dropOverlay_; }
    DVBoxShadow *shadow() const { return shadowGuard_ ? shadowWidget_ : nullptr; }
    QRecursiveMutex &mutex() { return mutex_; }
    void setManager(IBoxWindowManager *manager) { manager_ = manager; }
    IBoxWindowManager *manager() const { return manager_; }
    // The default tab name with number `n`.
    static QString defaultTabName(int n);
    // Tabs named by default ("新建格子 N" or its English form) take that
    // name in the current language.
    void retranslateDefaultTabNames();

signals:
    void sigBgColorChanged(const QColor &color);
    void sigGeometryChanged();
    void sigEmpty();
    void sigContentChanged();

public slots:
    void addNewTab();
    void closeTab(int index);
    void removeTab(QWidget *page);
    void onColorChanged(const QColor &color);
    void onSearchTextChanged(const QString &text);
    void retranslate();
    void onTabDropped(const QString &srcBoxId, int srcIndex, const QString &dstBoxId, int at);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildChrome(double titleScale);
    // Takes part in the one fitting, wanting `opening` (its parent's
    // coordinates, unfolded) unless a place was kept for it.
    void takePartInFitting(const QRect &opening);
    void applyFoldAtConstruction();
    void onBorderChanged();
    void onGeometryEvent(const GridGeoChangeEvent &event);
    void onScreenChanged(double scale);
    void placeShadow();
    void filterTree(QWidget *widget);
    int foldedHeight() const;
    QRect primaryWorkRect() const;
    void refreshIcons(const std::function<bool(const BoxGridItem &)> &which);
    void addItems(DeskBoxList *list, const JSTabNode &tab) const;
    void appendTabFromRecord(const JSTabNode &tab, int index);
    void returnItemsToDesktop(DeskBoxList *list);
    bool confirmCloseTab(bool hasItems);

    // Resizing.
    void updateCursor(const QPoint &pos);
    bool handleResizeInput(QWidget *source, QEvent *event);
    void resizeTo(const QPoint &globalPos);
    void afterResize();

    // Outside drops.
    static bool isOutsideFileDrag(const QDropEvent *event);
    void showDropOverlay();
    void hideDropOverlay();
    void placeDropOverlay();
    void updateDropChoice(const QPoint &boxPos);

    std::string id_;
    // Byte 0 locked, byte 1 folded (the title bar reads them).
    unsigned char flags_[2] = {0, 0};
    int expandedHeight_ = 0;
    double scale_ = 1.0;
    int cornerRadius_ = 0;
    QColor backgroundColor_;
    QColor borderColor_;
    int borderWidth_ = 1;
    DVGridTitleBar *titleBar_ = nullptr;
    DVBoxTabWidget *tabWidget_ = nullptr;
    DVBoxShadow *shadowWidget_ = nullptr;
    QPointer<QWidget> shadowGuard_; // the hub deletes its children first
    BoxDropOverlay *dropOverlay_ = nullptr;
    QTimer *dropPoll_ = nullptr;
    QTimer *dropLeave_ = nullptr;
    int dropChoice_ = -1;
    IBoxWindowManager *manager_ = nullptr;
    QString searchText_;
    QRecursiveMutex mutex_;
    bool contentPending_ = false;
    bool countsPending_ = false;

    int edge_ = kNoEdge;
    bool resizing_ = false;
    bool resized_ = false;
    bool pressed_ = false;
    QPoint pressPos_;

    // What lies under the box: its place on the virtual desktop and the
    // wallpaper's generation, as the last palette was chosen for them.
    QString backdropKey() const;
    QColor panelBackdrop_;
    QString paletteKey_;
    QTimer *paletteTimer_ = nullptr;

    QPixmap blurred_;
    QRect blurredRect_;
    qint64 blurredKey_ = 0;
    ThemePixmapCache themeImage_;
};
