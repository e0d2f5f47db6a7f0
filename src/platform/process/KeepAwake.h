#pragma once
// Keeping the display and the system awake while a full-screen program runs.
#include "platform/Error.h"

namespace platform {

// Asks (on) or stops asking (off) the desktop to keep the display and the
// system awake. kNotSupported where the desktop offers no screen-saver
// inhibitor to this layer; the caller logs it and goes on.
Error setKeepDisplayAwake(bool on);

} // namespace platform
