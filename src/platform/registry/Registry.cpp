/*
 * Carries out each registry call as one self-contained pass over a hive file, with no tree cached
 * between calls. Reads go through readHive and changes through changeHive; both resolve the key
 * path, take the hive's lock, load the file with loadHiveFile and hand the parsed tree to a small
 * lambda from the public method. A change lambda reports through `changed` whether anything
 * differs, and changeHive writes the file only then. The typed helpers at the end are thin layers
 * over getValue and setValue. The process-wide state kept here is the handler told about hive
 * files moved aside.
 */
#include "platform/registry/Registry.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"
#include "platform/fs/SetAside.h"
#include "platform/fs/StoreLock.h"
#include "platform/process/Process.h"
#include "platform/registry/RegistryHive.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A hive file larger than this is not read (and a change that would make it
// larger is refused), so a damaged or hostile file cannot exhaust memory.
constexpr std::size_t kMaxHiveBytes = 64u * 1024u * 1024u;

// Plain ASCII arithmetic, so the result does not depend on the locale and bytes of non-ASCII
// characters pass through unchanged.
std::string upperAscii(std::string s)
{
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return s;
}

// Catches a Hive made by casting a number outside the enumeration; resolveKey asks this before a
// file path is built from the hive.
bool validHive(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
    case Hive::LocalMachine:
    case Hive::ClassesRoot:
    case Hive::Users:
        return true;
    }
    return false;
}

// An unset and an empty variable both give "", which callers take as no override. The environment
// is read again at each call, so the result is not fixed at start-up.
std::string overrideDir()
{
    const char *dir = std::getenv("DOVREL_REGISTRY_DIR");
    return (dir && *dir) ? normalizePath(dir) : std::string();
}

// The key path as stored: split, and moved below WOW6432Node for the 32-bit view.
Error resolveKey(Hive hive, const std::string &key, RegView view, std::vector<std::string> &parts)
{
    if (!validHive(hive)) {
        return kInvalidParameter;
    }
    const Error err = splitRegKeyPath(key, parts);
    if (err != kOk) {
        return err;
    }
    // Only HKLM paths under SOFTWARE are redirected; View64 and Default leave the path as it is.
    // In the 32-bit view "SOFTWARE\Dovrel" becomes "SOFTWARE\WOW6432Node\Dovrel" and "SOFTWARE"
    // alone becomes "SOFTWARE\WOW6432Node". A path that already names WOW6432Node second is kept,
    // so the node is not inserted twice.
    if (view == RegView::View32 && hive == Hive::LocalMachine && !parts.empty()
        && foldRegName(parts[0]) == "SOFTWARE"
        && !(parts.size() > 1 && foldRegName(parts[1]) == "WOW6432NODE")) {
        parts.insert(parts.begin() + 1, "WOW6432Node");
        // The inserted node counts towards the depth limit, so a path with exactly kRegMaxKeyDepth
        // parts is refused once it is redirected.
        if (parts.size() > kRegMaxKeyDepth) {
            return kInvalidParameter;
        }
    }
    return kOk;
}

// Atomic because one thread may replace the handler while another moves a hive aside. moveAside
// loads it once, so the null test and the call use the same pointer. The handler runs while
// readHive or changeHive still holds the hive's lock.
std::atomic<HiveSetAsideHandler> g_setAsideHandler{nullptr};

// Renames an unreadable hive file to "<file>.corrupt" (or "<file>.N.corrupt"
// when that exists already), never over an earlier one.
void moveAside(const std::string &file, const std::string &why)
{
    std::string target;
    if (setAsideFile(file, ".corrupt", target) == kOk) {
        reportDamagedStore("registry: " + file + " could not be read (" + why + "); moved aside to " + target);
        if (const HiveSetAsideHandler handler = g_setAsideHandler.load()) {
            handler(file, target);
        }
        return;
    }
    reportDamagedStore("registry: " + file + " could not be read (" + why + ") nor moved aside; using an empty hive");
}

// Why the reader refused a file (kInvalidData): what it is when it is no
// regular file, else its size.
std::string refusedFileReason(const std::string &file)
{
    struct stat st {};
    // A regular file was refused for its size, and a file that can no longer be examined gets the
    // same text. stat follows symbolic links, so a link to a pipe is described as a pipe.
    if (::stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        return "larger than 64 MiB";
    }
    if (S_ISFIFO(st.st_mode)) {
        return "it is a named pipe, not a file";
    }
    if (S_ISSOCK(st.st_mode)) {
        return "it is a socket, not a file";
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return "it is a device, not a file";
    }
    return "it is not a regular file";
}

