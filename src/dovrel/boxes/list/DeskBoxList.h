#pragma once
// One tab of a box: a list of desktop files shown as icons with labels, or as
// one-line rows in the small view (view type 16). Each row is backed by a
// BoxGridItem record that the list owns; the records in their saved order are
// the tab's content. A row carries its record's id (never its address), so a
// stale or foreign value finds no record. GUI thread, except OnFileCreated.
#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/items/files/IFileChangeEvent.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class BoxColourRow;
class QAction;
class QLabel;
class QMenu;
struct JSTabNode;

// The icon side for the icon-size setting `v` (32, 48 or 96) in a desktop
// cell `cellWidth` wide: 0.4, 0.6 or 0.9 of the cell snapped to 96, 64, 48
// or 32 within 8 pixels, or the cell less 8 when the setting does not fit;
// rounded down to an even number.
int iconSideFor(int v, int cellWidth);
// The transparent item-list look of box tabs and of lists like them, for the
// list widget with that object name.
QString boxListStyleSheet(const QString &objectName);

class DeskBoxList : public QListWidget, public IFileChangeEvent {
    Q_OBJECT
public:
    DeskBoxList(QWidget *parent, int tabType, int viewType);
    ~DeskBoxList() override;

    // Computes the grid and icon sizes for the view type and lays the records
    // out again (all of them with `force`, else only on a view-type change).
    void applyView(bool force);
    // Sets a view type (16, 32, 48 or 96; others are ignored) and applies it.
    void setViewType(int viewType);
    // The box's scale changed: new fonts, every record laid out again.
    void setBoxScale(double scale);

    // Builds a record for a file and adds it; false when the file cannot be
    // resolved or is listed already.
    bool addPathItem(const QString &path, const QString &name, QListWidgetItem *item, int row, const QString &color);
    // Adds a copy of a filled record, one per key (path, else name); at `row`
    // (appended when out of range), or onto an existing row item.
    bool addRecord(const BoxGridItem &record, QListWidgetItem *item, int row);
    // The path of the record of each selected row, in selection order.
    QStringList selectedPaths() const;
    // The record behind a row of this list; null for none, a stale or foreign id.
    BoxGridItem *recordOf(const QListWidgetItem *item) const;
    // The row whose record has `key` (its path, else its name) now; null when none.
    QListWidgetItem *rowOfKey(const QString &key) const;
    // The language changed: a namespace item shows its built-in name in it.
    void retranslateNames();

    // File changes of the desktop folders that concern this tab.
    bool OnFileCreated(const QString &path, const QPoint &hint) override; // any thread
    void OnFileDeleted(const QString &path) override;
    bool OnFileRenamed(const QString &oldPath, const QString &newPath) override;

    // Removes the rows and records of `removed`; signals a content change
    // when either list is not empty.
    void removePaths(const QStringList &reported, const QStringList &removed);
    // Rebuilds the records in row order (records without a row go last).
    void syncRecordOrder();
    // Sorts by name (1), size (2), type (3) or date (4); the same mode again
    // reverses the direction.
    void sortBy(int mode);
    // Writes the tab's type, view type and items (in saved order).
    void dumpTab(JSTabNode &tab) const;

    // The row for a file created by the drop at `point` ((0,0): the end);
    // files of one drop go to consecutive rows.
    int dropRowFor(const QPoint &point);
    // The row a drop at a viewport point goes before.
    int insertionRowAt(const QPoint &point) const;
    // Desktop items dropped on this tab: a move lists them here (the files
    // stay), a copy or link makes new files that arrive here.
    bool dropFromDesktop(const QStringList &paths, Qt::DropAction action, const QPoint &point);
    // Moves the selected items of another tab of the same box here.
    int dropFromSiblingList(DeskBoxList *source, const QPoint &point);
    // The drag of the selected items as built before it runs: the mime data
    // (owned by the caller), the faded image clipped to the viewport, the hot spot.
    struct ItemDrag {
        class QMimeData *mime = nullptr;
        QPixmap pixmap;
        QPoint hotSpot;
    };
    ItemDrag buildItemDrag() const;
    // Tests: the drag source drops report (no drag runs offscreen); null
    // restores the running drag's source.
    static void setDropSourceForTest(QObject *source);
    static void setOwnDragForTest(class QDrag *drag);
    // The item whose picture or label lies under a viewport point.
    QListWidgetItem *itemAtDropPoint(const QPoint &point) const;

    // Filters the rows by a text (trimmed; empty shows all): a row matches
    // when its name or its file name contains the text, case ignored.
    // Returns the number of rows shown.
    int applySearch(const QString &text);
    QString searchText() const { return searchText_; }
    int matchCount() const { return matchCount_; }

    // Sets the hint shown over an empty tab or a search without matches
    // (texts in the interface language).
    void updateHintText();
    // The colour of that hint (it follows the box's background).
    void setHintColour(const QColor &colour);
    // The colour the items' names are drawn in (the box's text colour): a
    // light one keeps its dark shadow, a dark one is drawn without it.
    void setItemTextColour(const QColor &colour);
    QColor itemTextColour() const { return itemTextColour_; }

