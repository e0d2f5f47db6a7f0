// The screen saver's settings as it reads them at every run: the user's hive
// file (which holds its key) read through the registry, and the lock policies.
#include "FuzzSupport.h"

#include "platform/registry/Registry.h"
#include "saver/settings/SaverSettings.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_folder = dvfuzz::privatePath("registry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::emptyFolder(g_folder);
    if (!dvfuzz::writeFile(platform::Registry::hiveFilePath(platform::Hive::CurrentUser), data, size)) {
        return 0;
    }
    const vx::SaverSettings settings = vx::LoadSaverSettings();
    vx::DecimalValueOf(settings.startPage);
    vx::DecimalValueOf(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
