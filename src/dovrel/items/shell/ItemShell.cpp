/*
 * Names, describes, opens and renames desktop items, which are either files or entries of a fixed
 * table of special folders. ParseItem turns a path or a name into an ItemId, and the other methods
 * branch on it: a non-empty path means a file, an empty one means the csidl is looked up in the
 * table. A special folder's new name goes to the user's registry and is read back whenever its
 * display name is asked for, so ParseItem matches names against the current one. Callers reach all
 * this through one shared shell object that can be replaced.
 */
#include "dovrel/items/shell/ItemShell.h"

#include "platform/shell/DesktopLauncher.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/items/verbs/ItemOpener.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellLink.h"
#include "platform/gui/shell/ShellIcons.h"
#include "platform/gui/shell/SystemImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <string>

#include <sys/stat.h>

namespace {

// A launcher's texts in the messages' language. An item asks for its name and
// then for its tip: the last file read is kept (per thread) and read again
// only when it or the language changed.
bool launcherTexts(const QString &path, platform::LauncherTexts &out)
{
    struct Last {
        std::string path;
        std::string locale;
        struct timespec mtime {};
        off_t size = -1;
        ino_t inode = 0;
        bool ok = false;
        platform::LauncherTexts texts;
    };
    thread_local Last last;
    const std::string native = QFile::encodeName(path).toStdString();
    const std::string locale = platform::messagesLocale();
    // A file that cannot be examined fails here, with the kept record and `out` left untouched.
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        return false;
    }
    // The inode catches a launcher replaced by another file of the same size and time. A failed
    // read is remembered as well: `ok` stays false and the file is not read again until one of
    // these values changes.
    if (last.path != native || last.locale != locale || last.size != st.st_size || last.inode != st.st_ino ||
        last.mtime.tv_sec != st.st_mtim.tv_sec || last.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        last.path = native;
        last.locale = locale;
        last.size = st.st_size;
        last.inode = st.st_ino;
        last.mtime = st.st_mtim;
        last.texts = platform::LauncherTexts();
        last.ok = platform::readLauncherTexts(native, locale, last.texts) == platform::kOk;
    }
    out = last.texts;
    return last.ok;
}

constexpr std::uint32_t kAttrFolder = 0x20000000;
constexpr std::uint32_t kAttrFileSystem = 0x40000000;

const char kClsidKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\";

// One row per special folder. A null location makes ExecuteWithReason refuse the folder, and
// `renamable` governs both the rename attribute and RenameSpecialFolder, so the menu and the
// action agree.
struct SpecialFolder {
    int csidl;
    const char *clsid;
    const char *name;     // default display name, translated at use
    const char *english;  // that name in the English catalogue, as older layouts stored it
    const char *icon;     // theme icon name
    const char *location; // what the desktop's opener shows for it; null when nothing
    bool renamable;
};

const SpecialFolder kSpecialFolders[] = {
    {kCsidlRecycleBin, "{645FF040-5081-101B-9F08-00AA002F954E}", QT_TRANSLATE_NOOP("DefaultItemShell", "回收站"),
     "Recycle Bin", "user-trash", "trash:///", true},
    {kCsidlThisPc, "{20D04FE0-3AEA-1069-A2D8-08002B30309D}", QT_TRANSLATE_NOOP("DefaultItemShell", "此电脑"), "This PC",
     "computer", "computer:///", true},
    {kCsidlNetwork, "{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", QT_TRANSLATE_NOOP("DefaultItemShell", "网络"), "Network",
     "network-workgroup", "network:///", true},
    {kCsidlControlPanel, "{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}", QT_TRANSLATE_NOOP("DefaultItemShell", "控制面板"),
     "Control Panel", "preferences-system", nullptr, false},
};

// Null when the csidl is not in the table; callers must check before using the row.
const SpecialFolder *specialFolder(int csidl)
{
    for (const SpecialFolder &folder : kSpecialFolders) {
        if (folder.csidl == csidl) {
            return &folder;
        }
    }
    return nullptr;
}

std::string clsidKey(const SpecialFolder &folder)
{
    return std::string(kClsidKey) + folder.clsid;
}

bool isLinkFile(const QString &path)
{
    return platform::shortcutKindOf(path.toStdString()) != platform::ShortcutKind::None;
}

