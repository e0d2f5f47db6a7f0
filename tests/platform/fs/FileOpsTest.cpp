/*
 * Checks deleting, copying, moving, batches of items and the questions asked beforehand (what an
 * item allows, whether its folder lets it go) against real files under a temporary root. Tests
 * build a small tree, call the operation, compare the error code, then read the disk again,
 * because a right code with a changed source or a leftover target is still a failure. Two tests
 * run in two roles: the parent prepares a tree and starts this same binary in a private mount
 * namespace, and an environment variable tells the child which tree to work on. Those tests pass
 * their own names as strings, so renaming one means changing its string too.
 */
#include "platform/fs/FileOps.h"
#include "platform/fs/Paths.h"
#include "platform/shell/Trash.h"

#include "support/ChildProcess.h"
#include "support/KeptFolders.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace platform;
using dvtest::readFile;
using dvtest::writeFile;

class FileOpsTest : public dvtest::TempEnvTest {
protected:
    // Returns the full path so that a test can hand it straight to an operation. Callers pass
    // names such as "tree/sub/deep.txt" without making the folders first, so they depend on the
    // write creating missing parents.
    std::string file(const std::string &rel, const std::string &data)
    {
        const std::string p = env().path(rel);
        writeFile(p, data);
        return p;
    }
};

