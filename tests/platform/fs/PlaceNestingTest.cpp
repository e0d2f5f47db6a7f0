// Inside, containing or the same, judged on where paths lead: links, a
// missing tail below a link, and a bind mount (where this process may mount).
#include "platform/fs/PlaceNesting.h"
#include "platform/fs/Paths.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::Nesting;

class PlaceNestingTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        root_ = env().root() + "/places";
        ASSERT_TRUE(platform::makeDirs(root_ + "/data/sub/deep"));
        ASSERT_TRUE(platform::makeDirs(root_ + "/elsewhere"));
        link("data/sub", "link-in");
        link("data", "link-same");
        link("elsewhere", "link-out");
        link("", "link-up"); // leads to the folder holding the data folder
        link("link-in", "link-chain");
    }
    void link(const std::string &to, const std::string &name)
    {
        ASSERT_EQ(::symlink((root_ + (to.empty() ? "" : "/" + to)).c_str(), (root_ + "/" + name).c_str()), 0);
    }
    std::string at(const std::string &rel) const { return root_ + "/" + rel; }
    std::string root_;
};

TEST_F(PlaceNestingTest, JudgedOnWhereThePathsLead)
{
    struct Case {
        const char *first;
        // Tells how the first path lies to data, not the reverse: link-up leads to places, which
        // holds data, so its row says Contains.
        Nesting expected;
    } cases[] = {
        {"data", Nesting::Same},
        {"link-same", Nesting::Same},
        {"link-same/", Nesting::Same},
        {"data/sub", Nesting::Inside},
        {"link-in", Nesting::Inside},
        {"link-chain", Nesting::Inside},
        {"link-in/not-yet/made", Nesting::Inside},
        {"link-same/new", Nesting::Inside},
        {"link-up", Nesting::Contains},
        {"link-out", Nesting::Apart},
        {"link-out/new", Nesting::Apart},
        {"elsewhere", Nesting::Apart},
        {"data-sibling", Nesting::Apart}, // written alike, not inside
    };
    for (const Case &c : cases) {
        EXPECT_EQ(platform::placeNesting(at(c.first), at("data")), c.expected) << c.first;
    }
    // The other way round.
    EXPECT_EQ(platform::placeNesting(at("data"), at("link-in")), Nesting::Contains);
    EXPECT_EQ(platform::placeNesting(at("data"), at("link-up")), Nesting::Inside);
    EXPECT_EQ(platform::placeNesting("relative", at("data")), Nesting::Apart);
    EXPECT_EQ(platform::placeNesting("", at("data")), Nesting::Apart);
    // Only link-in exists, so it is resolved to data/sub and the missing not-yet is put back
    // behind it. The expected text carries root_ as it stands, so root_ itself must have no link
    // on its way.
    EXPECT_EQ(platform::resolvedPlace(at("link-in/not-yet")), at("data/sub/not-yet"));
}

TEST_F(PlaceNestingTest, AnOpenedFolderKnowsWhatItLiesIn)
{
    const int data = ::open(at("data").c_str(), O_RDONLY | O_DIRECTORY);
    // open follows link-in, so this descriptor stands on data/sub/deep, whatever path was used to
    // reach it.
    const int deep = ::open(at("link-in/deep").c_str(), O_RDONLY | O_DIRECTORY);
    const int other = ::open(at("link-out").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(data, 0);
    ASSERT_GE(deep, 0);
    ASSERT_GE(other, 0);
    platform::PlaceId dataId;
    // The identity is taken from the open descriptor, and the checks below look for it among a
    // folder's ancestors, the folder itself included: that is why data counts as at or below
    // itself.
    ASSERT_TRUE(platform::placeIdOf(data, dataId));
    EXPECT_TRUE(platform::placeIsAtOrBelow(deep, dataId));
    EXPECT_TRUE(platform::placeIsAtOrBelow(data, dataId));
    EXPECT_FALSE(platform::placeIsAtOrBelow(other, dataId));
    // deep, sub, data and places make four; the folders above places only add to that, hence a
    // lower bound.
    EXPECT_GE(platform::placeChainOf(deep).size(), 4u);
    for (int fd : {data, deep, other}) {
        ::close(fd);
    }
}

// A bind mount shows the data folder under another path that no link
// explains: only the identities of the ancestors tell. Needs a mount
// namespace (root, or user namespaces); skipped where there is none.
TEST_F(PlaceNestingTest, ABindMountOfTheDataFolderIsTheDataFolder)
{
    ASSERT_TRUE(platform::makeDirs(at("mnt")));
    // The child answers through this file because a failed check in a forked process would not
    // reach the parent's test result.
    const std::string result = env().root() + "/bind.out";
    const pid_t child = ::fork();
    if (child == 0) {
        const bool root = ::geteuid() == 0;
        // Root may make a mount namespace directly; another user needs a new user namespace with
        // it to gain the right to mount. Mounts are made private before the bind so that it does
        // not spread to the parent's namespace, and it vanishes with the child, so nothing is
        // unmounted.
        if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(at("data").c_str(), at("mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            dvtest::writeFile(result, "skip");
            ::_exit(0);
        }
        std::string out;
        out += platform::placeNesting(at("mnt"), at("data")) == Nesting::Same ? "same " : "NOT-same ";
        // x does not exist, so the nearest folder there is, mnt/sub, has to tell: its parent mnt
        // has the identity of data.
        out += platform::placeNesting(at("mnt/sub/x"), at("data")) == Nesting::Inside ? "inside " : "NOT-inside ";
        out += platform::placeNesting(at("data"), at("mnt/sub")) == Nesting::Contains ? "contains" : "NOT-contains";
        dvtest::writeFile(result, out);
        ::_exit(0);
    }
    int status = 0;
    // Waiting first makes sure the child has finished writing before the file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string out = dvtest::readFile(result);
    if (out == "skip") {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(out, "same inside contains");
}

} // namespace
