#include "platform/fs/EntryMark.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/MoveRecord.h"
#include "platform/fs/Paths.h"

#include "support/NfsLikeLock.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using dvtest::readFile;
using dvtest::writeFile;

namespace {

std::size_t hiddenEntriesIn(const std::string &folder)
{
    std::size_t n = 0;
    for (const std::string &name : dvtest::namesIn(folder)) {
        n += isHiddenCopyName(name) ? 1 : 0;
    }
    return n;
}

std::string generated(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = char((i * 2654435761u) >> 13);
    }
    return data;
}

bool unnamedFilesHere(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd >= 0;
}

// Notes `path` in `journal` as the run that made it notes an entry: what a
// copy of an earlier run left, as the next start finds it.
void noteAsMadeByEarlierRun(const std::string &journal, const std::string &path)
{
    EntryMark mark;
    ASSERT_EQ(markAt(AT_FDCWD, path, mark), 0) << path;
    ASSERT_TRUE(makeDirs(parentPath(journal)));
    const std::string lines = readFile(journal) + hidden_detail::journalLine(parentPath(path)) +
                              hidden_detail::journalLine("made:" + entryMarkText(mark) + " " + path);
    ASSERT_TRUE(writeFile(journal, lines));
}

// The child's end of the pipe: told once, after the first pieces are in.
int g_toldFd = -1;

void stopMidCopy(std::uint64_t written)
{
    if (written >= (1u << 20) && g_toldFd >= 0) {
        const char c = 'x';
        (void)!::write(g_toldFd, &c, 1);
        ::close(g_toldFd);
        g_toldFd = -1;
        for (;;) {
            ::pause(); // the rest of the copy never comes: the parent ends it
        }
    }
}

// Copies `source` to `target` in a child process that stops once the copy is
// well under way (`setUp` runs first in the child); returns the child, -1 when
// it never got going (then it is ended already).
template <typename SetUp>
pid_t copyStoppedMidway(const std::string &source, const std::string &target, SetUp setUp)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        g_toldFd = pipeFds[1];
        setUp();
        hidden_detail::setPieceHook(&stopMidCopy);
        copyPath(source, target);
        ::_exit(3); // never reached: the hook waits for the end
    }
    ::close(pipeFds[1]);
    pollfd p{pipeFds[0], POLLIN, 0};
    const bool going = child > 0 && ::poll(&p, 1, 60000) == 1;
    ::close(pipeFds[0]);
    if (!going && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return going ? child : -1;
}

class HiddenCopyTest : public dvtest::TempEnvTest {
protected:
    void TearDown() override
    {
        hidden_detail::allowUnnamedFiles(true);
        setHiddenCopyJournal("");
        dvtest::TempEnvTest::TearDown();
    }
};

} // namespace