TEST_F(FileOpsTest, EveryOperationRefusesEmptyAndRelativePaths)
{
    const std::string a = file("a.txt", "x");
    // Each bad path is tried as source and as target while the other side is valid, so a refusal
    // can only come from the bad one. "~/a.txt" belongs here because the tilde is not expanded:
    // without a leading slash it is just another relative path.
    for (const std::string bad : {"", "a.txt", "./a.txt", "~/a.txt"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(deletePath(bad), kInvalidParameter);
        EXPECT_EQ(copyPath(bad, env().path("b")), kInvalidParameter);
        EXPECT_EQ(copyPath(a, bad), kInvalidParameter);
        EXPECT_EQ(movePath(a, bad), kInvalidParameter);
        EXPECT_EQ(movePath(bad, env().path("b")), kInvalidParameter);
    }
    // The root is absolute, so the check for relative paths does not catch it; deleting needs a
    // refusal of its own.
    EXPECT_EQ(deletePath("/"), kInvalidParameter);
    EXPECT_EQ(readFile(a), "x");
}

TEST_F(FileOpsTest, CopyAndMoveNeverReplaceAnExistingTarget)
{
    // The two files differ in content, so a replaced target or a lost source shows up when they
    // are read back.
    const std::string a = file("src/a.txt", "new");
    const std::string b = file("dst/a.txt", "old");
    EXPECT_EQ(copyPath(a, b), kAlreadyExists);
    EXPECT_EQ(movePath(a, b), kAlreadyExists);
    EXPECT_EQ(readFile(b), "old");
    EXPECT_EQ(readFile(a), "new");
    // A dangling link is taken too.
    const std::string link = env().path("dst/link");
    // A check that follows links would find nothing at this path and go ahead. The clash is seen
    // only if the link itself is examined.
    ASSERT_EQ(::symlink("/nonexistent/x", link.c_str()), 0);
    EXPECT_EQ(copyPath(a, link), kAlreadyExists);
}

TEST_F(FileOpsTest, CopiesFolderTreeWithLinksAndModes)
{
    file("tree/sub/deep.txt", "deep");
    const std::string top = file("tree/top.sh", "#!/bin/sh\n");
    ::chmod(top.c_str(), 0755);
    // The link text is relative, so it resolves inside whichever tree holds it. The copy must keep
    // that text as it is, not write a path back into the source or a second copy of the file.
    ASSERT_EQ(::symlink("sub/deep.txt", env().path("tree/ln").c_str()), 0);
    const std::string target = env().root() + "/copy";
    ASSERT_EQ(copyPath(env().root() + "/tree", target), kOk);
    EXPECT_EQ(readFile(target + "/sub/deep.txt"), "deep");
    struct stat st {};
    ASSERT_EQ(::stat((target + "/top.sh").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // readlink adds no terminating zero. The zeroed buffer and the size less one guarantee one for
    // the string comparison below.
    char buf[64] = {};
    ASSERT_GT(::readlink((target + "/ln").c_str(), buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "sub/deep.txt");
    // The source is untouched.
    EXPECT_EQ(readFile(env().root() + "/tree/sub/deep.txt"), "deep");
}

TEST_F(FileOpsTest, FolderIsNeverCopiedOrMovedIntoItself)
{
    file("tree/a.txt", "a");
    const std::string tree = env().root() + "/tree";
    EXPECT_EQ(copyPath(tree, tree + "/inner"), kDestinationInsideSource);
    EXPECT_EQ(movePath(tree, tree + "/inner"), kDestinationInsideSource);
    EXPECT_FALSE(isDirectory(tree + "/inner"));
    // Nor through a link that leads into it (no copy of a copy, level after level).
    file("tree/sub/b.txt", "b");
    // Comparing path text is not enough here: "into/copy" does not begin with the path of the
    // tree, yet it resolves to "tree/sub/copy".
    const std::string into = env().root() + "/into";
    ASSERT_EQ(::symlink((tree + "/sub").c_str(), into.c_str()), 0);
    EXPECT_EQ(copyPath(tree, into + "/copy"), kDestinationInsideSource);
    EXPECT_EQ(movePath(tree, into + "/copy"), kDestinationInsideSource);
    // The exact listing proves that the refusal came before anything was created, not after a
    // cleanup that missed something.
    EXPECT_EQ(dvtest::namesIn(tree + "/sub"), std::vector<std::string>{"b.txt"});
    // A link is moved as the link: into the folder it leads to is fine.
    EXPECT_EQ(movePath(into, tree + "/sub/link"), kOk);
}

TEST_F(FileOpsTest, FailedFolderCopyLeavesNoPartialTarget)
{
    file("tree/a.txt", "a");
    file("tree/sub/b.txt", "b");
    // A pipe cannot be copied: the copy fails part-way.
    ASSERT_EQ(::mkfifo(env().path("tree/sub/pipe").c_str(), 0600), 0);
    const std::string target = env().root() + "/copy";
    EXPECT_EQ(copyPath(env().root() + "/tree", target), kNotACopyableEntry);
    // The call takes no argument, so it speaks of the copy just made and has to be read before
    // another one starts. The name is relative to the copied folder: "tree/sub/pipe" under the
    // source "tree" gives "sub/pipe".
    EXPECT_EQ(copyFailedEntry(), "sub/pipe") << "the entry that failed is named";
    EXPECT_FALSE(isDirectory(target));
    std::vector<FileOpResult> results;
    ASSERT_TRUE(makeDirs(env().path("dest")));
    // The second item still gets its own result after the first has failed, so one bad item does
    // not end the batch.
    EXPECT_EQ(copyOrMoveItems({env().root() + "/tree", env().path("tree/sub/pipe")}, env().path("dest"), false, false,
                              FileOpCallbacks(), &results),
              kNotACopyableEntry);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].failedEntry, "sub/pipe");
    EXPECT_EQ(results[1].error, kNotACopyableEntry);
    EXPECT_EQ(results[1].failedEntry, "") << "the pipe itself was the item";
}

TEST_F(FileOpsTest, MoveRenamesAndDeleteRemovesTreeButNotLinkTargets)
{
    // The precious file lies outside the tree and is reachable from it only through a folder link.
    // A delete that walked through links would erase it.
    const std::string keep = file("keep/precious.txt", "p");
    file("tree/sub/x.txt", "x");
    ASSERT_EQ(::symlink(parentPath(keep).c_str(), env().path("tree/sub/to-keep").c_str()), 0);
    const std::string moved = env().root() + "/moved";
    ASSERT_EQ(movePath(env().root() + "/tree", moved), kOk);
    EXPECT_FALSE(isDirectory(env().root() + "/tree"));
    EXPECT_EQ(readFile(moved + "/sub/x.txt"), "x");
    ASSERT_EQ(deletePath(moved), kOk);
    EXPECT_FALSE(isDirectory(moved));
    EXPECT_EQ(readFile(keep), "p");
    // A second delete reports the missing path and does not count it as success.
    EXPECT_EQ(deletePath(moved), kFileNotFound);
}

TEST_F(FileOpsTest, BatchResolvesClashesThroughCallbackAndReportsEachItem)
{
    const std::string a = file("src/a.txt", "A");
    const std::string b = file("src/b.txt", "B");
    file("dst/a.txt", "old");
    const std::string dst = env().root() + "/dst";
    FileOpCallbacks cb;
    // The callback's answer becomes the new target, so "a.txt" lands as "a.txt.2" beside the old
    // file. "b.txt" has no clash and keeps its name.
    cb.onConflict = [&](const std::string &, const std::string &target) { return target + ".2"; };
    std::vector<std::size_t> progress;
    cb.onProgress = [&](std::size_t done, std::size_t total) {
        // Packs both counts into one number: 1 of 2 becomes 12 and 2 of 2 becomes 22. The expected
        // list therefore checks order, total and one report per item. Returning true lets the
        // batch go on.
        progress.push_back(done * 10 + total);
        return true;
    };
    std::vector<FileOpResult> results;
    ASSERT_EQ(copyOrMoveItems({a, b}, dst, false, false, cb, &results), kOk);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].target, dst + "/a.txt.2");
    EXPECT_EQ(results[1].target, dst + "/b.txt");
    EXPECT_EQ(readFile(dst + "/a.txt"), "old");
    EXPECT_EQ(readFile(dst + "/a.txt.2"), "A");
    EXPECT_EQ(progress, (std::vector<std::size_t>{12, 22}));

    // Without a callback a clash fails that item only; a cancel stops the rest.
    const std::string c = file("src/c.txt", "C");
    FileOpCallbacks stop;
    stop.onProgress = [](std::size_t, std::size_t) { return false; };
    // The first flag asks for a move. Item a clashes with dst/a.txt and fails, the progress report
    // then returns false, and c is marked cancelled without being tried. The batch returns the
    // clash, not the cancellation. The results vector still holds the earlier batch, so this also
    // needs the call to replace old entries.
    EXPECT_EQ(copyOrMoveItems({a, c}, dst, true, false, stop, &results), kAlreadyExists);
    EXPECT_EQ(results[1].error, kCancelled);
    EXPECT_EQ(readFile(a), "A");
    EXPECT_EQ(readFile(c), "C");
}

