// Feeds every committed input of each fuzz target (its seeds in
// fuzz/corpus/<name>, and every input that once made it crash, hang or leak in
// fuzz/found/<name>) through the target's own entry point, as libFuzzer would.
// Each target runs in a process of its own, as under libFuzzer: what one
// target leaves in the process (an open shared database, a cache, a hook)
// never meets another, and a reader that crashes on an input fails its own
// case by name while the other targets still run. One that hangs runs into
// the test's time limit.
#include "FuzzReplayTargets.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsOf(const std::string &name)
{
    std::vector<fs::path> files;
    for (const char *kind : {"corpus", "found"}) {
        const fs::path dir = fs::path(dvtest::sourceDir()) / "fuzz" / kind / name;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file()) {
                files.push_back(it->path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<FuzzReplayTarget> {};

// Every input of `target` in this process, as libFuzzer feeds them; 0 when
// each was taken.
int replayInputs(const FuzzReplayTarget &target, const std::vector<fs::path> &inputs)
{
    int argc = 1;
    char name[] = "test_fuzz_replay";
    char *args[] = {name, nullptr};
    char **argv = args;
    if (target.initialize(&argc, &argv) != 0) {
        ADD_FAILURE() << target.name << " could not start";
        return 1;
    }
    for (const fs::path &input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream in(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(target.testOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), 0);
    }
    std::fflush(nullptr);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST_P(FuzzReplay, EveryCommittedInput)
{
    const FuzzReplayTarget &target = GetParam();
    const std::vector<fs::path> inputs = inputsOf(target.name);
    // Every target has seeds in the tree: a target without any replays nothing.
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << target.name;
    std::fflush(nullptr);
    const int code = dvtest::inForkedProcess([&] { return replayInputs(target, inputs); });
    EXPECT_EQ(code, 0) << target.name << " failed on its inputs (" << (code > 128 ? "ended by signal " : "status ")
                       << (code > 128 ? code - 128 : code) << "; its message is above)";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(fuzzReplayTargets()),
                         [](const ::testing::TestParamInfo<FuzzReplayTarget> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