// A copy cut off at any point leaves nothing under the target's name; what a
// hidden entry was left is gone after the next start's sweep, made by another
// process that knows only the journal.
TEST_F(HiddenCopyTest, CopyCutOffLeavesNothingInSightAndTheNextSweepRemovesTheRest)
{
    struct Case {
        const char *name;
        bool unnamed;   // O_TMPFILE allowed
        bool folder;    // a folder tree rather than one file
        int signal;     // how the copy is ended
        const char *dest; // the folder copied into
    };
    const Case cases[] = {
        {"unnamed file, killed", true, false, SIGKILL, "Desktop"},
        {"hidden file, killed", false, false, SIGKILL, "Desktop"},
        {"hidden file, terminated", false, false, SIGTERM, "box folder"},
        {"folder tree, killed", true, true, SIGKILL, "Desktop"},
        {"folder tree, terminated", false, true, SIGTERM, "two\nlines"},
    };
    const std::string journal = env().path("state/hidden-copies");
    const std::string data = generated(8u << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dest = env().root() + "/" + c.dest;
        ASSERT_TRUE(makeDirs(dest));
        std::string source = env().path(std::string("src/a.bin"));
        ASSERT_TRUE(writeFile(source, data));
        if (c.folder) {
            ASSERT_TRUE(writeFile(env().path("srctree/sub/a.bin"), data));
            ASSERT_TRUE(writeFile(env().path("srctree/small.txt"), "s"));
            source = env().root() + "/srctree";
        }
        const std::string target = dest + "/a - 副本" + (c.folder ? "" : ".bin");
        const pid_t child = copyStoppedMidway(source, target, [&] {
            hidden_detail::allowUnnamedFiles(c.unnamed);
            setHiddenCopyJournal(journal);
        });
        ASSERT_GT(child, 0) << "the copy never got going";
        // Mid-copy: the name the user sees is not there yet.
        struct stat st {};
        EXPECT_NE(::lstat(target.c_str(), &st), 0);
        ASSERT_EQ(::kill(child, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_NE(::lstat(target.c_str(), &st), 0) << "a half copy under the finished name";
        if (!c.unnamed || c.folder || !unnamedFilesHere(dest)) {
            EXPECT_EQ(hiddenEntriesIn(dest), 1u) << "the cut-off copy's hidden entry";
        } else {
            EXPECT_EQ(dvtest::namesIn(dest), std::vector<std::string>{}); // an unnamed file leaves nothing at all
        }
        // The next start, in a process of its own, finds the folder in the journal.
        const pid_t next = ::fork();
        ASSERT_GE(next, 0);
        if (next == 0) {
            setHiddenCopyJournal(journal);
            const std::size_t removed = sweepHiddenCopyLeftovers({});
            ::_exit(removed <= 1 ? 0 : 4);
        }
        ASSERT_EQ(::waitpid(next, &status, 0), next);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(dvtest::namesIn(dest), std::vector<std::string>{});
        EXPECT_EQ(readFile(env().root() + "/src/a.bin"), data) << "the source is untouched";
        // A whole copy afterwards takes the name.
        ASSERT_EQ(copyPath(source, target), kOk);
        EXPECT_EQ(readFile(c.folder ? target + "/sub/a.bin" : target), data);
        EXPECT_EQ(hiddenEntriesIn(dest), 0u);
        dvtest::removeTree(dest);
    }
}

// The sweep takes only what a cut-off copy of this user left and the
// journal notes, still the same entry: a copy still running keeps its file,
// and hidden names nobody here made (restored from a backup, put there by
// hand), links and other owners' entries stay, each told with why.
TEST_F(HiddenCopyTest, SweepRemovesOnlyAbandonedHiddenEntriesOfThisUserThatTheJournalNotes)
{
    hidden_detail::allowUnnamedFiles(false);
    const std::string journal = env().path("state/hidden-copies");
    const std::string dest = env().root() + "/Desktop";
    ASSERT_TRUE(makeDirs(dest));
    // Two copies of an earlier run, cut off: a file and a folder with content.
    ASSERT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  static HiddenFile file; // never destroyed: the run is cut off
                  static HiddenFolder folder;
                  if (file.create(dest + "/a.bin") != kOk || folder.create(dest + "/tree") != kOk ||
                      !writeFile(folder.path() + "/sub/f", "f")) {
                      return 3;
                  }
                  ::_exit(0);
              }),
              0);
    const std::vector<std::string> cutOff = [&] {
        std::vector<std::string> names;
        for (const std::string &name : dvtest::namesIn(dest)) {
            names.push_back(name);
        }
        return names;
    }();
    ASSERT_EQ(cutOff.size(), 2u);
    // A noted entry replaced by another of the same name: not the entry made.
    ASSERT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  static HiddenFile file;
                  if (file.create(dest + "/b.bin") != kOk) {
                      return 3;
                  }
                  const std::string path = file.hiddenPath();
                  ::unlink(path.c_str());
                  ::_exit(writeFile(path, "the user's, under the same name") ? 0 : 4);
              }),
              0);
    std::string replaced;
    for (const std::string &name : dvtest::namesIn(dest)) {
        if (std::find(cutOff.begin(), cutOff.end(), name) == cutOff.end()) {
            replaced = name;
        }
    }
    ASSERT_FALSE(replaced.empty());
    setHiddenCopyJournal(journal);
    HiddenFile running;
    ASSERT_EQ(running.create(dest + "/running.bin"), kOk);
    ASSERT_FALSE(running.hiddenPath().empty());
    ASSERT_TRUE(writeFile(dest + "/.dvpart-abandoned001", "a hidden name of ours, never noted"));
    ASSERT_TRUE(makeDirs(dest + "/.dvpart-restored0002/sub"));
    ASSERT_TRUE(writeFile(dest + "/.dvpart-restored0002/sub/thesis.txt", "restored from a backup"));
    ASSERT_TRUE(writeFile(dest + "/.dvpart-short", "not ours: another length"));
    ASSERT_TRUE(writeFile(dest + "/dvpart-abcdefghijkl", "not ours: no dot"));
    ASSERT_TRUE(writeFile(dest + "/user.txt", "the user's"));
    ASSERT_TRUE(writeFile(env().path("elsewhere/keep"), "k"));
    ASSERT_EQ(::symlink((env().root() + "/elsewhere").c_str(), (dest + "/.dvpart-linklinkl001").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(writeFile(dest + "/.dvpart-otheruser001", "theirs"));
        ASSERT_EQ(::chown((dest + "/.dvpart-otheruser001").c_str(), 65534, 65534), 0);
    }
    SweepReport report;
    EXPECT_EQ(sweepHiddenCopyLeftovers({dest}, &report), 2u);
    std::vector<std::string> expected = {".dvpart-abandoned001", ".dvpart-linklinkl001", ".dvpart-restored0002",
                                         ".dvpart-short", fileNamePart(running.hiddenPath()), replaced,
                                         "dvpart-abcdefghijkl", "user.txt"};
    if (root) {
        expected.push_back(".dvpart-otheruser001");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dvtest::namesIn(dest), expected);
    EXPECT_EQ(readFile(env().root() + "/elsewhere/keep"), "k");
    EXPECT_EQ(readFile(dest + "/.dvpart-restored0002/sub/thesis.txt"), "restored from a backup");
    // Each removal and each name left alone is told with its path and why.
    std::vector<std::string> removed;
    for (const SweepNote &note : report.removed) {
        removed.push_back(fileNamePart(note.path));
        EXPECT_FALSE(note.why.empty());
    }
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, cutOff);
    const auto told = [&](const std::string &name, const std::string &why) {
        for (const SweepNote &note : report.leftAlone) {
            if (note.path == dest + "/" + name && note.why.find(why) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(told(".dvpart-abandoned001", "no copy of this program's noted it"));
    EXPECT_TRUE(told(".dvpart-restored0002", "no copy of this program's noted it"));
    EXPECT_TRUE(told(replaced, "another entry than the one a copy of an earlier run made there"));
    EXPECT_TRUE(told(".dvpart-linklinkl001", "a link"));
    // The running copy finishes under its name.
    ASSERT_EQ(::write(running.fd(), "run", 3), 3);
    ASSERT_EQ(running.publish(0644), kOk);
    EXPECT_EQ(readFile(dest + "/running.bin"), "run");
    EXPECT_FALSE(isRegularFile(running.hiddenPath()));
}

// A name taken while the copy ran is never replaced: a file waits for another
// name, a folder goes.
TEST_F(HiddenCopyTest, PublishNeverReplacesANameTakenMeanwhile)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
        hidden_detail::allowUnnamedFiles(unnamed);
        const std::string dest = env().root() + (unnamed ? "/u" : "/h");
        ASSERT_TRUE(makeDirs(dest));
        HiddenFile file;
        ASSERT_EQ(file.create(dest + "/a.bin"), kOk);
        ASSERT_EQ(::write(file.fd(), "new", 3), 3);
        ASSERT_TRUE(writeFile(dest + "/a.bin", "the user's"));
        EXPECT_EQ(file.publish(0644), kAlreadyExists);
        EXPECT_EQ(readFile(dest + "/a.bin"), "the user's");
        // The whole copy waits, unseen, for another name.
        EXPECT_EQ(file.retarget(env().root() + "/elsewhere/a.bin"), kInvalidParameter);
        ASSERT_EQ(file.retarget(dest + "/a (2).bin"), kOk);
        ASSERT_EQ(file.publish(0644), kOk);
        EXPECT_EQ(readFile(dest + "/a (2).bin"), "new");
        EXPECT_EQ(dvtest::namesIn(dest), (std::vector<std::string>{"a (2).bin", "a.bin"}));

        HiddenFolder folder;
        ASSERT_EQ(folder.create(dest + "/tree"), kOk);
        ASSERT_TRUE(writeFile(folder.path() + "/inside", "i"));
        ASSERT_TRUE(makeDirs(dest + "/tree"));
        EXPECT_EQ(folder.publish(0755), kAlreadyExists);
        EXPECT_EQ(dvtest::namesIn(dest), (std::vector<std::string>{"a (2).bin", "a.bin", "tree"}));
        EXPECT_EQ(dvtest::namesIn(dest + "/tree"), std::vector<std::string>{});
        EXPECT_EQ(file.create(dest + "/a.bin"), kAlreadyExists);
    }
}