// Runs `fn(tree, path)` on a freshly loaded hive and returns its result, or the first error met
// before it. The tree is local and gone on return, so `fn` must copy out whatever the caller
// needs.
template <typename Fn>
Error readHive(Hive hive, const std::string &key, RegView view, Fn &&fn)
{
    std::vector<std::string> path;
    const Error err = resolveKey(hive, key, view, path);
    if (err != kOk) {
        return err;
    }
    const std::string file = Registry::hiveFilePath(hive);
    StoreLock lock;
    lock.lockShared(file);
    RegistryHive tree;
    const Error loadErr = loadHiveFile(file, tree);
    // The cast selects the const lookups and keeps `fn` from changing a tree that would never be
    // written back.
    return loadErr != kOk ? loadErr : fn(static_cast<const RegistryHive &>(tree), path);
}

// The names of a key's sub-keys or of its values, as created.
Error listNames(Hive hive, const std::string &key, RegView view, std::vector<std::string> &out, bool subKeys)
{
    // Cleared before anything can fail, so an error leaves the caller with an empty list and not
    // with old names.
    out.clear();
    return readHive(hive, key, view, [&](const RegistryHive &tree, const std::vector<std::string> &path) {
        const RegKeyNode *node = tree.find(path);
        if (!node) {
            return kFileNotFound;
        }
        if (subKeys) {
            for (const auto &entry : node->keys) {
                // The maps are searched by folded name; the name in its original case is kept in
                // the entry itself.
                out.push_back(entry.second->name);
            }
        } else {
            for (const auto &entry : node->values) {
                out.push_back(entry.second.name);
            }
        }
        return kOk;
    });
}

// Creates the hive's folder when missing. The user's own registry folder is private.
Error ensureHiveFolder(Hive hive, const std::string &folder)
{
    // A folder that exists already keeps its permissions; only one created here goes on to the
    // chmod below.
    if (isDirectory(folder)) {
        return kOk;
    }
    if (!makeDirs(folder)) {
        return isRegularFile(folder) ? kPathNotFound : kAccessDenied;
    }
    // A folder chosen through the override is left with the mode it was created with, since it may
    // hold the machine hives too.
    if (hive == Hive::CurrentUser && overrideDir().empty()) {
        ::chmod(folder.c_str(), 0700);
    }
    return kOk;
}

// Runs `fn(tree, path, changed)` under the hive's exclusive lock and writes
// the hive back when it reports a change.
template <typename Fn>
Error changeHive(Hive hive, const std::string &key, RegView view, Fn &&fn)
{
    // The order matters: path and rights are checked before anything is created on disk, the
    // folder exists before the lock is taken, and the lock is held from the load to the write.
    // Loading before locking would let two processes start from the same content and the later
    // write drop the earlier change.
    std::vector<std::string> path;
    Error err = resolveKey(hive, key, view, path);
    if (err != kOk) {
        return err;
    }
    if ((isMachineHive(hive) && !isElevated()) || storesOnlyRead()) {
        return kAccessDenied;
    }
    const std::string file = Registry::hiveFilePath(hive);
    if ((err = ensureHiveFolder(hive, parentPath(file))) != kOk) {
        return err;
    }
    StoreLock lock;
    if ((err = lock.lockExclusive(file, "registry")) != kOk) {
        return err;
    }
    RegistryHive tree;
    if ((err = loadHiveFile(file, tree)) != kOk) {
        return err;
    }
    bool changed = false;
    // An error from `fn` discards the changed tree with the file untouched. Success without a
    // change, such as setting a value to what it already holds, also ends here and skips the
    // write.
    if ((err = fn(tree, path, changed)) != kOk || !changed) {
        return err;
    }
    const std::string text = tree.serialize(hiveName(hive));
    // Checked on the serialized text, because loadHiveFile would refuse a larger file at the next
    // call and treat the whole hive as damaged.
    if (text.size() > kMaxHiveBytes) {
        return kDiskFull;
    }
    // Made only when its record is kept and its caller still waits.
    if ((err = approveStoreChange()) != kOk) {
        return err;
    }
    return writeStoreFile(file, text);
}

} // namespace

