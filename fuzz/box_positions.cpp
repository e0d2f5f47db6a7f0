// The box positions document of one screen slot: read, and written back as
// the program saves it.
#include "FuzzSupport.h"

#include "dovrel/items/layout/LayoutDocuments.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    JSBoxPosList positions;
    if (positions.FromJson(std::string(reinterpret_cast<const char *>(data), size))) {
        std::string dataText;
        positions.ToJson(&dataText);
    }
    return 0;
}
