// The box positions document of one screen slot: read, and written back as
// the program saves it.
// What it promises: the text the writer gives for what was read reads
// back as a document the writer writes the same way.
#include "FuzzSupport.h"

#include "dovrel/items/layout/LayoutDocuments.h"

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("box_positions", what);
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
    JSBoxPosList positions;
    if (positions.FromJson(std::string(reinterpret_cast<const char *>(data), size))) {
        std::string dataText;
        positions.ToJson(&dataText);
        JSBoxPosList again;
        check(again.FromJson(dataText), "the text written for what was read does not read");
        std::string againText;
        again.ToJson(&againText);
        check(againText == dataText, "what was written reads back as another document");
    }
    return 0;
}