// A finished copy has the source's permission bits and the file's whole data.
TEST_F(HiddenCopyTest, FinishedCopyHasTheSourceModeInEitherWay)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
        hidden_detail::allowUnnamedFiles(unnamed);
        const std::string source = env().path(unnamed ? "s/u.sh" : "s/h.sh");
        ASSERT_TRUE(writeFile(source, "#!/bin/sh\n"));
        ASSERT_EQ(::chmod(source.c_str(), 0750), 0);
        const std::string target = env().root() + "/t/" + fileNamePart(source);
        ASSERT_TRUE(makeDirs(parentPath(target)));
        ASSERT_EQ(copyPath(source, target), kOk);
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(readFile(target), "#!/bin/sh\n");
    }
    EXPECT_EQ(hiddenEntriesIn(env().root() + "/t"), 0u);
}

// The journal keeps any folder name, and a line cut off by a crash or a
// line that is no absolute path names no folder.
TEST(HiddenCopyJournalTest, FoldersReadBackAsWrittenAndCutLinesAreLeftOut)
{
    using hidden_detail::journalFolders;
    using hidden_detail::journalLine;
    const std::vector<std::string> folders = {"/home/u/Desktop", "/a\nb", "/back\\slash", "/end\\", "/n\\n"};
    std::string text;
    for (const std::string &folder : folders) {
        text += journalLine(folder);
    }
    EXPECT_EQ(journalFolders(text), folders);
    const struct {
        const char *text;
        std::vector<std::string> folders;
    } rows[] = {
        {"/a\n/b", {"/a"}},                // the last line was cut off
        {"relative\n/c\n\n", {"/c"}},      // not a path, an empty line
        {"/d\\", {}},                      // cut inside an escape
        {"/e\\x\n", {"/ex"}},              // an unknown escape stands for its letter
        {"\r/f\n /g\n", {}},                // a blank first: relative to where the program runs
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(journalFolders(row.text), row.folders);
    }
    // A NUL would cut the folder short where it is opened.
    EXPECT_EQ(journalFolders(std::string("/h\0/i\n/j\n", 9)), std::vector<std::string>{"/j"});
}

