#pragma once
// The seeds a property test of the window fitting runs: the ones kept in a
// file beside it (every seed that ever failed, with a note of what it found)
// and a range of first seeds. DV_FIT_SEEDS=N (or FIRST-LAST) runs other
// seeds than the first ones, e.g. DV_FIT_SEEDS=100000 to explore. And how a
// planted fault is shown caught.
#include "fit/WindowFitCases.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fitprop {

// The seeds kept in `path`: one a line, what follows '#' a note. `read` says
// whether the file could be read.
std::vector<std::uint64_t> keptSeeds(const std::string &path, bool &read);
// The seeds to run besides the kept ones: the first `count`, or those
// DV_FIT_SEEDS names (a failure of the test where it cannot be read).
std::vector<std::uint64_t> seedRange(std::uint64_t count);
// The kept seeds of `path` (a failure of the test where it is missing), then
// seedRange(count).
std::vector<std::uint64_t> seedsToRun(const std::string &path, std::uint64_t count);

// Runs `run` over `seeds` until one gives a finding of `rule` with a text:
// the test fails unless one does. Says what caught the planted fault `name`.
void expectPlantCaught(const char *name, const std::string &rule, const std::vector<std::uint64_t> &seeds,
                       const std::function<std::vector<Finding>(std::uint64_t)> &run);
// The test's name for the planted fault `name`, the `index`th: "3_" and its
// words run together ("a window's place" gives "3_AWindowsPlace").
std::string plantTestName(std::size_t index, const char *name);

} // namespace fitprop
