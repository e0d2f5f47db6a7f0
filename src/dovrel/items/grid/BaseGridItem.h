#pragma once
// The record of one desktop entry, a file or a desktop namespace item (This
// PC, Recycle Bin, Network, Control Panel): what the shell says about it,
// what the file system says, and what the program derives (sort group, tool
// tip, the program it launches and whether that needs elevation). Items are
// keyed by `path`, or by `name` when the path is empty. GUI thread.
#include "dovrel/items/shell/ItemShell.h"

#include <QCoreApplication>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

class QPainter;

// Sort groups: namespace items first, then folders, then everything else.
enum : int {
    kGroupThisPc = 1,
    kGroupNetwork = 2,
    kGroupRecycleBin = 3,
    kGroupNamespace = 5,
    kGroupFolder = 6,
    kGroupOther = 7,
};

// Sort types of LessThan.
enum : int {
    kSortNone = 0,
    kSortName = 1,
    kSortSize = 2,
    kSortType = 3,
    kSortModified = 4,
};

// Suffixes of the image files whose icon shows their picture, in order.
const QStringList &imageSuffixes();

class BaseGridItem {
    Q_DECLARE_TR_FUNCTIONS(BaseGridItem)
public:
    BaseGridItem() = default;
    BaseGridItem(const BaseGridItem &) = default;
    BaseGridItem &operator=(const BaseGridItem &) = default;
    virtual ~BaseGridItem();

    QIcon icon;
    QIcon overlay;
    QString path;
    QString name;
    std::int64_t size = -1;
    std::int64_t modified = 0; // ms since 1970-01-01 UTC
    std::uint32_t attributes = 0;
    QString toolTip;
    int csidl = -1; // -1 plain item, -2 unrecognised namespace item
    int group = kGroupOther;
    QString description;
    QString programPath;
    QString suffix;
    bool dynamicIcon = false;
    bool needsElevation = false;

    // Fills the record; false only when the shell knows no such item.
    bool Init(const QString &path, const QString &name);
    ItemIdPtr ParsePidl() const;
    // Launches the item; false for a broken shortcut or a failed launch, with
    // a sentence for the user in `why` when the shell can say why.
    bool Open(quintptr window, QString *why = nullptr);
    bool IsDir() const;
    bool IsCut() const;
    bool LessThan(const BaseGridItem &other, int sortType, bool ascending) const;
    // Rebuilds `toolTip`; a null item is looked up for the call.
    void ToolTip(const ItemId *item);
    void RefreshIcon(bool cachedFirst);
    void RefreshSizeAndTime();
    void DrawUacShield(QPainter *painter, const QRect &rect) const;
    void LoadFileDetails();
    QString Key() const { return path.isEmpty() ? name : path; }
    // The name a layout stores: a namespace item's language-independent
    // stored name, else `name`.
    QString StoredName() const;
    // The name a namespace item stored as `stored` shows now: a stored name,
    // or a built-in name from another interface language, maps to the
    // current display name; any other name comes back unchanged.
    static QString CurrentSpecialFolderName(IItemShell &shell, const QString &stored);
    // The language changed: a namespace item (the recycle bin) that shows its
    // built-in name takes it in the new language. True when its name changed
    // (its key with it).
    bool RetranslateSpecialName();

private:
    void RecogniseSpecialFolder(IItemShell &shell);
    void LoadInitialIcon(IItemShell &shell, const ItemId &item);
};