namespace {

// Every name in the tree under `folder` that is a hidden entry's.
std::vector<std::string> hiddenNamesUnder(const std::string &folder)
{
    std::vector<std::string> found;
    for (const std::string &name : dvtest::namesIn(folder)) {
        const std::string path = folder + "/" + name;
        if (isHiddenCopyName(name)) {
            found.push_back(path);
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const std::string &inner : hiddenNamesUnder(path)) {
                found.push_back(inner);
            }
        }
    }
    return found;
}

class NfsLockTest : public HiddenCopyTest {
protected:
    void SetUp() override
    {
        HiddenCopyTest::SetUp();
        setFlockCallForTest(&dvtest::lockAsNfsDoes);
    }
    void TearDown() override
    {
        setFlockCallForTest(nullptr);
        HiddenCopyTest::TearDown();
    }
};

} // namespace

// Where a folder takes no exclusive lock, a folder copy is held through a
// file inside it: the copy takes its name with nothing of the hold in it, a
// copy still running is left alone by another process's sweep, and what cut
// -off copies left (a copy killed midway, the empty hidden folders an earlier
// version left there) goes with the next start's sweep.
TEST_F(NfsLockTest, FolderCopiesAndTheSweepWorkWhereAFolderTakesNoExclusiveLock)
{
    hidden_detail::allowUnnamedFiles(false);
    const std::string journal = env().path("state/hidden-copies");
    setHiddenCopyJournal(journal);
    const std::string dest = env().root() + "/Desktop";
    ASSERT_TRUE(makeDirs(dest));
    ASSERT_TRUE(writeFile(env().path("tree/a.txt"), "a"));
    ASSERT_TRUE(writeFile(env().path("tree/sub/b.txt"), "b"));

    ASSERT_EQ(copyPath(env().root() + "/tree", dest + "/tree"), kOk);
    EXPECT_EQ(readFile(dest + "/tree/sub/b.txt"), "b");
    EXPECT_EQ(dvtest::namesIn(dest + "/tree"), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(hiddenNamesUnder(dest), std::vector<std::string>{});

    // A copy that runs now, in this process, is held through its hold file.
    HiddenFolder running;
    ASSERT_EQ(running.create(dest + "/running"), kOk);
    ASSERT_TRUE(writeFile(running.path() + "/inside", "i"));
    // What a cut-off run left: an empty hidden folder nobody holds, noted.
    ASSERT_TRUE(makeDirs(dest + "/.dvpart-leftover0001"));
    noteAsMadeByEarlierRun(journal, dest + "/.dvpart-leftover0001");
    ASSERT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  return int(sweepHiddenCopyLeftovers({dest}));
              }),
              1);
    EXPECT_TRUE(isDirectory(running.path())) << "a running copy was swept";
    EXPECT_FALSE(isDirectory(dest + "/.dvpart-leftover0001"));
    ASSERT_EQ(running.publish(0755), kOk);
    EXPECT_EQ(dvtest::namesIn(dest + "/running"), std::vector<std::string>{"inside"});

    // A folder copy killed midway, then the next start.
    ASSERT_TRUE(writeFile(env().path("big/sub/a.bin"), generated(4u << 20)));
    const pid_t child = copyStoppedMidway(env().root() + "/big", dest + "/big", [] {});
    ASSERT_GT(child, 0) << "the copy never got going";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(hiddenEntriesIn(dest), 1u);
    setHiddenCopyJournal("");
    EXPECT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  return int(sweepHiddenCopyLeftovers({}));
              }),
              1);
    EXPECT_EQ(dvtest::namesIn(dest), (std::vector<std::string>{"running", "tree"}));
}