std::mutex &shellMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Use the returned reference only while holding shellMutex(), as the setter and the getter below
// do.
std::shared_ptr<IItemShell> &shellSlot()
{
    static std::shared_ptr<IItemShell> shell;
    return shell;
}

} // namespace

// The recycle bin, for example, gives "::{645FF040-5081-101B-9F08-00AA002F954E}". This form
// depends on neither the language nor a rename. An unknown csidl gives a null string.
QString specialFolderStoredName(int csidl)
{
    const SpecialFolder *folder = specialFolder(csidl);
    return folder ? QStringLiteral("::") + QLatin1String(folder->clsid) : QString();
}

// The reverse lookup also takes the two built-in names, but those must match exactly: "Recycle
// Bin" finds the recycle bin, "recycle bin" gives -1. A name the user chose is not looked up here;
// ParseItem does that.
int specialFolderOfStoredName(const QString &name)
{
    if (name.isEmpty()) {
        return -1;
    }
    for (const SpecialFolder &folder : kSpecialFolders) {
        if (name.compare(specialFolderStoredName(folder.csidl), Qt::CaseInsensitive) == 0 ||
            name == QString::fromUtf8(folder.name) || name == QLatin1String(folder.english)) {
            return folder.csidl;
        }
    }
    return -1;
}

QStringList specialFolderBuiltInNames(int csidl)
{
    const SpecialFolder *folder = specialFolder(csidl);
    return folder ? QStringList{QString::fromUtf8(folder->name), QLatin1String(folder->english)} : QStringList();
}

// Setting null makes the next itemShell() call create a default shell again.
void setItemShell(std::shared_ptr<IItemShell> shell)
{
    std::lock_guard<std::mutex> lock(shellMutex());
    shellSlot() = std::move(shell);
}

std::shared_ptr<IItemShell> itemShell()
{
    std::lock_guard<std::mutex> lock(shellMutex());
    std::shared_ptr<IItemShell> &slot = shellSlot();
    if (!slot) {
        slot = std::make_shared<DefaultItemShell>();
    }
    // The caller gets its own shared pointer, so a shell replaced meanwhile lives on until its
    // last user lets go.
    return slot;
}

ItemIdPtr DefaultItemShell::ParseItem(const QString &path, const QString &name)
{
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // A symbolic link whose destination is gone is still an item on the desktop, so only a
        // path with neither a file nor a link is refused.
        if (!info.exists() && !info.isSymLink()) {
            return nullptr;
        }
        return ItemIdPtr(new ItemId{path, name, -1});
    }
    for (const SpecialFolder &folder : kSpecialFolders) {
        QString display;
        // A layout saved under another interface language names a folder the
        // user never renamed in its untranslated form: that is accepted too.
        if (!SpecialFolderDisplayName(folder.csidl, display)) {
            continue;
        }
        // True only while the folder shows its default name. Once the user has renamed it, the
        // untranslated name no longer matches here and only the new one does.
        const bool builtInName = display == QCoreApplication::translate("DefaultItemShell", folder.name);
        if (display == name || (builtInName && QString::fromUtf8(folder.name) == name)) {
            return ItemIdPtr(new ItemId{QString(), name, folder.csidl});
        }
    }
    return nullptr;
}

bool DefaultItemShell::SpecialFolderDisplayName(int csidl, QString &name)
{
    const SpecialFolder *folder = specialFolder(csidl);
    if (!folder) {
        name.clear();
        return false;
    }
    // A stored name wins over the translated default; an empty stored one counts as none, so a
    // folder is not left without a label.
    std::string renamed;
    if (platform::Registry::getString(platform::Hive::CurrentUser, clsidKey(*folder), "", renamed) == platform::kOk &&
        !renamed.empty()) {
        name = QString::fromStdString(renamed);
    } else {
        name = QCoreApplication::translate("DefaultItemShell", folder->name);
    }
    return true;
}

std::uint32_t DefaultItemShell::Attributes(const ItemId &item)
{
    if (item.path.isEmpty()) {
        const SpecialFolder *folder = specialFolder(item.csidl);
        // The recycle bin gets the folder and rename bits, the control panel the folder bit alone;
        // neither gets the file system bit.
        return kAttrFolder | (folder && folder->renamable ? kAttrCanRename : 0);
    }
    const QFileInfo info(item.path);
    // A file can take a new name; whether its folder lets it now is found
    // when the user asks, and told then (FileActionGuard), never by leaving
    // "重命名" out of its menu.
    std::uint32_t attributes = kAttrFileSystem | kAttrCanRename;
    if (isLinkFile(item.path)) {
        attributes |= kAttrLink;
    }
    // isDir() follows symbolic links, so a link to a folder is marked as a folder too.
    if (info.isDir()) {
        attributes |= kAttrFolder;
    }
    return attributes;
}

