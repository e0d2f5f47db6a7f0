// Feeds every committed input of each fuzz target (its seeds in
// fuzz/corpus/<name>, and every input that once made it crash, hang or leak in
// fuzz/found/<name>) through the target's own entry point, as libFuzzer would.
// A reader that crashes on one of them ends the test program; one that hangs
// runs into the test's time limit.
#include "FuzzReplayTargets.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_P(FuzzReplay, EveryCommittedInput)
{
    const FuzzReplayTarget &target = GetParam();
    const std::vector<fs::path> inputs = inputsOf(target.name);
    // Every target has seeds in the tree: a target without any replays nothing.
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << target.name;
    int argc = 1;
    char name[] = "test_fuzz_replay";
    char *args[] = {name, nullptr};
    char **argv = args;
    ASSERT_EQ(target.initialize(&argc, &argv), 0);
    for (const fs::path &input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream in(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(target.testOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(fuzzReplayTargets()),
                         [](const ::testing::TestParamInfo<FuzzReplayTarget> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
