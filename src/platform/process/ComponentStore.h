#pragma once
// The system's component-store servicing tool. Here it is a DISM-compatible
// command installed as <Windows folder>/System32/Dism; where none is
// installed the store is not available. The tool runs in a process group of
// its own with an argument list (no shell), tied to this process (TiedChild.h:
// killed with all it started should this process be killed); its standard
// output and error go into one private temporary file, which is read back
// and removed.
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ComponentStoreRun {
    bool started = false;   // the tool could be started
    bool completed = false; // it ended within the time limit
    bool stopped = false;   // the thread's ChildStop ended it (see ChildStop.h)
    // Its exit code, in the Windows numbering: an exit status of 194 (the
    // low byte of 3010, which 8-bit exit statuses cannot carry) is 3010,
    // "success, restart required"; death by a signal is 128 + the signal.
    std::uint32_t exitCode = 0;
    std::string output; // the bytes it wrote (at most 4 MiB; "" when more)
};

class ComponentStore {
public:
    explicit ComponentStore(const std::string &windowsDir);

    const std::string &toolPath() const { return tool_; }
    // True when the tool is installed (an executable file).
    bool available() const;

    // Runs the tool and waits up to `timeoutMs`. When the limit passes, or
    // the calling thread's ChildStop stops, the tool is ended with all it
    // started (a tied child, TiedChild.h) and waited for up to 5000 ms; what it
    // leaves running when it ends by itself is ended too.
    // kOk once the tool was started (see `run.completed`); otherwise the
    // reason it could not start (kNotSupported when it is not installed).
    Error run(const std::vector<std::string> &args, int timeoutMs, ComponentStoreRun &run) const;

private:
    std::string tool_;
};

} // namespace platform
