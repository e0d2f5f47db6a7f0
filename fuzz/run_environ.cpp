// The environment of a process that came to the desktop or the service as an
// orphan (/proc/PID/environ), as the reaper of the runs' orphans reads it to
// tell a run's leftover (its tag, which it then kills) from a program handed
// over by design. The process may have written anything there. What it
// promises: an entry is found exactly when it is one of the text's
// NUL-ended entries, whole (read here apart from the reader, with getline);
// a prefix, a longer text or an entry spanning a NUL is never found; and a
// list of entries written with their NULs finds each of them.
#include "FuzzSupport.h"

#include "platform/process/RunOrphans.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace run_environ_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("run_environ", what);
    }
}

std::vector<std::string> entriesOf(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        out.push_back(entry);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    const std::string seeds = dvfuzz::seedOutputFolder();
    if (!seeds.empty()) {
        const std::string tag = platform::runTagEntry();
        dvfuzz::writeSeed("tagged", std::string("HOME=/home/u\0", 13) + tag + std::string("\0LANG=C\0", 8));
        dvfuzz::writeSeed("prefix", "DOVREL_RUN_TAG=1");
        dvfuzz::writeSeed("no-end", "A=1\0" + tag);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using platform::orphans_detail::environHolds;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> entries = entriesOf(text);
    const auto listed = [&](const std::string &e) {
        return std::find(entries.begin(), entries.end(), e) != entries.end();
    };
    std::vector<std::string> asked = {platform::runTagEntry(), std::string(), text};
    for (std::size_t i = 0; i < entries.size() && i < 8; ++i) {
        asked.push_back(entries[i]);
        if (!entries[i].empty()) {
            asked.push_back(entries[i].substr(0, entries[i].size() - 1)); // a prefix
            asked.push_back(entries[i] + "x");                           // longer
        }
    }
    for (const std::string &entry : asked) {
        if (entry.find('\0') != std::string::npos) {
            check(!environHolds(text, entry), "an entry spanning a NUL was found");
            continue;
        }
        check(environHolds(text, entry) == listed(entry), "an entry found or missed against the text's entries");
    }
    std::string written;
    for (const std::string &entry : entries) {
        written += entry + '\0';
    }
    for (const std::string &entry : entries) {
        check(environHolds(written, entry), "a written entry is not found");
    }
    return 0;
}

} // namespace run_environ_target
