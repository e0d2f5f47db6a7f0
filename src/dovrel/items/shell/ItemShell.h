#pragma once
// What the item records ask of the shell that the shell helpers do not offer
// yet: item identities (the path, or a desktop namespace item by name), their
// attributes, display names and info tips, launching, the overlay icon, a
// program's description and renaming a special folder. The default answers
// from the file system and the platform layer and logs the asks it cannot
// answer; the shell helpers (and tests) replace it with setItemShell.
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Special folders the desktop knows by number.
enum : int {
    kCsidlDesktop = 0,
    kCsidlControlPanel = 3,
    kCsidlRecycleBin = 10,
    kCsidlThisPc = 17,
    kCsidlNetwork = 18,
};

// Shell attribute bits the items test.
constexpr std::uint32_t kAttrCanRename = 0x10;
constexpr std::uint32_t kAttrLink = 0x10000;

// One shell item: a file-system path, or a desktop namespace item (empty
// path) with its special-folder number.
struct ItemId {
    QString path;
    QString name;
    int csidl = -1;
};
using ItemIdPtr = std::unique_ptr<ItemId>;

class IItemShell {
public:
    virtual ~IItemShell() = default;
    // The item of `path`, or with an empty path the namespace item whose
    // display name equals `name`; null when there is none.
    virtual ItemIdPtr ParseItem(const QString &path, const QString &name) = 0;
    virtual bool SpecialFolderDisplayName(int csidl, QString &name) = 0;
    virtual std::uint32_t Attributes(const ItemId &item) = 0;
    virtual QString DisplayName(const ItemId &item) = 0;
    virtual QString InfoTip(const ItemId &item) = 0;
    // Index in the process's image list, -1 without one.
    virtual int SystemIconIndex(const ItemId &item) = 0;
    virtual QIcon OverlayIcon(const ItemId &item) = 0;
    // Opens the item; `noUi` keeps the shell's own error messages away.
    virtual bool Execute(const ItemId &item, quintptr window, bool noUi) = 0;
    // Execute that, when it fails, puts a sentence for the user saying why in
    // `why` (the interface language); a shell that cannot tell leaves it empty.
    virtual bool ExecuteWithReason(const ItemId &item, quintptr window, bool noUi, QString &)
    {
        return Execute(item, window, noUi);
    }
    // The description a program carries about itself; "" when none.
    virtual QString FileDescription(const QString &programPath) = 0;
    virtual bool RenameSpecialFolder(int csidl, const QString &newName) = 0;
};

// The name a desktop namespace item is stored under in a layout: "::" and
// its class id, the same in every interface language; "" for a number that
// names no such item.
QString specialFolderStoredName(int csidl);
// The namespace item a stored name stands for: its stored name (in any case)
// or its built-in display name in any language the program ships, as older
// layouts stored it; -1 for any other name.
int specialFolderOfStoredName(const QString &name);
// The built-in display names of a namespace item, one per shipped language
// (source language first); empty for a number that names no such item.
QStringList specialFolderBuiltInNames(int csidl);

// Replaces the shell; null restores the default.
void setItemShell(std::shared_ptr<IItemShell> shell);
std::shared_ptr<IItemShell> itemShell();

// The default shell of this platform.
class DefaultItemShell : public IItemShell {
public:
    ItemIdPtr ParseItem(const QString &path, const QString &name) override;
    bool SpecialFolderDisplayName(int csidl, QString &name) override;
    std::uint32_t Attributes(const ItemId &item) override;
    QString DisplayName(const ItemId &item) override;
    QString InfoTip(const ItemId &item) override;
    int SystemIconIndex(const ItemId &item) override;
    QIcon OverlayIcon(const ItemId &item) override;
    bool Execute(const ItemId &item, quintptr window, bool noUi) override;
    bool ExecuteWithReason(const ItemId &item, quintptr window, bool noUi, QString &why) override;
    QString FileDescription(const QString &programPath) override;
    bool RenameSpecialFolder(int csidl, const QString &newName) override;
};