// A hidden file is held through the descriptor it is written by, and looked
// at through a writable one: the sweep takes an abandoned one and leaves a
// running one, on a file system whose exclusive locks need a writable
// descriptor as on any other.
TEST_F(NfsLockTest, HiddenFilesAreHeldAndSweptWhereLocksNeedAWritableDescriptor)
{
    hidden_detail::allowUnnamedFiles(false);
    const std::string dest = env().root() + "/Desktop";
    ASSERT_TRUE(makeDirs(dest));
    const std::string journal = env().path("state/hidden-copies");
    setHiddenCopyJournal(journal);
    HiddenFile running;
    ASSERT_EQ(running.create(dest + "/running.bin"), kOk);
    ASSERT_TRUE(writeFile(dest + "/.dvpart-abandoned001", "left"));
    noteAsMadeByEarlierRun(journal, dest + "/.dvpart-abandoned001");
    EXPECT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  return int(sweepHiddenCopies(dest));
              }),
              1);
    EXPECT_EQ(dvtest::namesIn(dest), std::vector<std::string>{fileNamePart(running.hiddenPath())});
    ASSERT_EQ(running.publish(0644), kOk);
    EXPECT_EQ(dvtest::namesIn(dest), std::vector<std::string>{"running.bin"});
}

// A folder moved across file systems and killed while its source is removed:
// the copy is whole under its name, the source is never left half-removed
// under its own, and the next start finishes the removal. Kills at many
// moments of the removal, one seed each.
TEST_F(HiddenCopyTest, AMoveAcrossFileSystemsCutOffWhileItsSourceGoesIsFinishedAtTheNextStart)
{
    struct stat here {};
    struct stat shm {};
    if (::stat(env().root().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system here";
    }
    char made[] = "/dev/shm/dvmove-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string other = made; // where the tree goes
    const std::string journal = env().path("state/hidden-copies");
    const std::string home = env().root() + "/Desktop"; // where it comes from
    ASSERT_TRUE(makeDirs(home));
    const int kFiles = 2000;
    int cutMidRemoval = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string source = home + "/tree";
        for (int i = 0; i < kFiles; ++i) {
            ASSERT_TRUE(writeFile(source + "/d" + std::to_string(i % 20) + "/f" + std::to_string(i), "x"));
        }
        const std::string target = other + "/tree";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setHiddenCopyJournal(journal);
            ::_exit(movePath(source, target) == kOk ? 0 : 5);
        }
        // Once the copy has its name the source is being removed: the kill
        // lands somewhere in that removal (or just after it).
        ASSERT_TRUE(dvtest::waitSleeping([&] { return isDirectory(target); }, 60000));
        ::usleep(useconds_t((seed * 2654435761u) % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool sourceNamed = isDirectory(source);
        std::size_t files = 0;
        for (int d = 0; d < 20; ++d) {
            files += dvtest::namesIn(target + "/d" + std::to_string(d)).size();
        }
        EXPECT_EQ(files, std::size_t(kFiles)) << "the copy is whole";
        if (sourceNamed) {
            std::size_t left = 0;
            for (int d = 0; d < 20; ++d) {
                left += dvtest::namesIn(source + "/d" + std::to_string(d)).size();
            }
            EXPECT_EQ(left, std::size_t(kFiles)) << "a half-removed source under its own name";
        }
        cutMidRemoval += hiddenEntriesIn(home) > 0 ? 1 : 0;
        // The next start.
        EXPECT_EQ(dvtest::inForkedProcess([&] {
                      setHiddenCopyJournal(journal);
                      sweepHiddenCopyLeftovers({});
                      return 0;
                  }),
                  0);
        EXPECT_EQ(hiddenEntriesIn(home), 0u) << "the next start finishes the removal";
        EXPECT_FALSE(isDirectory(source)) << "the copy has its name: the next start finishes the move";
        dvtest::removeTree(source);
        dvtest::removeTree(target);
    }
    dvtest::removeTree(other);
    RecordProperty("cut_mid_removal", cutMidRemoval);
}

// A journal of any length gives every whole line: an over-long line is
// skipped alone, wherever the reads of the file cut it.
TEST(HiddenCopyJournalTest, AnOverLongLineIsSkippedAloneAndTheOthersKept)
{
    using hidden_detail::JournalReader;
    using hidden_detail::journalFolders;
    using hidden_detail::journalLine;
    const std::string longFolder = "/" + std::string(hidden_detail::kJournalLineMaxBytes, 'x');
    const std::string text = journalLine("/home/u/Desktop") + journalLine(longFolder) + journalLine("/media/box") +
                             std::string(5u << 20, 'y') + "\n" + journalLine("/last");
    const std::vector<std::string> expected = {"/home/u/Desktop", "/media/box", "/last"};
    EXPECT_EQ(journalFolders(text), expected);
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
        JournalReader reader;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            reader.feed(text.data() + at, std::min(piece, text.size() - at));
        }
        EXPECT_EQ(reader.take(), expected) << "pieces of " << piece;
    }
    // A line of exactly the longest length is a line like any other.
    const std::string longest = "/" + std::string(hidden_detail::kJournalLineMaxBytes - 1, 'z');
    EXPECT_EQ(journalFolders(journalLine(longest)), std::vector<std::string>{longest});
}

