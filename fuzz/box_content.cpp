// The box content document (boxes, their tabs and items): read, and written
// back as the program saves it.
#include "FuzzSupport.h"
#include "LayoutRoundTrip.h"

#include "dovrel/items/layout/LayoutDocuments.h"

namespace box_content_target {

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    JSBoxesNode boxes;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (boxes.FromJson(text)) {
        dvfuzz::checkLayoutRoundTrip("box_content", boxes, text);
    }
    return 0;
}

} // namespace box_content_target