TEST_F(FileOpsTest, MovingAnItemOntoItselfIsSkipped)
{
    const std::string a = file("dir/a.txt", "A");
    std::vector<FileOpResult> results;
    FileOpCallbacks cb;
    // Would rename on a clash, so a leftover "a.txt.x" would reveal that the item's own path had
    // been taken for a conflict.
    cb.onConflict = [](const std::string &, const std::string &t) { return t + ".x"; };
    EXPECT_EQ(copyOrMoveItems({a}, parentPath(a), true, false, cb, &results), kOk);
    // An empty target is how a skipped item is told from a moved one, since the batch reports
    // success either way.
    EXPECT_EQ(results[0].target, "");
    EXPECT_EQ(readFile(a), "A");
    EXPECT_FALSE(isRegularFile(a + ".x"));
}

TEST_F(FileOpsTest, PermanentDeleteLeavesMountedFoldersAlone)
{
    if (const char *tree = std::getenv("DV_TEST_DELETE_TREE")) {
        // The child run, in a private mount namespace with a bind mount at tree/mnt.
        const std::string t = tree;
        EXPECT_EQ(deletePath(t + "/mnt"), kBusy);
        // The mount point is refused by name above; here it is met further down, while its parent
        // is being deleted.
        EXPECT_EQ(deletePath(t), kBusy);
        // Without this return the child would go on to start a child of its own.
        return;
    }
    const std::string tree = env().root() + "/tree";
    const std::string outside = env().root() + "/outside";
    file("tree/own.txt", "o");
    file("outside/victim", "v");
    ASSERT_TRUE(makeDirs(tree + "/mnt"));
    char self[4096] = {};
    // Finds the path of the running test binary, which the script below starts again.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    dvtest::ChildOptions options;
    options.env = {{"DV_TEST_DELETE_TREE", tree}};
    // The bind mount is of a folder of the same filesystem, as a user might make one.
    const std::string script = "mount --bind '" + outside + "' '" + tree + "/mnt' || exit 99; exec '" + self
                               + "' --gtest_filter=FileOpsTest.PermanentDeleteLeavesMountedFoldersAlone";
    // Private propagation keeps the bind mount out of the parent's view, and it vanishes with the
    // child. The shell uses exec, so the exit code is the test's own; 99 is kept for a mount that
    // failed.
    const dvtest::ChildResult r =
        dvtest::runChild("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script}, options);
    if (r.exitCode == 99 || (r.exitCode != 0 && r.err.find("unshare") != std::string::npos)) {
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    }
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(readFile(outside + "/victim"), "v");
    // The busy result does not mean that nothing happened: the tree's own file is gone, while the
    // mounted folder's content and the mount point remain.
    EXPECT_EQ(readFile(tree + "/own.txt"), "");
    EXPECT_TRUE(isDirectory(tree + "/mnt"));
}

TEST_F(FileOpsTest, ItemAbilitiesFollowReadAccessTheFolderAndExistence)
{
    const std::string plain = file("abilities/plain.txt", "p");
    ASSERT_TRUE(makeDirs(env().path("abilities/folder")));
    const std::string dangling = env().path("abilities/dangling");
    ASSERT_EQ(::symlink("/nonexistent/target", dangling.c_str()), 0);
    const std::string unreadable = file("abilities/unreadable.txt", "u");
    ::chmod(unreadable.c_str(), 0000);
    // Moving an entry out needs write access to its folder, so a 0555 parent takes away the move
    // but leaves copy and link. The modes are restored at the end so that the files can be cleaned
    // up.
    const std::string locked = file("abilities/locked/inside.txt", "l");
    ::chmod(parentPath(locked).c_str(), 0555);
    // Rows that lack one bit show what it depends on: the root cannot be moved, and a dangling
    // link or an unreadable file has no content to copy.
    const unsigned all = kItemCanCopy | kItemCanMove | kItemCanLink;
    // Permission bits do not bind the superuser: those rows hold for other users only.
    const struct {
        std::string path;
        unsigned abilities;
        bool permissionOnly;
    } cases[] = {
        {plain, all, false},
        {env().path("abilities/folder"), all, false},
        {env().path("abilities/missing.txt"), 0u, false},
        {"", 0u, false},
        {"abilities/plain.txt", 0u, false},
        {"/", kItemCanCopy | kItemCanLink, false},
        {dangling, kItemCanMove | kItemCanLink, false},
        {unreadable, kItemCanMove | kItemCanLink, true},
        {locked, kItemCanCopy | kItemCanLink, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.permissionOnly && ::geteuid() == 0) {
            continue;
        }
        EXPECT_EQ(itemAbilities(c.path), c.abilities);
    }
    ::chmod(parentPath(locked).c_str(), 0755);
    ::chmod(unreadable.c_str(), 0644);
}

// Whether an entry can leave its folder is known before anything is tried,
// with the true reason; the Trash and a delete for good both give it.
TEST_F(FileOpsTest, AnEntryItsFolderKeepsIsRefusedWithTheTrueReason)
{
    const std::string free = file("free/a.txt", "a");
    const std::string inKept = file("kept/b.txt", "b");
    const std::string keptTree = file("kept/tree/c.txt", "c");
    const std::string stuck = file("stuck/d.txt", "d");
    // The flags go on only after all files exist, because an immutable folder accepts no new
    // entries.
    if (!dvtest::setImmutable(env().path("kept"), true) || !dvtest::setImmutable(stuck, true)) {
        GTEST_SKIP() << "this filesystem has no immutable flag for us";
    }
    const struct {
        const char *why;
        std::string path;
        Error expected;
    } rows[] = {
        {"a folder that takes changes", free, kOk},
        // An immutable folder keeps every entry, the superuser's request too.
        {"an entry of an immutable folder", inKept, kAccessDenied},
        {"a folder inside an immutable folder", parentPath(keptTree), kAccessDenied},
        // An immutable entry keeps its name in any folder.
        {"an immutable entry", stuck, kAccessDenied},
        {"an entry that is not there", env().path("free/none"), kFileNotFound},
        {"the root, which has no folder", "/", kAccessDenied},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(entryRemovalBlocked(row.path), row.expected);
        // The root is left out since deletePath refuses it with kInvalidParameter, not with the
        // reason given here.
        if (row.expected == kAccessDenied && row.path != "/") {
            EXPECT_EQ(moveToTrash(row.path), kAccessDenied);
            EXPECT_EQ(deletePath(row.path), kAccessDenied);
        }
    }
    // The folder "tree" is not immutable itself, so a delete working from the bottom up could
    // empty it before failing on its name. The file survives only if the check comes first.
    EXPECT_EQ(readFile(keptTree), "c") << "nothing inside a kept folder is deleted";
    EXPECT_EQ(readFile(stuck), "d");
    // Flags must come off again, or the temporary files could not be removed, even by the
    // superuser.
    EXPECT_TRUE(dvtest::setImmutable(env().path("kept"), false));
    EXPECT_TRUE(dvtest::setImmutable(stuck, false));
}

// On a read-only disk the Trash and a delete for good both say write
// protection (a bind mount of the same filesystem does not make it a move to
// another disk), and nothing inside a folder tree is touched.
TEST_F(FileOpsTest, AReadOnlyDiskIsToldAsWriteProtection)
{
    if (const char *tree = std::getenv("DV_TEST_READ_ONLY_TREE")) {
        // The child run, in a private mount namespace with the tree mounted read-only.
        const std::string t = tree;
        EXPECT_EQ(entryRemovalBlocked(t + "/a.txt"), kWriteProtect);
        EXPECT_EQ(moveToTrash(t + "/a.txt"), kWriteProtect);
        EXPECT_EQ(deletePath(t + "/a.txt"), kWriteProtect);
        EXPECT_EQ(deletePath(t + "/sub"), kWriteProtect);
        return;
    }
    const std::string tree = env().root() + "/ro";
    file("ro/a.txt", "a");
    file("ro/sub/b.txt", "b");
    bool skipped = false;
    const dvtest::ChildResult r = dvtest::runWithFolderReadOnly(
        tree, "FileOpsTest.AReadOnlyDiskIsToldAsWriteProtection", "DV_TEST_READ_ONLY_TREE", tree, skipped);
    if (skipped) {
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    }
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // A filter that matches no test also exits with 0, so the output must show that one test
    // really ran and passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(tree + "/a.txt"), "a");
    EXPECT_EQ(readFile(tree + "/sub/b.txt"), "b");
}