// Holds one handler at a time: a new one replaces the last, and nullptr turns the notification
// off.
void setHiveSetAsideHandler(HiveSetAsideHandler handler)
{
    g_setAsideHandler.store(handler);
}

// Sorts the outcome of reading into four cases, in this order: a file that is not ours is left
// alone and refused, a missing file is an empty hive, a damaged file is moved aside and replaced
// by an empty hive, and anything else returns the read's own result. Callers hold the hive's lock,
// as the damaged case may rename the file.
Error loadHiveFile(const std::string &file, RegistryHive &hive)
{
    const bool keepToOwn = storesKeepToOwnFiles();
    // In a read-only process, too, a damaged file must stay where it is, so it is refused and not
    // renamed.
    const bool leaveDamaged = keepToOwn || storesOnlyRead();
    const auto leaveAlone = [&file, &hive](const std::string &why) {
        hive = RegistryHive();
        return refuseForeignStoreFile("registry: " + file + " is not a hive of this program (" + why +
                                      "); it was left as it is and nothing was changed");
    };
    std::string text;
    std::string foreign;
    // Where the stores keep to their own files, the file read is the file examined.
    const Error err = keepToOwn ? readOwnStoreFile(file, text, kMaxHiveBytes, foreign)
                                : readWholeFile(file, text, kMaxHiveBytes);
    if (err == kAccessDenied && foreign.empty()) {
        foreign = ownedByAnotherUser(file); // another user's private file
    }
    // Tested before the error code, so that a foreign file is never taken for a missing or damaged
    // one and moved aside.
    if (!foreign.empty()) {
        return leaveAlone(foreign);
    }
    // Normal before the first write: reads then find no keys, and the first change creates the
    // file.
    if (err == kFileNotFound || err == kPathNotFound) {
        hive = RegistryHive();
        return kOk;
    }
    std::string why = err == kInvalidData ? refusedFileReason(file) : std::string();
    // The text is parsed only when the read succeeded; a failed parse puts its own reason in
    // `why`, while a refused file already has one.
    if (err == kInvalidData || (err == kOk && !hive.parse(text, &why))) {
        for (char &c : why) {
            c = (c == '\n' || c == '\r') ? ' ' : c; // one line in the log
        }
        if (leaveDamaged) {
            return leaveAlone(why);
        }
        // Starts from a fresh hive so that nothing from a failed parse can reach the caller or be
        // written back.
        hive = RegistryHive();
        moveAside(file, why);
        return kOk;
    }
    // Reached with kOk after a successful parse, or with a read error that says nothing about the
    // content, such as denied access to one's own file.
    return err;
}

// The type is stored as given, without a check that it is a string type.
RegValue RegValue::fromString(const std::string &s, RegType type)
{
    RegValue v;
    v.type = type;
    v.text = s;
    return v;
}

RegValue RegValue::fromDword(std::uint32_t value)
{
    RegValue v;
    v.type = RegType::Dword;
    v.number = value;
    return v;
}

RegValue RegValue::fromQword(std::uint64_t value)
{
    RegValue v;
    v.type = RegType::Qword;
    v.number = value;
    return v;
}

RegValue RegValue::fromStrings(const std::vector<std::string> &list)
{
    RegValue v;
    v.type = RegType::MultiSz;
    v.strings = list;
    return v;
}

RegValue RegValue::fromBytes(const std::vector<std::uint8_t> &data)
{
    RegValue v;
    v.type = RegType::Binary;
    v.bytes = data;
    return v;
}

// Compares normalized copies, so two values are equal when their normal forms are. A value that
// cannot be normalized equals nothing, not even itself.
bool RegValue::operator==(const RegValue &o) const
{
    RegValue a;
    RegValue b;
    if (!normalizeRegValue(*this, a) || !normalizeRegValue(o, b)) {
        return false;
    }
    return a.type == b.type && a.text == b.text && a.strings == b.strings && a.number == b.number
           && a.bytes == b.bytes;
}

// Accepts any ASCII case, so "hklm" works as well as "HKLM". `out` is left untouched when the name
// is unknown.
bool parseHiveName(const std::string &name, Hive &out)
{
    const std::string n = upperAscii(name);
    if (n == "HKCU" || n == "HKEY_CURRENT_USER") {
        out = Hive::CurrentUser;
    } else if (n == "HKLM" || n == "HKEY_LOCAL_MACHINE") {
        out = Hive::LocalMachine;
    } else if (n == "HKCR" || n == "HKEY_CLASSES_ROOT") {
        out = Hive::ClassesRoot;
    } else if (n == "HKU" || n == "HKEY_USERS") {
        out = Hive::Users;
    } else {
        return false;
    }
    return true;
}

