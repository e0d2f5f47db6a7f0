/*
 * Answers shell queries from plain public fields, so a test sets up names, icons and results
 * beforehand and reads back the launches and renames afterwards. Parsing turns a path or a
 * namespace name into an item, and the other calls take that item or a folder number. The scoped
 * holder installs a fresh fake and clears the shell again when it is destroyed, so no state passes
 * from one test to the next.
 */
#pragma once
// A shell for the item-record tests: namespace items by a table of names,
// files from the real file system, and a record of every launch.
#include "dovrel/items/shell/ItemShell.h"

#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <memory>

class FakeItemShell : public IItemShell {
public:
    QMap<int, QString> folderNames{{10, QStringLiteral("回收站")},
                                   {17, QStringLiteral("此电脑")},
                                   {18, QStringLiteral("网络")},
                                   {3, QStringLiteral("控制面板")}};
    QStringList namespaceItems; // extra namespace names that parse
    QIcon overlayIcon;
    QString description;
    std::uint32_t extraAttributes = 0;
    bool executeResult = true;
    bool renameResult = true;
    QStringList launched;
    QList<QPair<int, QString>> renames;

    ItemIdPtr ParseItem(const QString &path, const QString &name) override
    {
        // A path wins over a name and must exist on disk, giving id -1. With an empty path, a
        // known folder name gives its own number ("网络" gives 18), an extra name gives -2, and an
        // unknown one gives null.
        if (!path.isEmpty()) {
            return QFileInfo::exists(path) ? ItemIdPtr(new ItemId{path, name, -1}) : nullptr;
        }
        for (auto it = folderNames.cbegin(); it != folderNames.cend(); ++it) {
            if (it.value() == name) {
                return ItemIdPtr(new ItemId{path, name, it.key()});
            }
        }
        return namespaceItems.contains(name) ? ItemIdPtr(new ItemId{path, name, -2}) : nullptr;
    }
    bool SpecialFolderDisplayName(int csidl, QString &name) override
    {
        name = folderNames.value(csidl);
        return folderNames.contains(csidl);
    }
    std::uint32_t Attributes(const ItemId &) override { return kAttrCanRename | extraAttributes; }
    QString DisplayName(const ItemId &item) override { return QFileInfo(item.path).fileName(); }
    QString InfoTip(const ItemId &) override { return QString(); }
    int SystemIconIndex(const ItemId &) override { return -1; }
    QIcon OverlayIcon(const ItemId &) override { return overlayIcon; }
    bool Execute(const ItemId &item, quintptr, bool) override
    {
        launched << (item.path.isEmpty() ? item.name : item.path);
        return executeResult;
    }
    QString FileDescription(const QString &) override { return description; }
    bool RenameSpecialFolder(int csidl, const QString &newName) override
    {
        // The request is recorded even when it is set to fail; the table changes only on success,
        // after which ParseItem finds the folder under its new name.
        renames.append({csidl, newName});
        if (renameResult) {
            folderNames[csidl] = newName;
        }
        return renameResult;
    }
};

// Installs a fake shell for the life of the object.
class ScopedItemShell {
public:
    ScopedItemShell() : shell(std::make_shared<FakeItemShell>()) { setItemShell(shell); }
    ~ScopedItemShell() { setItemShell(nullptr); }
    std::shared_ptr<FakeItemShell> shell;
};
