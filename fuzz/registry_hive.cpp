// A registry hive file as the emulated registry reads it: loaded (a damaged
// one is set aside), every key walked with its values read, then one value
// set, which writes the hive back, and the file read again.
#include "FuzzSupport.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"

#include <functional>

namespace {

std::string g_file;
std::string g_folder;

// Every key below `node`, depth first, with every value read through the
// registry's own calls.
void walk(const std::string &key, int depth)
{
    using platform::Hive;
    using platform::Registry;
    std::vector<std::string> values;
    if (Registry::enumValues(Hive::CurrentUser, key, values) == platform::kOk) {
        for (const std::string &name : values) {
            platform::RegValue value;
            Registry::getValue(Hive::CurrentUser, key, name, value);
        }
    }
    if (depth > 8) {
        return;
    }
    std::vector<std::string> keys;
    if (Registry::enumKeys(Hive::CurrentUser, key, keys) == platform::kOk) {
        for (const std::string &sub : keys) {
            walk(key.empty() ? sub : key + "\\" + sub, depth + 1);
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
        hive.serialize("HKCU");
    }
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    walk(std::string(), 0);
    platform::Registry::setString(platform::Hive::CurrentUser, "Software\\Dovrel", "fuzz", "1");
    walk("Software", 1);
    return 0;
}
