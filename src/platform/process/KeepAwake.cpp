#include "platform/process/KeepAwake.h"

namespace platform {

Error setKeepDisplayAwake(bool)
{
    // The X server's own screen saver is already held off by the screen saver
    // covering the display; desktop inhibitors are reached over the session
    // bus, which this layer does not speak.
    return kNotSupported;
}

} // namespace platform
