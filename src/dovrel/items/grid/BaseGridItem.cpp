/*
 * Builds the record of one grid entry from the shell's answers and the file system, then keeps it
 * current. Init comes first, and its order matters: it stores the attributes, suffix and csidl
 * that the later icon, tool tip, group and program steps read. The refresh methods then update
 * single fields in place. No parsed shell item is kept, so ParsePidl looks it up again from path
 * and name.
 */
#include "dovrel/items/grid/BaseGridItem.h"

#include "dovrel/items/shell/BrokenShortcut.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/shell/DVIconCache.h"
#include "dovrel/items/grid/GlobalStrings.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/shell/ShellElevation.h"
#include "dovrel/items/shell/ShellShortcuts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>

namespace {

// When a name fits several of these folders in the same pass of RecogniseSpecialFolder, the
// earliest one here wins.
const int kSpecialFolderOrder[] = {kCsidlRecycleBin, kCsidlThisPc, kCsidlNetwork, kCsidlControlPanel};

bool isProgramFile(const QFileInfo &info)
{
    // An exe counts by its suffix alone, even when no such file exists; a name without a suffix
    // must be an existing executable file. An executable run.sh is therefore not a program here.
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("exe") || (suffix.isEmpty() && info.isFile() && info.isExecutable());
}

// The program a shortcut starts, or "" when it starts no program.
QString shortcutProgram(const QString &path)
{
    QString target;
    if (resolveShortcutPath(path, target) || target.isEmpty()) {
        return QString();
    }
    // A bare name such as mytool is looked up on the search path. If it is not found there, the
    // check below takes it as relative to the working directory.
    if (!target.contains(QLatin1Char('/')) && !target.contains(QLatin1Char('\\'))) {
        const QString found = QStandardPaths::findExecutable(target);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return isProgramFile(QFileInfo(target)) ? target : QString();
}

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c)
{
    // Widened before multiplying so that a large a * b does not overflow int. Half of c takes the
    // product's sign because integer division truncates toward zero: 32 * 25 / 48 gives (800 + 24)
    // / 48 = 17. c must be positive.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// The shell's own icon of an item: what an item shows before the icon cache
// is ready, and always for the items the cache keeps no pictures of (the
// trash and the other items without a path).
QIcon shellIconOf(IItemShell &shell, const ItemId &item)
{
    const int index = shell.SystemIconIndex(item);
    return index >= 0 ? systemIconOfIndex(index) : QIcon();
}

template <typename T>
bool ordered(const T &a, const T &b, bool ascending)
{
    // Descending swaps the operands instead of negating the result, so equal values give false
    // both ways, as a sort's strict ordering requires.
    return ascending ? a < b : b < a;
}

} // namespace

const QStringList &imageSuffixes()
{
    static const QStringList suffixes = {
        QStringLiteral("jpg"), QStringLiteral("png"),  QStringLiteral("bmp"),  QStringLiteral("jpeg"),
        QStringLiteral("ico"), QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("tiff"),
        QStringLiteral("tif"), QStringLiteral("svg"),
    };
    return suffixes;
}

BaseGridItem::~BaseGridItem() = default;

bool BaseGridItem::Init(const QString &itemPath, const QString &itemName)
{
    path = itemPath;
    name = itemName;
    const std::shared_ptr<IItemShell> shell = itemShell();
    if (path.isEmpty()) {
        name = CurrentSpecialFolderName(*shell, name);
    }
    const ItemIdPtr item = shell->ParseItem(path, name);
    if (!item) {
        return false;
    }
    // IsDir reads this, so it must be set before dynamicIcon and group are worked out.
    attributes = shell->Attributes(*item);
    suffix = QFileInfo(path).suffix().toLower();
    if (!path.isEmpty()) {
        // A launcher always shows its own Name, whatever an older layout stored.
        if (name.isEmpty() || suffix == QLatin1String("desktop")) {
            name = shell->DisplayName(*item);
        }
    } else {
        RecogniseSpecialFolder(*shell);
    }
    dynamicIcon = IsDir() || imageSuffixes().contains(suffix);
    LoadInitialIcon(*shell, *item);
    overlay = shell->OverlayIcon(*item);
    needsElevation = !path.isEmpty() && needsUacShield(path);
    // Needs csidl, set above for items without a path; passing the parsed item saves ToolTip a
    // second lookup.
    ToolTip(item.get());
    switch (csidl) {
    case kCsidlRecycleBin:
        group = kGroupRecycleBin;
        break;
    case kCsidlThisPc:
        group = kGroupThisPc;
        break;
    case kCsidlNetwork:
        group = kGroupNetwork;
        break;
    case -2:
        group = kGroupNamespace;
        break;
    default:
        group = IsDir() ? kGroupFolder : kGroupOther;
        break;
    }
    LoadFileDetails();
    return true;
}

QString BaseGridItem::CurrentSpecialFolderName(IItemShell &shell, const QString &stored)
{
    const int csidl = specialFolderOfStoredName(stored);
    QString shown;
    // Any failed step hands back the stored name. Testing csidl first keeps the shell from being
    // asked about a negative id.
    if (csidl < 0 || !shell.SpecialFolderDisplayName(csidl, shown) || shown.isEmpty() || shown == stored) {
        return stored;
    }
    // Its stored name always stands for it; a name it showed in another
    // language only while the user has not given it a name of their own.
    const bool storedForm = stored.compare(specialFolderStoredName(csidl), Qt::CaseInsensitive) == 0;
    return storedForm || specialFolderBuiltInNames(csidl).contains(shown) ? shown : stored;
}

bool BaseGridItem::RetranslateSpecialName()
{
    if (!path.isEmpty() || csidl < 0) {
        return false;
    }
    const QString shown = CurrentSpecialFolderName(*itemShell(), name);
    if (shown == name) {
        return false;
    }
    name = shown;
    // A null item is enough: csidl is not negative here, so ToolTip takes the fixed tip and
    // returns before any lookup.
    ToolTip(nullptr);
    return true;
}

QString BaseGridItem::StoredName() const
{
    const QString stored = path.isEmpty() && csidl >= 0 ? specialFolderStoredName(csidl) : QString();
    return stored.isEmpty() ? name : stored;
}

void BaseGridItem::RecogniseSpecialFolder(IItemShell &shell)
{
    QString names[4];
    for (int i = 0; i < 4; ++i) {
        if (!shell.SpecialFolderDisplayName(kSpecialFolderOrder[i], names[i])) {
            names[i].clear();
        }
        if (!names[i].isNull() && names[i] == name) {
            csidl = kSpecialFolderOrder[i];
            return;
        }
    }
    // Partial matches wait until all four exact comparisons have failed, so an exact match late in
    // the order beats an earlier partial one. The shown name must contain the item's name, not the
    // reverse: "Bin" would fit "Recycle Bin".
    for (int i = 0; i < 4; ++i) {
        if (!names[i].isNull() && names[i].contains(name)) {
            csidl = kSpecialFolderOrder[i];
            return;
        }
    }
    csidl = -2;
}

void BaseGridItem::LoadInitialIcon(IItemShell &shell, const ItemId &item)
{
    DVIconCache &cache = DVIconCache::instance();
    // Until the cache is ready it is not asked at all and the shell's icon stands in; RefreshIcon
    // can replace that later.
    if (cache.IsReady() && (cache.GetCachedIcon(path, name, icon) || cache.GetIcon(path, name, icon))) {
        return;
    }
    icon = shellIconOf(shell, item);
}

ItemIdPtr BaseGridItem::ParsePidl() const
{
    return itemShell()->ParseItem(path, name);
}

void BaseGridItem::LoadFileDetails()
{
    if (path.isEmpty()) {
        return;
    }
    RefreshSizeAndTime();
    const QFileInfo info(path);
    if (suffix == QLatin1String("lnk") || suffix == QLatin1String("desktop")) {
        programPath = shortcutProgram(path);
    } else if (isProgramFile(info)) {
        programPath = path;
    }
    if (!programPath.isEmpty()) {
        description = itemShell()->FileDescription(programPath);
        if (description.isEmpty()) {
            description = QFileInfo(programPath).fileName();
        }
    }
}

void BaseGridItem::ToolTip(const ItemId *item)
{
    // Covers -2 as well as the recognised folders, so an item with either gets a fixed tip and no
    // shell call.
    if (csidl != -1) {
        toolTip = GlobalStrings::specialFolderTip(csidl);
        return;
    }
    const std::shared_ptr<IItemShell> shell = itemShell();
    if (item) {
        toolTip = shell->InfoTip(*item);
    } else {
        const ItemIdPtr parsed = ParsePidl();
        toolTip = parsed ? shell->InfoTip(*parsed) : QString();
    }
    if (!toolTip.isEmpty() || path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    QDateTime created = info.birthTime();
    if (!created.isValid()) {
        created = info.lastModified(); // file systems that keep no creation time
    }
    toolTip = info.fileName() + QLatin1Char('\n') +
              tr("%1：%2").arg(tr("创建日期"), created.toString(QStringLiteral("yy/MM/dd ddd HH:mm")));
    if (!IsDir()) {
        toolTip += QLatin1Char('\n') + tr("%1：%2").arg(tr("大小"), formatFileSize(info.size()));
    }
}

bool BaseGridItem::Open(quintptr window, QString *why)
{
    const bool shortcut = !path.isEmpty() && ((attributes & kAttrLink) != 0 ||
                                              path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) ||
                                              path.endsWith(QLatin1String(".url"), Qt::CaseInsensitive) ||
                                              path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive));
    // The user's shortcut is never rewritten here: a missing working folder
    // is supplied when the program is started.
    if (shortcut) {
        // Checked before launching so that the message can name the missing target;
        // ExecuteWithReason is not reached for such a shortcut.
        const QString missing = missingShortcutTarget(path);
        if (!missing.isEmpty()) {
            if (why) {
                // A bare name is a program looked for on the search path.
                *why = missing.contains(QLatin1Char('/')) || missing.contains(QLatin1Char('\\'))
                           ? tr("快捷方式指向的“%1”已不存在，可能已被移动或删除。").arg(missing)
                           : tr("找不到快捷方式要启动的程序“%1”：它没有安装，或者不在程序搜索路径（PATH）里。")
                                 .arg(missing);
            }
            return false;
        }
    }
    const ItemIdPtr item = ParsePidl();
    // Here `why` is left untouched, so a caller can get false without a sentence to show.
    if (!item) {
        return false;
    }
    QString reason;
    const bool opened = itemShell()->ExecuteWithReason(*item, window, shortcut, reason);
    if (!opened && why) {
        *why = reason;
    }
    return opened;
}

