#pragma once
// One registry hive in memory: a tree of keys with typed values, read from and
// written to the hive's JSON document. Registry.cpp does the file handling;
// this file knows nothing about files, locks or permissions.
//
// The document, kept readable for people:
//   { "hive": "HKCU", "version": 1,
//     "root": { "keys":   { "Software": { "keys": {...}, "values": {...} } },
//               "values": { "Name": { "type": "REG_SZ", "data": "text" } } } }
// Data per type: REG_SZ/REG_EXPAND_SZ a string, REG_MULTI_SZ an array of
// strings, REG_DWORD/REG_QWORD a number, REG_BINARY/REG_NONE lower-case hex.
#include "platform/Error.h"
#include "platform/registry/Registry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Limits of the registry (the same as Windows where Windows has one).
constexpr std::size_t kRegMaxKeyDepth = 512;
constexpr std::size_t kRegMaxKeyNameChars = 255;
constexpr std::size_t kRegMaxValueNameChars = 16383;

// The comparison form of a key or value name: upper case, UTF-8.
std::string foldRegName(const std::string &name);

// Splits "\\Software\\Dovrel\\" into {"Software", "Dovrel"}. Leading and
// trailing separators are ignored; an empty name between two separators, a
// name longer than 255 characters or a path deeper than 512 keys gives
// kInvalidParameter. "" is the hive's root.
Error splitRegKeyPath(const std::string &key, std::vector<std::string> &parts);

// kInvalidParameter for a value name that is too long or holds a NUL.
Error checkRegValueName(const std::string &name);

// The value reduced to the member its type uses (DWORDs cut to 32 bits);
// false for an unknown type.
bool normalizeRegValue(const RegValue &in, RegValue &out);

struct RegKeyNode {
    struct NamedValue {
        std::string name; // as created
        RegValue value;
    };

    std::string name; // as created
    std::map<std::string, std::unique_ptr<RegKeyNode>> keys; // by folded name
    std::map<std::string, NamedValue> values;                // by folded name

    RegKeyNode *child(const std::string &name) const;
};

class RegistryHive {
public:
    RegistryHive();

    // Reads a hive document. On false the hive is empty and `error` tells why
    // (also for a document nested deeper than any hive: it never throws).
    bool parse(const std::string &text, std::string *error = nullptr);
    std::string serialize(const std::string &hiveName) const;

    RegKeyNode *find(const std::vector<std::string> &path) const;
    // Creates the missing keys along the path; `created` tells whether any was.
    RegKeyNode *create(const std::vector<std::string> &path, bool &created);
    // Removes the key at `path` (not the root) with everything below it.
    bool remove(const std::vector<std::string> &path);

private:
    std::unique_ptr<RegKeyNode> root_;
};

// Reads a hive document file into `hive`. A missing file is an empty hive; a
// file that is not a hive (or is over 64 MiB, or no regular file) is moved
// aside with the suffix ".corrupt" and an empty hive used; where the stores
// keep to their own files (OwnStoreFiles.h) such a file, and one that is not
// this user's regular file with one name, is left alone: kInvalidData.
Error loadHiveFile(const std::string &file, RegistryHive &hive);

// Called, on the thread that read it, each time a hive file was moved aside:
// the file and where it went. The log on standard error is written either way.
using HiveSetAsideHandler = void (*)(const std::string &file, const std::string &movedTo);
// One handler per process; null removes it.
void setHiveSetAsideHandler(HiveSetAsideHandler handler);

} // namespace platform
