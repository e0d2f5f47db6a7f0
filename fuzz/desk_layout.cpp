// The desk layout document (items on the program's grid, per screen): read,
// and written back as the program saves it.
// What it promises: the text the writer gives for what was read reads
// back as a document the writer writes the same way.
#include "FuzzSupport.h"

#include "dovrel/items/layout/LayoutDocuments.h"

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("desk_layout", what);
    }
}

} // namespace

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
        JSDeskNode again;
        check(again.FromJson(dataText), "the text written for what was read does not read");
        std::string againText;
        again.ToJson(&againText);
        check(againText == dataText, "what was written reads back as another document");
        JSDeskNode empty;
        std::vector<JSItemNode> missing;
        desk.Compare(&empty, missing);
    }
    return 0;
}
