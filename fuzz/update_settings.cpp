// The updater's reading of the shared settings file: every key of its
// "[update]" section, and its one write (the skipped version) read back.
#include "FuzzSupport.h"

#include "shared/update/settings/UpdateSettings.h"

namespace {
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_file = dvfuzz::privatePath("scratch/dvconfig.dat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    for (const char *key : {"channel", "cid", "skipped-version", "auto-check", "server"}) {
        readUpdateSetting(g_file, key, "fallback");
    }
    if (writeUpdateSetting(g_file, "1.2.3.4")) {
        readUpdateSetting(g_file, "skipped-version", std::string());
        readUpdateSetting(g_file, "channel", "stable");
    }
    return 0;
}
