#pragma once
// The context menu of desktop items: our own menu with the standard verbs.
// Items of one menu share a folder: paths outside the first path's folder
// are left out. GUI thread.
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QMimeData;

namespace platform {

enum class ShellVerb { Open, OpenWith, Cut, Copy, Delete, Rename, Properties };

struct ShellMenuEntry {
    ShellVerb verb;
    QString text;
    bool separatorBefore = false;
};

class ShellItemMenu {
public:
    explicit ShellItemMenu(const QStringList &paths);

    // The items the menu acts on; empty when no path was given.
    const QStringList &paths() const { return paths_; }

    // Open, Open with (one item), Cut, Copy, Delete, Rename (one item),
    // Properties; nothing for no items.
    QList<ShellMenuEntry> entries() const;

    // Appends one action per entry; each action's data is its verb.
    void populate(QMenu *menu) const;
    static bool verbOfAction(const QAction *action, ShellVerb &verb);

    // Carries out Open (every item), Cut, Copy (clipboard) and Delete (to the
    // trash); true when the verb was one of these and every item succeeded.
    // Open with, Rename and Properties need the caller's dialogs: false.
    bool invoke(ShellVerb verb) const;

    // Clipboard contents for the items: their URLs, "Preferred DropEffect"
    // (2 for cut, 1 for copy) and the file managers' copied-files list.
    QMimeData *clipboardData(bool cut) const;

private:
    QStringList paths_;
};

} // namespace platform
