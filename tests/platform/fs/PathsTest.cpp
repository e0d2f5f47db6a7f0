/*
 * Feeds fixed strings to the path helpers and compares the answers with written-out results; apart
 * from the last test, nothing here needs the named paths to exist. The tables are walked with
 * non-fatal checks, so one wrong row does not hide the rows after it.
 */
#include "platform/fs/Paths.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Paths, NormalizeTable)
{
    // Surplus ".." ends differently by kind of path: "/a/b/../../.." stops at "/", while in
    // "a/../.." the first ".." cancels a and the second stays.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"  /home//me//  ", "/home/me"},
        {"/", "/"},
        {"///", "/"},
        {"/a/./b/", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/..", "/"},
        {"a//b/", "a/b"},
        {"a/../..", ".."},
        {"./", "."},
        {"", ""},
        {"   ", ""},
        {"/a/b/c/.", "/a/b/c"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(normalizePath(c.in), c.out) << "input: '" << c.in << "'";
    }
}

TEST(Paths, ContainmentByWholeComponents)
{
    // "/a/bc" begins with the text "/a/b" but is its sibling, so a bare prefix compare would fail
    // here.
    struct Case {
        const char *inner;
        const char *outer;
        bool inside;
        bool sameOrInside;
    } cases[] = {
        {"/a/b/c", "/a/b", true, true},
        {"/a/bc", "/a/b", false, false},
        {"/a/b", "/a/b", false, true},
        {"/a/b/", "/a/b//", false, true},
        {"/a/b/../c", "/a/b", false, false},
        {"/a/b/c/..", "/a/b", false, true},
        {"/a/b/x/../c", "/a/b", true, true},
        {"/a", "/", true, true},
        {"/", "/", false, true},
        {"a/b", "/a", false, false},
        {"", "/a", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pathIsInside(c.inner, c.outer), c.inside) << c.inner << " in " << c.outer;
        EXPECT_EQ(pathIsSameOrInside(c.inner, c.outer), c.sameOrInside) << c.inner << " in " << c.outer;
    }
}

TEST(Paths, EqualJoinParentName)
{
    EXPECT_TRUE(pathsEqual("/x//y/", "/x/y"));
    EXPECT_FALSE(pathsEqual("/x/Y", "/x/y")); // case-sensitive
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(parentPath("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(parentPath("/a"), "/");
    EXPECT_EQ(parentPath("c.txt"), "");
    EXPECT_EQ(fileNamePart("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(fileNamePart("/a/b/"), "b");
    EXPECT_TRUE(isAbsolutePath(" /x"));
    EXPECT_FALSE(isAbsolutePath("x/y"));
}

TEST(Paths, SameFilesystemWalksUpToExistingParents)
{
    // The tail is missing, so the answer has to come from the nearest folder that exists, /tmp.
    EXPECT_TRUE(sameFilesystem("/tmp", "/tmp/does/not/exist/yet"));
    EXPECT_TRUE(sameFilesystem("/", "/"));
}
