// Test programs find their folders when they run, and no test object depends
// on the folder the tree was checked out in: a clone elsewhere then compiles
// nothing the working tree compiled already.
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

bool isDir(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(CheckoutPathsTest, TheRunningProgramFindsItsTrees)
{
    ASSERT_FALSE(dvtest::buildDir().empty());
    ASSERT_FALSE(dvtest::sourceDir().empty());
    EXPECT_TRUE(isFile(dvtest::buildDir() + "/CMakeCache.txt")) << dvtest::buildDir();
    EXPECT_TRUE(isFile(dvtest::sourceDir() + "/tests/checkout/CheckoutPathsTest.cpp")) << dvtest::sourceDir();
    EXPECT_TRUE(isFile(dvtest::binDir() + "/dovrel_svc")) << dvtest::binDir();
    EXPECT_TRUE(isDir(dvtest::shotsDir())) << dvtest::shotsDir();
}

// Ninja's file holds every compile line of the build: a test target's defines
// and flags name no folder of the checkout, and no test target is compiled
// through CMake's unity files (which include each source by absolute path).
TEST(CheckoutPathsTest, TestCompileLinesHoldNoPathOfTheCheckout)
{
    std::ifstream ninja(dvtest::buildDir() + "/build.ninja");
    if (!ninja) {
        GTEST_SKIP() << "not a Ninja build";
    }
    const std::string source = dvtest::sourceDir();
    const std::string build = dvtest::buildDir();
    std::string line;
    std::string target;
    int testObjects = 0;
    int batches = 0;
    while (std::getline(ninja, line)) {
        if (line.rfind("build ", 0) == 0) {
            target = line.substr(6, line.find(':') - 6);
            const bool testObject = target.rfind("tests/", 0) == 0 && target.size() > 2
                && target.compare(target.size() - 2, 2, ".o") == 0;
            if (!testObject) {
                target.clear();
                continue;
            }
            ++testObjects;
            EXPECT_EQ(line.find("/Unity/unity_"), std::string::npos) << line;
            // "build OUT: RULE INPUT ...": a batch file includes its sources
            // by relative path.
            std::istringstream words(line);
            std::string word, input;
            words >> word >> word >> word >> input;
            if (input.find("_batches/batch_") != std::string::npos) {
                ++batches;
                std::ifstream batch(input);
                ASSERT_TRUE(batch) << input;
                for (std::string include; std::getline(batch, include);) {
                    EXPECT_EQ(include.rfind("#include \"/", 0), std::string::npos) << input << ": " << include;
                }
            }
        } else if (!target.empty() && line.rfind("  DEFINES = ", 0) == 0) {
            // Include folders, the precompiled header and the compiled file
            // are named by absolute path too, but the compiler cache
            // rewrites those; it cannot rewrite a path inside a define.
            EXPECT_EQ(line.find(source + "/"), std::string::npos) << target << "\n" << line;
            EXPECT_EQ(line.find(build + "/"), std::string::npos) << target << "\n" << line;
        }
    }
    EXPECT_GT(testObjects, 20);
    EXPECT_GT(batches, 20);
}

} // namespace
