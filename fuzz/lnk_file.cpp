// A Windows shell link (".lnk") copied onto the desktop, read through liblnk
// as the shortcuts are: every field, and the target it stands for.
#include "FuzzSupport.h"

#include "platform/shell/LnkReader.h"

namespace {
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_file = dvfuzz::privatePath("home/Desktop/fuzz.lnk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    platform::LnkInfo info;
    if (platform::readLnkFile(g_file, info) == platform::kOk) {
        info.target();
    }
    return 0;
}
