#pragma once
// Windows error numbers that only the pipe layer produces. They travel in
// replies and logs like the others in platform/Error.h.
#include "platform/Error.h"

namespace platform {

constexpr Error kErrorBrokenPipe = 109;       // the other end has closed the connection
constexpr Error kErrorBadPipe = 230;          // the handle is not a usable pipe
constexpr Error kErrorPipeBusy = 231;         // every instance of the pipe is in use
constexpr Error kErrorOperationAborted = 995; // a wait was interrupted by a stop request

} // namespace platform
