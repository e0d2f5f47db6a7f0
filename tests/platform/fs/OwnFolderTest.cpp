/*
 * Exercises opening a private folder, creating and appending to files, and removing a tree at
 * paths where a link, a pipe or another user's entry may already stand. The fixture gives each
 * test a base folder to plant names in, and an outside folder whose precious.txt is what a
 * followed link would reach. Each test plants its entries, makes the call under test, then checks
 * both the result and that precious.txt still reads "keep". Cases that need an entry of another
 * user run only as root, because they depend on chown.
 */
#include "platform/fs/OwnFolder.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;

class OwnFolderTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        base = env().path("base");
        ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
        outside = env().path("outside");
        // The outside folder is not made here first: writeFile has to make the missing parent, as
        // it also does for the nested trees below.
        ASSERT_TRUE(dvtest::writeFile(outside + "/precious.txt", "keep"));
    }
    // lstat looks at the name itself, so a link counts as present even when its target is gone.
    bool exists(const std::string &path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::string base, outside;
};

TEST_F(OwnFolderTest, PlantedNamesAreRefusedAndFreshOnesMadePrivate)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &path)> plant;
        bool rootOnly;
        bool opens;
        const char *why; // the start of the reason given
    };
    const std::string target = outside;
    const Case cases[] = {
        {"nothing there: made 0700", [](const std::string &) {}, false, true, ""},
        {"our own closed folder", [](const std::string &p) { ::mkdir(p.c_str(), 0700); }, false, true, ""},
        {"a link to a folder", [&](const std::string &p) { ::symlink(target.c_str(), p.c_str()); }, false, false,
         "a symbolic link"},
        {"a folder everybody may write",
         [](const std::string &p) {
             ::mkdir(p.c_str(), 0777);
             ::chmod(p.c_str(), 0777);
         },
         false, false, "owner"},
        {"a folder of another user",
         [](const std::string &p) {
             ::mkdir(p.c_str(), 0700);
             (void)!::chown(p.c_str(), 65534, 65534);
         },
         true, false, "owner 65534"},
        {"a file", [](const std::string &p) { dvtest::writeFile(p, "x"); }, false, false, "owner"},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The plant step ignores a failed chown, so without root this row would leave our own 0700
        // folder, which opens, and the expected refusal would not come.
        if (c.rootOnly && ::geteuid() != 0)
            continue; // only root can hand a folder to another user
        const std::string name = "f" + std::to_string(row++);
        c.plant(base + "/" + name);
        std::string why;
        const int fd = openOwnFolder(base + "/" + name, true, why);
        EXPECT_EQ(fd >= 0, c.opens) << why;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "owner" accepts any reason that begins with that word.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        if (fd >= 0) {
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            // The mask keeps the group and other bits: 0700 & 077 is 0, while 0777 & 077 is 077
            // and would fail.
            EXPECT_EQ(st.st_mode & 077, 0u);
            ::close(fd);
        }
    }
    // The link's target was neither entered nor changed.
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(dvtest::readFile(outside + "/precious.txt"), "keep");
}

TEST_F(OwnFolderTest, ExclusiveCreateNeverWritesThroughAPlantedName)
{
    const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::symlink((outside + "/precious.txt").c_str(), (base + "/link").c_str()), 0);
    // Nothing exists at new.txt, so a create that followed this link would succeed and make the
    // file outside base; the later check that new.txt is absent catches that.
    ASSERT_EQ(::symlink((outside + "/new.txt").c_str(), (base + "/dangling").c_str()), 0);
    ASSERT_TRUE(dvtest::writeFile(base + "/taken", "old"));
    for (const char *name : {"link", "dangling", "taken"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(createFileExclusiveAt(dir, name, 0600), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(dvtest::readFile(outside + "/precious.txt"), "keep");
    EXPECT_FALSE(exists(outside + "/new.txt"));
    const int fd = createFileExclusiveAt(dir, "fresh", 0600);
    EXPECT_GE(fd, 0);
    ::close(fd);
    ::close(dir);
}

TEST_F(OwnFolderTest, TreeRemovalNeverFollowsLinksAndKeepsOtherUsersEntries)
{
    const std::string tree = base + "/tree";
    ASSERT_TRUE(dvtest::writeFile(tree + "/a/b/c.txt", "c"));
    ASSERT_TRUE(dvtest::writeFile(tree + "/top.txt", "t"));
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/precious.txt").c_str(), (tree + "/filelink").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only the file changes owner. The folder "theirs" stays ours, but it cannot be removed
        // while the file is in it, and neither can the tree's root.
        ASSERT_TRUE(dvtest::writeFile(tree + "/theirs/file.txt", "theirs"));
        ASSERT_EQ(::chown((tree + "/theirs/file.txt").c_str(), 65534, 65534), 0);
    }
    // True means the whole tree went; as root the foreign file stays, so the result must be false
    // even though everything else is removed.
    EXPECT_EQ(removeOwnTree(tree), !root);
    EXPECT_EQ(dvtest::readFile(outside + "/precious.txt"), "keep");
    EXPECT_FALSE(exists(tree + "/a"));
    EXPECT_FALSE(exists(tree + "/top.txt"));
    EXPECT_FALSE(exists(tree + "/filelink"));
    if (root) {
        // Another user's file stays, and so do the folders holding it.
        EXPECT_EQ(dvtest::readFile(tree + "/theirs/file.txt"), "theirs");
    } else {
        EXPECT_FALSE(exists(tree));
    }
    // The root of the removal itself may be a link: only the link goes.
    ASSERT_EQ(::symlink(outside.c_str(), (base + "/rootlink").c_str()), 0);
    EXPECT_TRUE(removeOwnTree(base + "/rootlink"));
    EXPECT_FALSE(exists(base + "/rootlink"));
    EXPECT_EQ(dvtest::readFile(outside + "/precious.txt"), "keep");
}

TEST_F(OwnFolderTest, LogAppendsOnlyToOurOwnPlainFile)
{
    const std::string victim = outside + "/precious.txt";
    ASSERT_EQ(::symlink(victim.c_str(), (base + "/link.log").c_str()), 0);
    // A hard link is no symbolic link but the same plain file under a second name, with our own
    // owner, so its link count of 2 is what tells it apart.
    ASSERT_EQ(::link(victim.c_str(), (base + "/second-name.log").c_str()), 0);
    // A blocking write-only open of a pipe without a reader would wait forever, so the refusal
    // must come without such a wait.
    ASSERT_EQ(::mkfifo((base + "/pipe.log").c_str(), 0600), 0);
    for (const char *name : {"link.log", "second-name.log", "pipe.log"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openOwnFileForAppend(base + "/" + name, 0600), -1);
    }
    if (::geteuid() == 0) {
        ASSERT_TRUE(dvtest::writeFile(base + "/theirs.log", "theirs"));
        // Root may open the file whatever its mode, so the refusal has to come from the owner and
        // not from permission bits.
        ASSERT_EQ(::chown((base + "/theirs.log").c_str(), 65534, 65534), 0);
        EXPECT_EQ(openOwnFileForAppend(base + "/theirs.log", 0600), -1);
    }
    EXPECT_EQ(dvtest::readFile(victim), "keep");
    // The first round creates the file and the second reopens it; two 5-byte writes must give 10
    // bytes, where truncating or writing from the start would leave one line.
    for (int round = 0; round < 2; ++round) {
        const int fd = openOwnFileForAppend(base + "/ours.log", 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "line\n", 5), 5);
        ::close(fd);
    }
    EXPECT_EQ(dvtest::readFile(base + "/ours.log"), "line\nline\n");
}

} // namespace
