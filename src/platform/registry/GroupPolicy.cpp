/*
 * Edits two trees of registry values, one for the user and one for the machine, in memory, and
 * carries them into the registry on save. open loads both trees from their files and must succeed
 * before the key and value methods, save or restore will work. Edits touch the tree alone; save
 * writes the section's file, then deletes from the registry the values that have left the tree and
 * writes those still in it. The set called applied links one save to the next, as it remembers
 * which values were put there.
 */
#include "platform/registry/GroupPolicy.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/process/Process.h"
#include "platform/registry/RegistryHive.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

const char *sectionName(GpoSection section)
{
    return section == GpoSection::User ? "User" : "Machine";
}

Hive targetHive(GpoSection section)
{
    return section == GpoSection::User ? Hive::CurrentUser : Hive::LocalMachine;
}

// sectionName, targetHive and sectionOf take whatever is not User for Machine, so a number cast to
// the enum has to be turned away here before they are used.
bool validSection(GpoSection section)
{
    return section == GpoSection::User || section == GpoSection::Machine;
}

// One applied value: its key path (as created) and value name, by folded names.
struct ValueRef {
    std::string key;
    std::string name;
};
using ValueSet = std::map<std::pair<std::string, std::string>, ValueRef>;

// Walks the tree depth first. The map key is the folded path and name, so two sets can be compared
// entry by entry, while ValueRef keeps the spelling used for the registry calls. A value in key B
// below A gets the path A\B, built up from the root's empty path.
void collectValues(const RegKeyNode &node, const std::string &path, ValueSet &out)
{
    for (const auto &entry : node.values) {
        out[{foldRegName(path), entry.first}] = ValueRef {path, entry.second.name};
    }
    for (const auto &entry : node.keys) {
        collectValues(*entry.second, path.empty() ? entry.second->name : path + "\\" + entry.second->name, out);
    }
}

// Deletes a registry key that a removed value left empty, and its parents
// below the hive's root while they are empty too.
void pruneEmptyKeys(Hive hive, std::string key)
{
    // Climbs until a key still holds something or a call fails; a failure just ends the tidying
    // and is not reported. From A\B\C, with nothing else in any of them, it deletes C, then B,
    // then A, and the empty path ends the loop at the root.
    while (!key.empty()) {
        std::vector<std::string> values, keys;
        if (Registry::enumValues(hive, key, values) != kOk || !values.empty()
            || Registry::enumKeys(hive, key, keys) != kOk || !keys.empty()
            || Registry::deleteKey(hive, key) != kOk) {
            return;
        }
        const std::size_t cut = key.rfind('\\');
        key = cut == std::string::npos ? std::string() : key.substr(0, cut);
    }
}

} // namespace

// Edits and restore change tree alone, while applied changes in open and save. What is in applied
// but no longer in tree is what save has to delete from the registry.
struct GroupPolicy::Section {
    RegistryHive tree;    // the section as changed in memory
    ValueSet applied;     // what the last load or save put into the registry
};

GroupPolicy::GroupPolicy() : user_(new Section), machine_(new Section) {}

GroupPolicy::~GroupPolicy() = default;

GroupPolicy::Section &GroupPolicy::sectionOf(GpoSection section) const
{
    return section == GpoSection::User ? *user_ : *machine_;
}

std::string GroupPolicy::sectionFilePath(GpoSection section)
{
    // Both files lie in a GroupPolicy directory beside the machine hive's file, the user section's
    // too, as User.json and Machine.json.
    return joinPath(joinPath(parentPath(Registry::hiveFilePath(Hive::LocalMachine)), "GroupPolicy"),
                    std::string(sectionName(section)) + ".json");
}

Error GroupPolicy::open()
{
    if (!isElevated()) {
        return kAccessDenied;
    }
    for (GpoSection section : {GpoSection::User, GpoSection::Machine}) {
        Section &s = sectionOf(section);
        const Error err = loadHiveFile(sectionFilePath(section), s.tree);
        if (err != kOk) {
            return err;
        }
        s.applied.clear();
        // The loaded file stands for what an earlier save put into the registry, so a value
        // deleted after open is known to need removal there.
        if (const RegKeyNode *root = s.tree.find({})) {
            collectValues(*root, std::string(), s.applied);
        }
    }
    // Set only once both sections have loaded.
    open_ = true;
    return kOk;
}

Error GroupPolicy::resolve(GpoSection section, const std::string &key, std::vector<std::string> &path) const
{
    return (open_ && validSection(section)) ? splitRegKeyPath(key, path) : kInvalidParameter;
}

bool GroupPolicy::keyExists(GpoSection section, const std::string &key) const
{
    std::vector<std::string> path;
    return resolve(section, key, path) == kOk && sectionOf(section).tree.find(path) != nullptr;
}

Error GroupPolicy::getValue(GpoSection section, const std::string &key, const std::string &name, RegValue &out) const
{
    std::vector<std::string> path;
    Error err = resolve(section, key, path);
    if (err != kOk) {
        return err;
    }
    const RegKeyNode *node = sectionOf(section).tree.find(path);
    // Without a node there is no map to take an end from, so the iterator is an empty one; the
    // test below checks node first and does not compare it.
    const auto it = node ? node->values.find(foldRegName(name)) : decltype(node->values.end())();
    if (!node || it == node->values.end()) {
        return kFileNotFound;
    }
    out = it->second.value;
    return kOk;
}

