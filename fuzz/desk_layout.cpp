// The desk layout document (items on the program's grid, per screen): read,
// and written back as the program saves it, and read again: what was read is
// what was written.
#include "FuzzSupport.h"
#include "LayoutRoundTrip.h"

#include "dovrel/items/layout/LayoutDocuments.h"

namespace desk_layout_target {

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    JSDeskNode desk;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (desk.FromJson(text)) {
        dvfuzz::checkLayoutRoundTrip("desk_layout", desk, text);
        // Every item read is found by its key in the document read, and
        // missing from an empty one.
        std::size_t items = 0;
        desk.ForEachItem([&items](const JSItemNode &) {
            ++items;
            return true;
        });
        JSDeskNode empty;
        std::vector<JSItemNode> missing;
        desk.Compare(&empty, missing);
        if (missing.size() != items) {
            dvfuzz::broken("desk_layout", "an empty layout misses " + std::to_string(missing.size()) + " of " +
                                              std::to_string(items) + " items read");
        }
        missing.clear();
        desk.Compare(&desk, missing);
        if (!missing.empty()) {
            dvfuzz::broken("desk_layout", "an item read is not found by its key in its own layout");
        }
    }
    return 0;
}

} // namespace desk_layout_target
