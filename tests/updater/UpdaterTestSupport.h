#pragma once
// Copies of the programs the updater's end-to-end tests run.
#include "support/TestKeys.h"

#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace updatertest {

// Copies the built dvupdate to `path` with the built-in "current" key (found
// exactly once in the file) replaced by `key`'s public blob. "" on failure.
bool copyUpdaterWithKey(const std::string &path, const dvtest::TestKey &key);

// The same for another built program ("dovrel_svc").
bool copyProgramWithKey(const std::string &program, const std::string &path, const dvtest::TestKey &key);

// A release as the publisher puts it on its server: a package archive of
// `files` and a signed manifest naming it.
struct TestRelease {
    std::string version = "1.7.0";
    std::vector<std::pair<std::string, std::string>> files; // package path, bytes
    std::string product = "dovrel";
    std::string packageId = "full";
    std::string notes;              // "zh" notes; none when empty
    bool executable = false;        // every file of the archive mode 0755
};

// Writes <dir>/files.zip, <dir>/latest.json and <dir>/latest.json.sig (signed
// with `key`) and returns the manifest path.
std::string publishRelease(const std::string &dir, const TestRelease &release, const dvtest::TestKey &key);

// Copies the fake desktop program to `path`, with `tail` appended (a build
// that differs in its bytes but runs the same).
bool copyFakeDesktop(const std::string &path, const std::string &tail = std::string());

// Waits up to `timeoutMs` until `path` holds at least `lines` lines.
std::string waitForLines(const std::string &path, int lines, int timeoutMs = 60000);

// The names in a folder, sorted ("." and ".." left out; none when it is missing).
std::vector<std::string> folderEntries(const std::string &folder);

// True when something exists at `path`.
bool exists(const std::string &path);

// The first process running `path`, 0 when none.
pid_t findImage(const std::string &path);

// Ends a process the test started (SIGKILL) and waits for it to be gone.
void killAndWait(pid_t pid);

} // namespace updatertest