QString DefaultItemShell::DisplayName(const ItemId &item)
{
    if (item.path.isEmpty()) {
        return item.name;
    }
    const QFileInfo info(item.path);
    const QString suffix = info.suffix().toLower();
    if (!info.isDir() && suffix == QLatin1String("desktop")) {
        // A launcher is known by its own (localised) Name, as file managers show it.
        platform::LauncherTexts texts;
        // An unreadable launcher or a blank Name falls through to the file name without its
        // suffix.
        if (launcherTexts(item.path, texts)) {
            const QString name = QString::fromStdString(texts.name).trimmed();
            if (!name.isEmpty()) {
                return name;
            }
        }
    }
    // Only the last suffix goes: "a.tar.lnk" is shown as "a.tar". A folder called "x.lnk" keeps
    // its full name, because the suffix means nothing there.
    if (!info.isDir() && (suffix == QLatin1String("lnk") || suffix == QLatin1String("url") ||
                          suffix == QLatin1String("desktop"))) {
        return info.completeBaseName();
    }
    return info.fileName();
}

QString DefaultItemShell::InfoTip(const ItemId &item)
{
    // A launcher's tip is its Comment; everything else gets the record's own tip.
    if (!item.path.isEmpty() && item.path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
        platform::LauncherTexts texts;
        if (launcherTexts(item.path, texts)) {
            return QString::fromStdString(texts.comment).trimmed();
        }
    }
    return QString();
}

int DefaultItemShell::SystemIconIndex(const ItemId &item)
{
    if (!item.path.isEmpty()) {
        return platform::SystemImageList::indexOfPath(item.path);
    }
    const SpecialFolder *folder = specialFolder(item.csidl);
    QString source = folder ? platform::themeIconSource(QString::fromLatin1(folder->icon)) : QString();
    // Covers both an unknown csidl and a theme without the wanted icon, so there is a source to
    // ask for either way.
    if (source.isEmpty()) {
        source = QStringLiteral("builtin:folder");
    }
    return platform::SystemImageList::indexOfSource(source);
}

QIcon DefaultItemShell::OverlayIcon(const ItemId &item)
{
    // Only shortcuts carry the emblem; other items, and themes that lack it, give an empty icon.
    if (item.path.isEmpty() || !isLinkFile(item.path)) {
        return QIcon();
    }
    const QString file = platform::findThemeIconFile(QStringLiteral("emblem-symbolic-link"), 16);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

bool DefaultItemShell::Execute(const ItemId &item, quintptr window, bool noUi)
{
    QString why;
    return ExecuteWithReason(item, window, noUi, why);
}

// The window and the no-UI flag are ignored. `why` is passed on to the opener; the refusal of a
// folder without a location goes to the diagnostic log instead.
bool DefaultItemShell::ExecuteWithReason(const ItemId &item, quintptr, bool, QString &why)
{
    if (!item.path.isEmpty()) {
        return openItemPath(item.path, &why);
    }
    const SpecialFolder *folder = specialFolder(item.csidl);
    if (!folder || !folder->location) {
        diagLog(DiagCategory::DesktopItems, QStringLiteral("[items] nothing opens namespace item csidl=%1")
                                                .arg(item.csidl));
        return false;
    }
    return openDocument(QString::fromLatin1(folder->location), &why);
}

QString DefaultItemShell::FileDescription(const QString &)
{
    return QString(); // programs carry no version resource here
}

bool DefaultItemShell::RenameSpecialFolder(int csidl, const QString &newName)
{
    const SpecialFolder *folder = specialFolder(csidl);
    // A name of blanks is refused because SpecialFolderDisplayName tests only for an empty one and
    // would show it. Trimming serves this test alone: the name is stored as given.
    if (!folder || !folder->renamable || newName.trimmed().isEmpty()) {
        return false;
    }
    // This is the key SpecialFolderDisplayName reads, so the new name appears the next time it is
    // asked for.
    return platform::Registry::setString(platform::Hive::CurrentUser, clsidKey(*folder), "",
                                         newName.toStdString()) == platform::kOk;
}