    // Opens the in-place editor for an item and renames its file.
    virtual void renameItem(QListWidgetItem *item);
    // Where the editor of an item lies (viewport coordinates).
    QRect renameEditorRect(const QListWidgetItem *item) const;
    // Renames a file to `newName` in its folder (a shortcut keeps its
    // suffix), announcing it with this list as receiver; never replaces
    // another file. Shows the clash or failure message; false then.
    bool renameFileTo(const QString &oldPath, const QString &newName, const QPoint &hint);
    // A new folder (new file of a type) in the desktop folder, opened for
    // renaming once it appears in this tab.
    void createNewFolder();
    void createNewFile(const QString &typeName, const QString &extension);
    // A copy of a file of the user's templates folder, listed here and renamed in place.
    void createFromTemplate(const QString &templatePath);
    // Renames the item of `path` as soon as it is listed (up to about 5 s).
    void renameWhenPresent(const QString &path);

    // The menu of the selected items (the clicked one added to the
    // selection): the colour row, the shell's verbs without its own Rename,
    // and "重命名", "加为待办" before the last two entries. What it acts on is
    // taken when it is built, by key: its loop lets the rows go meanwhile (a
    // file removed or renamed from the shell, the tab sorted or closed).
    struct ItemMenu {
        QMenu *menu = nullptr; // owned by the caller
        BoxColourRow *colourRow = nullptr;
        QAction *colourAction = nullptr;
        QAction *renameAction = nullptr;
        QAction *todoAction = nullptr;
        QString clickedKey;   // the clicked item's key
        QString clickedPath;  // and its path
        QStringList keys;     // the keys of the selected items with a record
        QStringList paths;    // their non-empty paths
    };
    ItemMenu buildItemMenu(QListWidgetItem *clicked);
    // Carries out the choice for the items the menu was built for, as they
    // are now: "重命名" edits the clicked item found again by its key, or
    // says that its file is gone; a colour goes to the items still listed; a
    // verb acts on the paths and says which of them are gone.
    void runItemMenuChoice(const ItemMenu &menu, QAction *chosen);
    // The menu of an empty spot: view, sort order and New.
    QMenu *buildBlankMenu();
    struct NewFileType {
        QString extension;
        QString name;
        QIcon icon;
    };
    // The registered new-file types, then the built-in ones not registered.
    static QList<NewFileType> newFileTypes();
    // Gives the records of `keys` still listed a colour ("" clears it) and saves the box.
    void setColour(const QStringList &keys, const QString &colour);

    int tabType() const { return tabType_; }
    int viewType() const { return viewType_; }
    double scale() const { return scale_; }
    QSize boxGridSize() const { return gridSize_; }
    QSize boxIconSize() const { return iconSize_; }
    int sortMode() const { return sortMode_; }
    bool sortAscending() const { return ascending_; }
    const std::vector<BoxGridItem *> &records() const { return records_; }
    // How many items the tab holds (search misses included): the one count
    // its tab and the box's title show.
    int itemCount() const { return static_cast<int>(records_.size()); }
    QLabel *hintLabel() const { return hintLabel_; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void showContextMenu(const QPoint &pos);
    void onItemActivated(QListWidgetItem *item);
    void onClipboardChanged();

private:
    void signalContentChanged();
    void attachRecord(QListWidgetItem *item, BoxGridItem *record);
    void eraseRecord(BoxGridItem *record);
    QRect renameHitBox(const QListWidgetItem *item, const BoxGridItem &record) const;
    void handleFileNew(const QString &path, const QPoint &hint);
    void dropWithinList(const QPoint &point, Qt::DropAction action);
    void updateHoverHint(const QPoint &point, Qt::DropAction action);
    bool dropIntoFolder(const QString &folder, bool copy);
    void watchMovedPaths(const QStringList &paths);

    int tabType_ = 0;
    int viewType_ = 48;
    double scale_ = 1.0;
    QFont hintFont_;
    QLabel *hintLabel_ = nullptr;
    QColor itemTextColour_{255, 255, 255};
    QSize gridSize_{-1, -1};
    QSize iconSize_{-1, -1};
    std::vector<BoxGridItem *> records_;
    QHash<QString, BoxGridItem *> recordIndex_;
    QHash<quint64, BoxGridItem *> recordById_;
    QHash<const BoxGridItem *, quint64> idOfRecord_;
    int sortMode_ = 0;
    bool ascending_ = true;
    QPoint pressPoint_;
    bool pressOnSelected_ = false;
    QString searchText_;
    int matchCount_ = 0;
    QPoint lastDropPoint_;
    int nextDropRow_ = -1;
    QStringList watchedPaths_;
    class QTimer *watchTimer_ = nullptr;
    int watchTicks_ = 0;
};

// The record behind a row of a box tab; null for a null item, a row of
// another kind of list, or a value that names no record of its list.
BoxGridItem *listItemRecord(const QListWidgetItem *item);
