// A registry hive file as the emulated registry reads it: loaded (a damaged
// one is set aside), every key walked with its values read, then one value
// set, which writes the hive back, and the file read again. What it
// promises: the writer's text of a hive reads back as a hive the writer
// writes the same way, and a value set keeps every other value of the file
// as it was read.
#include "FuzzSupport.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"

#include <functional>
#include <map>

namespace {

std::string g_file;
std::string g_folder;

// Every key below `node`, depth first, with every value read through the
// registry's own calls.
using Values = std::map<std::string, platform::RegValue>;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("registry_hive", what);
    }
}

// Names of keys and values are read without regard to ASCII case.
std::string folded(std::string name)
{
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return name;
}

void walk(const std::string &key, int depth, Values &seen)
{
    using platform::Hive;
    using platform::Registry;
    std::vector<std::string> values;
    if (Registry::enumValues(Hive::CurrentUser, key, values) == platform::kOk) {
        for (const std::string &name : values) {
            platform::RegValue value;
            if (Registry::getValue(Hive::CurrentUser, key, name, value) == platform::kOk) {
                seen[folded(key + "\n" + name)] = value;
            }
        }
    }
    if (depth > 8) {
        return;
    }
    std::vector<std::string> keys;
    if (Registry::enumKeys(Hive::CurrentUser, key, keys) == platform::kOk) {
        for (const std::string &sub : keys) {
            walk(key.empty() ? sub : key + "\\" + sub, depth + 1, seen);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_file = platform::Registry::hiveFilePath(platform::Hive::CurrentUser);
    g_folder = dvfuzz::privatePath("registry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::emptyFolder(g_folder);
    const std::string text(reinterpret_cast<const char *>(data), size);
    platform::RegistryHive hive;
    std::string error;
    if (hive.parse(text, &error)) {
        const std::string written = hive.serialize("HKCU");
        platform::RegistryHive again;
        check(again.parse(written, &error), "the written hive does not read: " + error);
        check(again.serialize("HKCU") == written, "the written hive reads back as another hive");
    }
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    Values before;
    walk(std::string(), 0, before);
    if (platform::Registry::setString(platform::Hive::CurrentUser, "Software\\Dovrel", "fuzz", "1") !=
        platform::kOk) {
        return 0;
    }
    Values after;
    walk(std::string(), 0, after);
    before[folded("Software\\Dovrel\nfuzz")] = platform::RegValue::fromString("1");
    for (const auto &value : before) {
        const auto found = after.find(value.first);
        check(found != after.end() && found->second == value.second, "a value set changed or lost another value");
    }
    return 0;
}
