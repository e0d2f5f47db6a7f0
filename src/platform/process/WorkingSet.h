#pragma once
// Giving back the resident pages of program and library code that a long
// start-up touched once and an idle program does not need again.
#include <cstddef>

namespace platform {

struct WorkingSetTrim {
    bool done = false;          // false: left alone (see `reason`)
    std::size_t segments = 0;   // read-only segments handed back
    std::size_t bytes = 0;      // their size (what was resident is at most this)
    const char *reason = "";    // why nothing was done
};

// Drops this process's mappings of the read-only, file-backed segments of
// every loaded program and library (code, constants, symbol tables): the
// pages stay in the system's page cache, and a page that is used again comes
// back with a minor fault. Writable segments (data, relocated tables) are
// never touched, so no state is lost. Nothing is done while a debugger is
// attached, whose breakpoints live in private copies of code pages.
WorkingSetTrim trimReadOnlyImagePages();

} // namespace platform