// The start's sweep reads a journal over 4 MiB and sweeps the folders its
// whole lines name.
TEST_F(HiddenCopyTest, TheSweepTakesTheFoldersOfAJournalWithALongLine)
{
    const std::string journal = env().path("state/hidden-copies");
    const std::string dest = env().root() + "/Desktop";
    ASSERT_TRUE(writeFile(dest + "/.dvpart-abandoned001", "left"));
    ASSERT_TRUE(writeFile(journal, std::string(5u << 20, '/') + "\n"));
    noteAsMadeByEarlierRun(journal, dest + "/.dvpart-abandoned001");
    EXPECT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  return int(sweepHiddenCopyLeftovers({}));
              }),
              1);
    EXPECT_EQ(dvtest::namesIn(dest), std::vector<std::string>{});
}

// A folder whose line could not be written to the journal (a file stood where
// the journal's folder goes) is written with the next hidden entry made
// there, so the sweep still learns where a cut-off copy may leave one.
TEST_F(HiddenCopyTest, AFolderWhoseNoteFailedIsNotedWithItsNextEntry)
{
    hidden_detail::allowUnnamedFiles(false);
    const std::string blocker = env().path("state");
    ASSERT_TRUE(writeFile(blocker, "a file where the journal's folder goes"));
    const std::string journal = blocker + "/hidden-copies";
    const std::string dest = env().root() + "/Desktop";
    ASSERT_TRUE(makeDirs(dest));
    setHiddenCopyJournal(journal);
    {
        HiddenFile first;
        ASSERT_EQ(first.create(dest + "/a.bin"), kOk);
        ASSERT_FALSE(first.hiddenPath().empty());
    }
    ASSERT_EQ(::unlink(blocker.c_str()), 0);
    HiddenFile second;
    ASSERT_EQ(second.create(dest + "/b.bin"), kOk);
    EXPECT_EQ(hidden_detail::journalFolders(readFile(journal)), std::vector<std::string>{dest});
}

