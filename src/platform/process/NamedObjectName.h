#pragma once
// Names of session-wide synchronisation objects (mutexes, events). A name
// may carry the "Local\" prefix; it then lives in the current user's session,
// which here is the user's runtime folder. Other prefixes ("Global\") are not
// available on this platform.
#include "platform/Error.h"

#include <string>

namespace platform {

// The name without its "Local\" prefix. kInvalidParameter for an empty name,
// a name over 200 bytes or one that holds "/", "\" (beyond the prefix) or a
// NUL; kNotSupported for a "Global\" name.
Error sessionObjectName(const std::string &name, std::string &bare);

// The lock file that stands for a named mutex of the session:
// <runtime folder>/dovrel/<bare name>.lock. The folder "dovrel" is made with
// mode 0700 and used only when it is a real folder of this user (a link there
// is refused with kAccessDenied, said once on the error stream).
Error sessionLockPath(const std::string &name, std::string &path);

// The POSIX semaphore name of a named event of the session:
// "/dovrel-<uid>-<session hash>-<bare name>".
Error sessionSemaphoreName(const std::string &name, std::string &semName);

} // namespace platform
