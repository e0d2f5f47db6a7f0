#pragma once
// Copies of the programs the updater's end-to-end tests run.
#include "support/TestKeys.h"

#include <string>
#include <sys/types.h>

namespace updatertest {

// Copies the built dvupdate to `path` with the built-in "current" key (found
// exactly once in the file) replaced by `key`'s public blob. "" on failure.
bool copyUpdaterWithKey(const std::string &path, const dvtest::TestKey &key);

// Copies the fake desktop program to `path`, with `tail` appended (a build
// that differs in its bytes but runs the same).
bool copyFakeDesktop(const std::string &path, const std::string &tail = std::string());

// Waits up to `timeoutMs` until `path` holds at least `lines` lines.
std::string waitForLines(const std::string &path, int lines, int timeoutMs = 15000);

// True when something exists at `path`.
bool exists(const std::string &path);

// The first process running `path`, 0 when none.
pid_t findImage(const std::string &path);

// Ends a process the test started (SIGKILL) and waits for it to be gone.
void killAndWait(pid_t pid);

} // namespace updatertest
