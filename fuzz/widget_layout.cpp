// The widget layout document (where the weather, news, note and to-do windows
// stand) as the hub restores it: read, and every stored rectangle measured as
// the hub does before it places a window there.
#include "FuzzSupport.h"

#include "dovrel/desktop/hub/WidgetsLayoutDoc.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const WidgetsLayoutDoc doc = readWidgetsLayoutDoc(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    for (auto it = doc.places.cbegin(); it != doc.places.cend(); ++it) {
        const QRect &rect = it.value();
        if (rect.width() < 1 || rect.height() < 1) {
            continue;
        }
        volatile bool folded = rect.width() * 5 < 400 * 4 && rect.height() * 5 < 300 * 4;
        (void)folded;
    }
    return 0;
}