Error GroupPolicy::setValue(GpoSection section, const std::string &key, const std::string &name,
                            const RegValue &value)
{
    std::vector<std::string> path;
    RegValue normal;
    Error err = resolve(section, key, path);
    if (err == kOk) {
        err = checkRegValueName(name);
    }
    if (err == kOk && !normalizeRegValue(value, normal)) {
        err = kInvalidParameter;
    }
    if (err != kOk) {
        return err;
    }
    // The path, name and value have passed their checks by now, so a refused call leaves no new
    // key behind.
    bool created = false;
    RegKeyNode *node = sectionOf(section).tree.create(path, created);
    if (!node) {
        return kInvalidParameter;
    }
    auto &slot = node->values[foldRegName(name)];
    // A new value takes the caller's spelling of its name; a later set whose name folds to the
    // same text changes the value and keeps the first spelling.
    if (slot.name.empty()) {
        slot.name = name;
    }
    slot.value = normal;
    return kOk;
}

Error GroupPolicy::deleteValue(GpoSection section, const std::string &key, const std::string &name)
{
    std::vector<std::string> path;
    const Error err = resolve(section, key, path);
    if (err != kOk) {
        return err;
    }
    RegKeyNode *node = sectionOf(section).tree.find(path);
    if (!node || node->values.erase(foldRegName(name)) == 0) {
        return kFileNotFound;
    }
    return kOk;
}

Error GroupPolicy::queryKey(GpoSection section, const std::string &key, std::size_t &values,
                            std::size_t &subKeys) const
{
    std::vector<std::string> path;
    const Error err = resolve(section, key, path);
    if (err != kOk) {
        return err;
    }
    const RegKeyNode *node = sectionOf(section).tree.find(path);
    if (!node) {
        return kFileNotFound;
    }
    values = node->values.size();
    subKeys = node->keys.size();
    return kOk;
}

Error GroupPolicy::deleteKey(GpoSection section, const std::string &key)
{
    std::vector<std::string> path;
    const Error err = resolve(section, key, path);
    if (err != kOk) {
        return err;
    }
    RegistryHive &tree = sectionOf(section).tree;
    // The root, which is the empty path, is refused with kAccessDenied, and so is a key that still
    // has subkeys. A key's own values do not hold it back: they go with it, and the next save
    // takes them out of the registry.
    const RegKeyNode *node = path.empty() ? nullptr : tree.find(path);
    if (!node) {
        return path.empty() ? kAccessDenied : kFileNotFound;
    }
    if (!node->keys.empty()) {
        return kAccessDenied;
    }
    tree.remove(path);
    return kOk;
}

Error GroupPolicy::save(GpoSection section)
{
    if (!open_ || !validSection(section)) {
        return kInvalidParameter;
    }
    if (!isElevated()) {
        return kAccessDenied;
    }
    Section &s = sectionOf(section);
    const std::string file = sectionFilePath(section);
    if (!makeDirs(parentPath(file))) {
        return kAccessDenied;
    }
    // One save of a section at a time, in every program: its file and its
    // refresh of the registry are not interleaved with another's.
    StoreLock lock;
    Error err = lock.lockExclusive(file, "group policy");
    if (err != kOk) {
        return err;
    }
    // The file comes before the registry: if the refresh below fails, the file already holds the
    // new section, and saving again repeats the refresh.
    err = writeFileAtomic(file, s.tree.serialize(std::string("GroupPolicy\\") + sectionName(section)));
    if (err != kOk) {
        return err;
    }
    // The refresh: values that left the section go, every value in it is (re)written.
    const Hive hive = targetHive(section);
    ValueSet now;
    if (const RegKeyNode *root = s.tree.find({})) {
        collectValues(*root, std::string(), now);
    }
    for (const auto &entry : s.applied) {
        if (now.count(entry.first) == 0) {
            err = Registry::deleteValue(hive, entry.second.key, entry.second.name);
            // A value already gone from the registry counts as removed, so a save repeated after a
            // failure gets past it.
            if (err != kOk && err != kFileNotFound) {
                return err;
            }
            pruneEmptyKeys(hive, entry.second.key);
        }
    }
    // Until every value is written, a later save must still remove any of them.
    s.applied.insert(now.begin(), now.end());
    for (const auto &entry : now) {
        RegValue value;
        getValue(section, entry.second.key, entry.second.name, value);
        if ((err = Registry::setValue(hive, entry.second.key, entry.second.name, value)) != kOk) {
            return err;
        }
    }
    s.applied = std::move(now);
    return kOk;
}

std::string GroupPolicy::snapshot(GpoSection section) const
{
    return validSection(section) ? sectionOf(section).tree.serialize(sectionName(section)) : std::string();
}

Error GroupPolicy::restore(GpoSection section, const std::string &document)
{
    if (!open_ || !validSection(section)) {
        return kInvalidParameter;
    }
    // Parsed into a tree of its own first, so a bad document leaves the section as it was. applied
    // is left alone: it still describes the registry, and the next save uses it to remove what the
    // restored tree lacks.
    RegistryHive tree;
    if (!tree.parse(document)) {
        return kInvalidData;
    }
    sectionOf(section).tree = std::move(tree);
    return kOk;
}

} // namespace platform
