#pragma once
// The registry: hives of keys and typed values, kept as one JSON file per hive.
//
// Key paths use "\" between key names ("Software\\Dovrel\\UserPaths"); key and
// value names compare case-insensitively and keep the case they were created
// with. The value name "" is a key's default value. Every call reads the hive
// file under a lock and every change writes it back atomically, so several
// processes can share a hive without losing writes.
//
// Files: HKCU in $XDG_CONFIG_HOME/dovrel/registry/HKCU.json; the machine hives
// (HKLM, HKCR, HKU) in /var/lib/dovrel/registry/. $DOVREL_REGISTRY_DIR puts
// every hive file in that one folder instead. Changing a machine hive needs an
// elevated process (kAccessDenied otherwise). A hive file that fails to parse
// is moved aside with the suffix ".corrupt" and an empty hive is used (left
// alone and refused where the stores keep to their own files, OwnStoreFiles.h).
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot, Users };

// The 32-bit view of HKLM\SOFTWARE is the subtree SOFTWARE\WOW6432Node.
enum class RegView { Default, View64, View32 };

enum class RegType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
    Qword = 11,
};

struct RegValue {
    RegType type = RegType::None;
    std::string text;                  // Sz, ExpandSz
    std::vector<std::string> strings;  // MultiSz
    std::uint64_t number = 0;          // Dword (low 32 bits), Qword
    std::vector<std::uint8_t> bytes;   // Binary

    static RegValue fromString(const std::string &s, RegType type = RegType::Sz);
    static RegValue fromDword(std::uint32_t v);
    static RegValue fromQword(std::uint64_t v);
    static RegValue fromStrings(const std::vector<std::string> &v);
    static RegValue fromBytes(const std::vector<std::uint8_t> &v);
    bool operator==(const RegValue &o) const;
};

// "HKCU", "HKLM", "HKCR", "HKU" (and the long HKEY_... names); false when unknown.
bool parseHiveName(const std::string &name, Hive &out);
std::string hiveName(Hive hive);
bool isMachineHive(Hive hive);

// Type names "REG_SZ", "REG_EXPAND_SZ", "REG_MULTI_SZ", "REG_DWORD", "REG_QWORD", "REG_BINARY".
std::string regTypeName(RegType type);
bool parseRegTypeName(const std::string &name, RegType &out);

class Registry {
public:
    // Creates the key and its parents (kOk when it exists already).
    static Error createKey(Hive hive, const std::string &key, RegView view = RegView::Default);
    static bool keyExists(Hive hive, const std::string &key, RegView view = RegView::Default);
    // Deletes a key that has no sub-keys (kAccessDenied when it has, kFileNotFound when missing).
    static Error deleteKey(Hive hive, const std::string &key, RegView view = RegView::Default);
    // Deletes a key with everything below it.
    static Error deleteTree(Hive hive, const std::string &key, RegView view = RegView::Default);

    // kFileNotFound when the key or the value does not exist.
    static Error getValue(Hive hive, const std::string &key, const std::string &name, RegValue &out,
                          RegView view = RegView::Default);
    // Creates the key when needed.
    static Error setValue(Hive hive, const std::string &key, const std::string &name, const RegValue &value,
                          RegView view = RegView::Default);
    static Error deleteValue(Hive hive, const std::string &key, const std::string &name,
                             RegView view = RegView::Default);

    // Names of the direct sub-keys / values of a key, in the case they were created with.
    static Error enumKeys(Hive hive, const std::string &key, std::vector<std::string> &out,
                          RegView view = RegView::Default);
    static Error enumValues(Hive hive, const std::string &key, std::vector<std::string> &out,
                            RegView view = RegView::Default);

    // Conveniences over getValue/setValue. getString accepts Sz and ExpandSz,
    // getDword accepts Dword; another type answers kInvalidData.
    static Error getString(Hive hive, const std::string &key, const std::string &name, std::string &out,
                           RegView view = RegView::Default);
    static Error setString(Hive hive, const std::string &key, const std::string &name, const std::string &value,
                           RegView view = RegView::Default);
    static Error getDword(Hive hive, const std::string &key, const std::string &name, std::uint32_t &out,
                          RegView view = RegView::Default);
    static Error setDword(Hive hive, const std::string &key, const std::string &name, std::uint32_t value,
                          RegView view = RegView::Default);

    // Full path of the hive's file, in the folder named above (honours $DOVREL_REGISTRY_DIR).
    static std::string hiveFilePath(Hive hive);
    // The journal of the temporary files the machine's stores (its hives and
    // the firewall store) are written through, beside the machine hive's
    // file: the programs that change them as root note theirs in it
    // (noteStoreTempsIn), and only what it notes is removed at a start.
    static std::string machineStoresJournalPath();
};

} // namespace platform