// The short name is also the base of the hive's file name and is passed to the serializer, so
// changing one here would make the existing file go unfound.
std::string hiveName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser: return "HKCU";
    case Hive::LocalMachine: return "HKLM";
    case Hive::ClassesRoot: return "HKCR";
    case Hive::Users: return "HKU";
    }
    return std::string();
}

bool isMachineHive(Hive hive)
{
    return hive != Hive::CurrentUser;
}

std::string regTypeName(RegType type)
{
    switch (type) {
    case RegType::None: return "REG_NONE";
    case RegType::Sz: return "REG_SZ";
    case RegType::ExpandSz: return "REG_EXPAND_SZ";
    case RegType::Binary: return "REG_BINARY";
    case RegType::Dword: return "REG_DWORD";
    case RegType::MultiSz: return "REG_MULTI_SZ";
    case RegType::Qword: return "REG_QWORD";
    }
    return std::string();
}

// Tries each type against regTypeName, so the two cannot disagree on spelling, but a new type must
// be added to this list as well. The comparison is exact: "reg_sz" is refused, unlike the hive
// names above.
bool parseRegTypeName(const std::string &name, RegType &out)
{
    for (const RegType t : {RegType::None, RegType::Sz, RegType::ExpandSz, RegType::Binary, RegType::Dword,
                            RegType::MultiSz, RegType::Qword}) {
        if (name == regTypeName(t)) {
            out = t;
            return true;
        }
    }
    return false;
}

std::string Registry::hiveFilePath(Hive hive)
{
    const std::string fileName = hiveName(hive) + ".json";
    const std::string dir = overrideDir();
    // The override wins for every hive, the user's included; without it only HKCU lives under the
    // user's configuration folder.
    if (!dir.empty()) {
        return joinPath(dir, fileName);
    }
    if (hive == Hive::CurrentUser) {
        return joinPath(joinPath(configHome(), "dovrel/registry"), fileName);
    }
    return joinPath(joinPath(machineStateDir(), "registry"), fileName);
}

std::string Registry::machineStoresJournalPath()
{
    // Derived from the HKLM file's path so that it follows the override: with the folder /tmp/reg
    // it is /tmp/reg/store-writes-in-progress.
    return joinPath(parentPath(hiveFilePath(Hive::LocalMachine)), "store-writes-in-progress");
}

Error Registry::createKey(Hive hive, const std::string &key, RegView view)
{
    return changeHive(hive, key, view, [](RegistryHive &tree, const std::vector<std::string> &path, bool &changed) {
        tree.create(path, changed);
        return kOk;
    });
}

// Any failure answers false, an invalid path or an unreadable hive included, so false alone does
// not prove that the key is missing.
bool Registry::keyExists(Hive hive, const std::string &key, RegView view)
{
    const Error err = readHive(hive, key, view, [](const RegistryHive &tree, const std::vector<std::string> &path) {
        return tree.find(path) ? kOk : kFileNotFound;
    });
    return err == kOk;
}

Error Registry::deleteKey(Hive hive, const std::string &key, RegView view)
{
    return changeHive(hive, key, view, [](RegistryHive &tree, const std::vector<std::string> &path, bool &changed) {
        if (path.empty()) {
            return kAccessDenied; // the hive's root stays
        }
        const RegKeyNode *node = tree.find(path);
        if (!node) {
            return kFileNotFound;
        }
        // Only sub-keys block the deletion; values in the key go with it.
        if (!node->keys.empty()) {
            return kAccessDenied;
        }
        changed = tree.remove(path);
        return kOk;
    });
}

// Differs from deleteKey in not looking at sub-keys: the whole branch goes in a single write, so
// other processes see it either complete or gone.
Error Registry::deleteTree(Hive hive, const std::string &key, RegView view)
{
    return changeHive(hive, key, view, [](RegistryHive &tree, const std::vector<std::string> &path, bool &changed) {
        if (path.empty()) {
            return kAccessDenied;
        }
        if (!tree.find(path)) {
            return kFileNotFound;
        }
        changed = tree.remove(path);
        return kOk;
    });
}

