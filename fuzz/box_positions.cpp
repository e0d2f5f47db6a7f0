// The box positions document of one screen slot: read, and written back as
// the program saves it, and read again: what was read is what was written.
#include "FuzzSupport.h"
#include "LayoutRoundTrip.h"

#include "dovrel/items/layout/LayoutDocuments.h"

namespace box_positions_target {

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    JSBoxPosList positions;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (positions.FromJson(text)) {
        dvfuzz::checkLayoutRoundTrip("box_positions", positions, text);
    }
    return 0;
}

} // namespace box_positions_target
