// The desk layout document (items on the program's grid, per screen): read,
// and written back as the program saves it.
#include "FuzzSupport.h"

#include "dovrel/items/layout/LayoutDocuments.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    JSDeskNode desk;
    if (desk.FromJson(std::string(reinterpret_cast<const char *>(data), size))) {
        std::string dataText;
        desk.ToJson(&dataText);
        JSDeskNode empty;
        std::vector<JSItemNode> missing;
        desk.Compare(&empty, missing);
    }
    return 0;
}
