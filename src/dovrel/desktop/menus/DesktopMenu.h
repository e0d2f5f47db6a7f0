#pragma once
// The desktop's context menus and the commands they report. The desktop menu
// (a right click on the bare desktop) is a Qt menu built anew on every call;
// each choice the desktop window carries out is a signal, in the order below.
// The New submenu, the new-folder command and the box actions are shared
// with the tray menu. The item menu is the platform's item menu with
// "重命名" and "加为待办" added above its last two entries. GUI thread.
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class DeskGridItem;
class DVDesktopWindow;
class QAction;
class QMenu;

// What an item menu acts on, taken when it opens: the right-clicked item by
// its key and the paths of the items it was opened for. The menu's loop lets
// the items go meanwhile (a file removed or renamed from the shell, the grid
// reloaded); afterwards the choice finds them again by these.
struct ItemMenuTarget {
    QString key;       // the right-clicked item's key (its path, else its name)
    QString path;      // its path (empty for a special item)
    bool canRename = false;
    QStringList paths; // the selected items' paths, else the right-clicked item's
};

class DesktopMenu : public QObject {
    Q_OBJECT
public:
    explicit DesktopMenu(DVDesktopWindow *window);
    // A menu source without a desktop window (the tray's entries only emit
    // its signals); `parent` owns it.
    explicit DesktopMenu(QObject *parent = nullptr);

    // The menu of an item and of the bare desktop, at a global position.
    void ShowItemMenu(DeskGridItem *item, const QPoint &globalPos);
    void ShowDesktopContextMenu(const QPoint &globalPos);
    // The desktop menu as ShowDesktopContextMenu runs it (the caller owns it).
    QMenu *BuildDesktopMenu(const QPoint &globalPos);
    // The item menu for the selection (else `item`) as ShowItemMenu runs it;
    // null without a path to act on. The caller owns it.
    QMenu *BuildItemMenu(DeskGridItem *item);
    // What a menu opened now for `item` acts on.
    ItemMenuTarget ItemMenuTargetOf(DeskGridItem *item) const;
    // Carries out the item menu's choice (null: dismissed, nothing happens)
    // for the items the menu was opened for, as they are now: "重命名" edits
    // the item found again by its key, or says that its file is gone; a
    // verb acts on the paths and says which of them are gone.
    void RunItemMenuChoice(QAction *chosen, const ItemMenuTarget &target);
    void RunItemMenuChoice(QAction *chosen, DeskGridItem *item) { RunItemMenuChoice(chosen, ItemMenuTargetOf(item)); }
    // Appends "整理到盒子", "工具箱" and "新建盒子" (which calls `newBox`).
    void AddBoxActions(QMenu *menu, const std::function<void()> &newBox);
    // Fills an empty menu with the New entries.
    void AddNewSubmenu(QMenu *menu);
    // A new folder on the desktop, renamed in place once it shows.
    void CreateNewFolder();
    // Adds the submenu of closed notes (reopened after the menu closes);
    // nothing without closed notes.
    void FillClosedNotesMenu(QMenu *menu);

    // Built-in New entries: extension to display name.
    QMap<QString, QString> newObjectFallbacks;

signals:
    void envTidyIconToBox();
    void envShowToolbox();
    void envCreateBox();
    void envShowWeather();
    void envRefreshDesktop();
    void envBIcon(int size);
    void envMIcon(int size);
    void envSIcon(int size);
    void envAutoIcon(bool on);
    void envDblClkHideIcon(bool on);
    void envByName(int sortType);
    void envBySize(int sortType);
    void envByType(int sortType);
    void envByChangeDate(int sortType);
    void envPasteDesktop();
    void envCreateNewObject(const QString &displayName, const QString &extension);
    void envShowFeedback();
    void envShowSettingCenter();
    void envQuitApp();
    void envEditItem(DeskGridItem *item);
    void envShowSystemDesktopContextMenu(const QPoint &point);

private:
    void addViewSubmenu(QMenu *menu);
    void addSortSubmenu(QMenu *menu);

    DVDesktopWindow *window_ = nullptr;
    QMap<QString, bool> seenExtensions_;
};
