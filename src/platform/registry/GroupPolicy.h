#pragma once
// The local machine's group policy object: a machine section and a user
// section, each a tree of policy registry keys and values.
//
// Each section is kept as one registry-hive document beside the machine hive
// (<machine registry folder>/GroupPolicy/Machine.json and User.json, so
// $DOVREL_REGISTRY_DIR moves them too). Changes are made in memory; save()
// writes a section atomically and then applies it to the registry as a policy
// refresh does: the machine section to HKLM, the user section to the current
// user's HKCU. Values that an earlier save applied and that are gone from the
// section now are removed from the registry. Opening the object needs an
// elevated process. A section document that fails to parse is moved aside
// with the suffix ".corrupt" and an empty section is used.
#include "platform/Error.h"
#include "platform/registry/Registry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class GpoSection { User = 1, Machine = 2 };

class RegistryHive;

class GroupPolicy {
public:
    GroupPolicy();
    ~GroupPolicy();
    GroupPolicy(const GroupPolicy &) = delete;
    GroupPolicy &operator=(const GroupPolicy &) = delete;

    // Loads both sections. kAccessDenied when not elevated.
    Error open();
    bool isOpen() const { return open_; }

    // Key paths and names as in Registry (case-insensitive, "\" between keys).
    // Every call answers kInvalidParameter before open().
    bool keyExists(GpoSection section, const std::string &key) const;
    Error getValue(GpoSection section, const std::string &key, const std::string &name, RegValue &out) const;
    // Creates the key and its parents when missing.
    Error setValue(GpoSection section, const std::string &key, const std::string &name, const RegValue &value);
    // kFileNotFound when the key or the value does not exist.
    Error deleteValue(GpoSection section, const std::string &key, const std::string &name);
    // The numbers of values and direct sub-keys of a key; kFileNotFound when it does not exist.
    Error queryKey(GpoSection section, const std::string &key, std::size_t &values, std::size_t &subKeys) const;
    // Deletes a key without sub-keys (kAccessDenied when it has some, kFileNotFound when missing).
    Error deleteKey(GpoSection section, const std::string &key);

    // Writes the section's document and applies it to the registry, under
    // the section's store lock (StoreLock.h): saves of one section, in any
    // program, run one after the other (a wait bounded as every store's).
    Error save(GpoSection section);

    // The section's content as a document, and putting such a content back:
    // lets a caller undo changes that must land in both sections or in neither.
    std::string snapshot(GpoSection section) const;
    Error restore(GpoSection section, const std::string &document);

    static std::string sectionFilePath(GpoSection section);

private:
    struct Section;
    Section &sectionOf(GpoSection section) const;
    // The key's path within an open section (kInvalidParameter otherwise).
    Error resolve(GpoSection section, const std::string &key, std::vector<std::string> &path) const;

    bool open_ = false;
    std::unique_ptr<Section> user_;
    std::unique_ptr<Section> machine_;
};

} // namespace platform