bool BaseGridItem::IsDir() const
{
    // A folder lacking kAttrCanRename is not counted as a directory and sorts under kGroupOther.
    // Before Init the attributes are 0, so the answer is false.
    return !path.isEmpty() && (attributes & kAttrCanRename) != 0 && QFileInfo(path).isDir();
}

bool BaseGridItem::IsCut() const
{
    return isPathCut(path);
}

bool BaseGridItem::LessThan(const BaseGridItem &other, int sortType, bool ascending) const
{
    // The group decides first and follows the direction too: ascending puts folders (6) before
    // other files (7), descending puts them after. The sort type only matters within a group.
    if (group != other.group) {
        return ordered(group, other.group, ascending);
    }
    switch (sortType) {
    case kSortName:
        return ordered(name.toLower(), other.name.toLower(), ascending);
    case kSortType:
        return ordered(suffix, other.suffix, ascending);
    case kSortSize:
        return ordered(size, other.size, ascending);
    case kSortModified:
        return ordered(modified, other.modified, ascending);
    // kSortNone ends here: no item precedes another in its group, so a stable sort keeps their
    // present order.
    default:
        return false;
    }
}

void BaseGridItem::RefreshIcon(bool cachedFirst)
{
    DVIconCache &cache = DVIconCache::instance();
    if (cachedFirst && cache.GetCachedIcon(path, name, icon)) {
        return;
    }
    if (cache.GetIcon(path, name, icon)) {
        return;
    }
    // Taken anew, as the icon theme may have changed; an item the shell has
    // no icon for either keeps the one it shows.
    const ItemIdPtr item = ParsePidl();
    const QIcon fromShell = item ? shellIconOf(*itemShell(), *item) : QIcon();
    if (!fromShell.isNull()) {
        icon = fromShell;
    }
}

void BaseGridItem::RefreshSizeAndTime()
{
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    // A file that is gone keeps its last known size and time, so sorting by them still has values
    // to go by.
    if (info.exists()) {
        size = info.size();
        modified = info.lastModified().toMSecsSinceEpoch();
    }
}

void BaseGridItem::DrawUacShield(QPainter *painter, const QRect &rect) const
{
    if (!painter || !needsElevation || !rect.isValid()) {
        return;
    }
    const QPixmap shield = uacShieldPixmap(rect.width());
    if (shield.isNull()) {
        return;
    }
    // The shield moves right and down by 25/48 of the width, the same amount both ways: a 48-pixel
    // rect gives 25, a 64-pixel one (1600 + 24) / 48 = 33. The height plays no part.
    const int shift = std::max(0, mulDiv(rect.width(), 25, 48));
    painter->drawPixmap(rect.topLeft() + QPoint(shift, shift), shield);
}