Error Registry::getValue(Hive hive, const std::string &key, const std::string &name, RegValue &out, RegView view)
{
    // Reset first, so on failure the caller sees a None value and not an earlier result.
    out = RegValue();
    if (checkRegValueName(name) != kOk) {
        return kInvalidParameter;
    }
    return readHive(hive, key, view, [&](const RegistryHive &tree, const std::vector<std::string> &path) {
        const RegKeyNode *node = tree.find(path);
        if (!node) {
            return kFileNotFound;
        }
        const auto it = node->values.find(foldRegName(name));
        if (it == node->values.end()) {
            return kFileNotFound;
        }
        out = it->second.value;
        return kOk;
    });
}

Error Registry::setValue(Hive hive, const std::string &key, const std::string &name, const RegValue &value,
                         RegView view)
{
    RegValue stored;
    // Name and value are checked before the lock is taken, so bad input neither touches the disk
    // nor creates the key.
    if (checkRegValueName(name) != kOk || !normalizeRegValue(value, stored)) {
        return kInvalidParameter;
    }
    return changeHive(hive, key, view, [&](RegistryHive &tree, const std::vector<std::string> &path, bool &changed) {
        // `changed` may already be true here when the key had to be created; the branches below
        // only ever set it, so a new key is written in any case.
        RegKeyNode *node = tree.create(path, changed);
        const std::string folded = foldRegName(name);
        const auto it = node->values.find(folded);
        if (it == node->values.end()) {
            node->values.emplace(folded, RegKeyNode::NamedValue{name, std::move(stored)});
            // Setting "Path" and later "PATH" reaches the same entry, because both fold to one map
            // key; the entry goes on being listed as "Path".
            changed = true;
        } else if (!(it->second.value == stored)) {
            it->second.value = std::move(stored); // the name keeps the case it was created with
            changed = true;
        }
        return kOk;
    });
}

Error Registry::deleteValue(Hive hive, const std::string &key, const std::string &name, RegView view)
{
    if (checkRegValueName(name) != kOk) {
        return kInvalidParameter;
    }
    return changeHive(hive, key, view, [&](RegistryHive &tree, const std::vector<std::string> &path, bool &changed) {
        RegKeyNode *node = tree.find(path);
        if (!node) {
            return kFileNotFound;
        }
        // erase returns the number of entries removed, 0 or 1. The key itself stays, even when
        // this was its last value.
        changed = node->values.erase(foldRegName(name)) > 0;
        return changed ? kOk : kFileNotFound;
    });
}

Error Registry::enumKeys(Hive hive, const std::string &key, std::vector<std::string> &out, RegView view)
{
    return listNames(hive, key, view, out, true);
}

Error Registry::enumValues(Hive hive, const std::string &key, std::vector<std::string> &out, RegView view)
{
    return listNames(hive, key, view, out, false);
}

Error Registry::getString(Hive hive, const std::string &key, const std::string &name, std::string &out,
                          RegView view)
{
    out.clear();
    RegValue v;
    const Error err = getValue(hive, key, name, v, view);
    if (err != kOk) {
        return err;
    }
    // The type must match before the text is handed out. An ExpandSz text is returned as stored,
    // with its variables not expanded.
    if (v.type != RegType::Sz && v.type != RegType::ExpandSz) {
        return kInvalidData;
    }
    out = v.text;
    return kOk;
}

Error Registry::setString(Hive hive, const std::string &key, const std::string &name, const std::string &value,
                          RegView view)
{
    // Always stores the type Sz, so an ExpandSz value set through this becomes a plain string. Use
    // setValue to keep the other type.
    return setValue(hive, key, name, RegValue::fromString(value), view);
}

Error Registry::getDword(Hive hive, const std::string &key, const std::string &name, std::uint32_t &out,
                         RegView view)
{
    out = 0;
    RegValue v;
    const Error err = getValue(hive, key, name, v, view);
    if (err != kOk) {
        return err;
    }
    // A Qword is refused even when its number would fit into 32 bits; nothing is converted between
    // types.
    if (v.type != RegType::Dword) {
        return kInvalidData;
    }
    out = std::uint32_t(v.number);
    return kOk;
}

Error Registry::setDword(Hive hive, const std::string &key, const std::string &name, std::uint32_t value,
                         RegView view)
{
    // Goes through setValue, so storing the number that is already there does not rewrite the hive
    // file.
    return setValue(hive, key, name, RegValue::fromDword(value), view);
}

} // namespace platform