// A copy that entered itself (a data folder moved into a link that led back
// into it) leaves a hidden folder hundreds of levels deep in a folder it
// reached through a link. The link is gone by the next start: the journal
// noted where it led as well, and that start's sweep removes all of it.
TEST_F(HiddenCopyTest, TheSweepRemovesAHiddenCopyOfAnyDepthWhereItsFolderLed)
{
    const std::string journal = env().path("state/hidden-copies");
    const std::string data = env().root() + "/data/Dovrel";
    const std::string chosen = env().root() + "/chosen";
    ASSERT_TRUE(writeFile(data + "/sub/keep.txt", "the user's"));
    ASSERT_EQ(::symlink((data + "/sub").c_str(), chosen.c_str()), 0);
    const int made = dvtest::inForkedProcess([&] {
        setHiddenCopyJournal(journal);
        HiddenFolder staging;
        if (staging.createStaging(chosen) != kOk) {
            return 3;
        }
        int fd = ::open(staging.path().c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < 700 && fd >= 0; ++level) {
            ::mkdirat(fd, "sub", 0700);
            ::close(::openat(fd, "copy.bin", O_WRONLY | O_CREAT, 0600));
            const int next = ::openat(fd, "sub", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ::_exit(fd >= 0 ? 0 : 4); // cut off: the staging folder stays
    });
    ASSERT_EQ(made, 0);
    ASSERT_EQ(hiddenEntriesIn(data + "/sub"), 1u);
    ASSERT_EQ(::unlink(chosen.c_str()), 0);
    EXPECT_EQ(dvtest::inForkedProcess([&] {
                  setHiddenCopyJournal(journal);
                  return int(sweepHiddenCopyLeftovers({}));
              }),
              1);
    EXPECT_EQ(dvtest::namesIn(data + "/sub"), std::vector<std::string>{"keep.txt"});
}
