// The one writer and the one append helper with something planted where a
// careless writer would open: a link to a file of the user's, a named pipe, a
// folder. Every save returns at once, writes nothing through the link, and
// leaves the target a regular file with the new content.
#include "platform/fs/AtomicFile.h"
#include "platform/fs/OwnFile.h"

#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;
namespace fs = std::filesystem;

const std::string kOuterText = "the user's own file, never written by the program";

enum class Plant { Link, Fifo, Folder };

class AtomicFileTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        folder = env().path("store");
        fs::create_directories(folder);
        outside = env().path("home/notes.txt");
        ASSERT_TRUE(dvtest::writeFile(outside, kOuterText));
        target = folder + "/wallpaper.json";
    }

    // Puts `what` at `path`; a pipe is held by a guard that frees a writer
    // stuck on it, so a faulty writer fails the row instead of hanging.
    void plant(Plant what, const std::string &path)
    {
        switch (what) {
        case Plant::Link: ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); break;
        case Plant::Fifo:
            guards.push_back(std::make_unique<fifoguard::FifoGuard>(path, std::chrono::seconds(10)));
            ASSERT_TRUE(guards.back()->created());
            break;
        case Plant::Folder: ASSERT_TRUE(fs::create_directory(path)); break;
        }
    }

    // True when no writer had to be let go by a pipe's guard.
    bool noneWaited()
    {
        bool ok = true;
        for (auto &guard : guards) {
            ok = guard->finish() && ok;
        }
        return ok;
    }

    static bool isRegular(const std::string &path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // The files of the folder whose names start with the target's name and
    // hold ".tmp." (the writer's unique temporary files).
    int leftoverTemps()
    {
        int count = 0;
        for (const auto &entry : fs::directory_iterator(folder)) {
            count += entry.path().filename().string().find(".tmp.") != std::string::npos;
        }
        return count;
    }

    std::string folder, outside, target;
    std::vector<std::unique_ptr<fifoguard::FifoGuard>> guards;
};

TEST_F(AtomicFileTest, PlantedNamesAreNeverWrittenThroughNorWaitedOn)
{
    struct Row {
        const char *why;
        const char *suffix; // what is planted: at target + suffix
        Plant what;
        bool targetBefore;  // a regular target with "old" exists before the save
    };
    const Row rows[] = {
        // The temporary file's old fixed name, the target missing: the first save.
        {"link at the old fixed temporary name, first save", ".tmp", Plant::Link, false},
        {"link at the old fixed temporary name", ".tmp", Plant::Link, true},
        {"pipe at the old fixed temporary name, first save", ".tmp", Plant::Fifo, false},
        {"pipe at the old fixed temporary name", ".tmp", Plant::Fifo, true},
        {"folder at the old fixed temporary name", ".tmp", Plant::Folder, true},
        // The backup copy is written on every save over an existing file.
        {"link as the backup", ".bak", Plant::Link, true},
        {"pipe as the backup", ".bak", Plant::Fifo, true},
        {"folder as the backup", ".bak", Plant::Folder, true},
        // The backup's own temporary file under the old scheme.
        {"link at the backup's fixed temporary name", ".bak.tmp", Plant::Link, true},
        // The target itself: replaced, never written through.
        {"the target is a link to the user's file", "", Plant::Link, false},
        {"the target is a pipe", "", Plant::Fifo, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        fs::remove_all(folder);
        fs::create_directories(folder);
        guards.clear();
        if (row.targetBefore) {
            ASSERT_TRUE(dvtest::writeFile(target, "old"));
        }
        plant(row.what, target + row.suffix);

        EXPECT_EQ(writeFileAtomic(target, std::string("new settings"), KeepPrevious::AsBackup), kOk);
        EXPECT_TRUE(noneWaited()) << "the save waited on a pipe";
        EXPECT_EQ(dvtest::readFile(outside), kOuterText) << "the user's file was written";
        EXPECT_TRUE(isRegular(target));
        EXPECT_EQ(dvtest::readFile(target), "new settings");
        EXPECT_EQ(leftoverTemps(), 0);
        const std::string bak = target + ".bak";
        if (row.targetBefore && !(row.what == Plant::Folder && std::string(row.suffix) == ".bak")) {
            EXPECT_TRUE(isRegular(bak)) << "whatever was planted as the backup is replaced";
            EXPECT_EQ(dvtest::readFile(bak), "old");
        }
        if (std::string(row.suffix) == ".tmp" || std::string(row.suffix) == ".bak.tmp") {
            struct stat st {};
            EXPECT_EQ(::lstat((target + row.suffix).c_str(), &st), 0) << "what was planted is left alone";
        }
    }
}

TEST_F(AtomicFileTest, AFolderAsTheTargetFailsAndIsLeftAlone)
{
    ASSERT_TRUE(fs::create_directory(target));
    ASSERT_TRUE(dvtest::writeFile(target + "/inside", "keep"));
    EXPECT_NE(writeFileAtomic(target, std::string("new"), KeepPrevious::AsBackup), kOk);
    EXPECT_EQ(dvtest::readFile(target + "/inside"), "keep");
    EXPECT_EQ(leftoverTemps(), 0);
}

TEST_F(AtomicFileTest, TheNewFileKeepsTheModeOfTheRegularFileItReplaces)
{
    ASSERT_TRUE(dvtest::writeFile(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(writeFileAtomic(target, std::string("new")), kOk);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A link's target lends no mode: the file the link pointed at is not ours.
    ASSERT_EQ(::chmod(outside.c_str(), 0666), 0);
    const std::string linked = folder + "/linked.json";
    ASSERT_EQ(::symlink(outside.c_str(), linked.c_str()), 0);
    ASSERT_EQ(writeFileAtomic(linked, std::string("new")), kOk);
    ASSERT_EQ(::stat(linked.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(writePrivateFileAtomic(linked, "secret"), kOk);
    ASSERT_EQ(::stat(linked.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(dvtest::readFile(outside), kOuterText);
}

// Sets the umask for the scope and puts the previous one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t previous_;
};

TEST_F(AtomicFileTest, ANewFileHonoursTheUmaskAndAReplacedOneKeepsItsBitsButNoSpecialOnes)
{
    struct Row {
        const char *what;
        mode_t umask;
        int before;         // the regular file's mode at the target, -1: a link to the user's file there
        unsigned expected;  // the mode after the write
        unsigned backup;    // the ".bak" copy's mode (0: none made)
    };
    const Row rows[] = {
        // A new document and its new copy take what any program's new file takes.
        {"new under 022", 022, -2, 0644, 0},
        {"new under 077", 077, -2, 0600, 0},
        // A link is replaced by a new file: the link's target lends nothing.
        {"link under 022", 022, -1, 0644, 0},
        {"link under 077", 077, -1, 0600, 0},
        // A replaced file keeps its bits whatever the umask, and its copy is as private as it.
        {"private file under 022", 022, 0600, 0600, 0600},
        {"open file under 077", 077, 0664, 0664, 0664},
        // Set-user-ID, set-group-ID and sticky never carry over to a rewritten file.
        {"set-user-ID", 022, 04755, 0755, 0755},
        {"set-group-ID", 077, 02640, 0640, 0640},
        {"sticky", 022, 01666, 0666, 0666},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = folder + "/" + row.what + ".json";
        if (row.before == -1) {
            ASSERT_EQ(::chmod(outside.c_str(), 0666), 0);
            ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        } else if (row.before >= 0) {
            ASSERT_TRUE(dvtest::writeFile(path, "old"));
            ASSERT_EQ(::chmod(path.c_str(), mode_t(row.before)), 0);
        }
        {
            UmaskScope mask(row.umask);
            ASSERT_EQ(writeFileAtomic(path, std::string("new"), KeepPrevious::AsBackup), kOk);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, row.expected);
        const bool backedUp = ::lstat((path + ".bak").c_str(), &st) == 0;
        EXPECT_EQ(backedUp, row.backup != 0);
        if (backedUp) {
            EXPECT_EQ(st.st_mode & 07777, row.backup);
        }
    }
    EXPECT_EQ(dvtest::readFile(outside), kOuterText);
}

TEST_F(AtomicFileTest, TheUmaskIsReadWithoutBeingChanged)
{
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        UmaskScope scope(mask);
        EXPECT_EQ(modeAfterUmask(0777), 0777u & ~unsigned(mask));
        EXPECT_EQ(modeAfterUmask(0666), 0666u & ~unsigned(mask));
        EXPECT_EQ(::umask(mask), mask) << "left as it was";
    }
    // What the caller names exactly is what it gets, whatever the umask.
    UmaskScope scope(077);
    std::string temp;
    ASSERT_EQ(writeTempBeside(target, "x", 0644, temp), kOk);
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::unlink(temp.c_str());
}

TEST_F(AtomicFileTest, AppendsGoOnlyIntoARegularFileAndNeverWait)
{
    const std::string log = folder + "/grid.log";
    EXPECT_EQ(appendToFile(log, "one\n"), kOk);
    EXPECT_EQ(appendToFile(log, "two\n"), kOk);
    EXPECT_EQ(dvtest::readFile(log), "one\ntwo\n");

    struct Row {
        const char *why;
        Plant what;
        Error expected;
    };
    const Row rows[] = {
        {"a link to the user's file", Plant::Link, kInvalidData},
        {"a pipe nobody reads", Plant::Fifo, kInvalidData},
        {"a folder", Plant::Folder, kAccessDenied},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const std::string path = folder + "/planted.log";
        fs::remove_all(path);
        guards.clear();
        plant(row.what, path);
        EXPECT_EQ(appendToFile(path, "line\n"), row.expected);
        int fd = 7;
        EXPECT_EQ(openFileForAppend(path, fd), row.expected);
        EXPECT_EQ(fd, -1);
        EXPECT_TRUE(noneWaited());
        EXPECT_EQ(dvtest::readFile(outside), kOuterText);
    }

    // A pipe somebody reads opens at once but is still no file to append to.
    const std::string read = folder + "/read.log";
    ASSERT_EQ(::mkfifo(read.c_str(), 0600), 0);
    const int reader = ::open(read.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(appendToFile(read, "line\n"), kInvalidData);
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the pipe";
    ::close(reader);
}

TEST_F(AtomicFileTest, ATemporaryFileBesideTheTargetIsNewEveryTimeAndFlushed)
{
    plant(Plant::Link, target + ".tmp");
    std::string first, second;
    ASSERT_EQ(writeTempBeside(target, "a", 0600, first), kOk);
    ASSERT_EQ(writeTempBeside(target, "b", 0600, second), kOk);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(target + ".tmp.", 0), 0u) << first;
    EXPECT_EQ(dvtest::readFile(first), "a");
    EXPECT_EQ(dvtest::readFile(second), "b");
    EXPECT_EQ(dvtest::readFile(outside), kOuterText);
    std::string none = "stale";
    EXPECT_NE(writeTempBeside(folder + "/missing/x", "c", 0600, none), kOk);
    EXPECT_TRUE(none.empty());
}

} // namespace

namespace {

// A file whose presence makes a program act is read only when it is a regular
// file of the user's own: what a stranger or a link puts at its name answers
// at once with what was there, and is never read.
TEST_F(AtomicFileTest, OnlyARegularFileOfTheUsersOwnIsReadAsOwn)
{
    struct Row {
        const char *what;
        std::function<void(const std::string &)> make;
        Error expected;
        mode_t kind; // what `found` says was there (0: nothing)
    };
    const Row rows[] = {
        {"the user's own file", [](const std::string &p) { ASSERT_TRUE(dvtest::writeFile(p, "go")); }, kOk, S_IFREG},
        {"nothing", [](const std::string &) {}, kFileNotFound, 0},
        // A link to a file of the user's own is still no file of its own there.
        {"a link", [this](const std::string &p) { plant(Plant::Link, p); }, kInvalidData, S_IFLNK},
        {"a named pipe", [this](const std::string &p) { plant(Plant::Fifo, p); }, kInvalidData, S_IFIFO},
        {"a folder", [this](const std::string &p) { plant(Plant::Folder, p); }, kAccessDenied, S_IFDIR},
        {"another user's file",
         [](const std::string &p) {
             ASSERT_TRUE(dvtest::writeFile(p, "go"));
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0 ? kAccessDenied : kOk, S_IFREG},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = folder + "/flag" + std::to_string(n++);
        row.make(path);
        std::string text = "stale";
        struct stat found {};
        EXPECT_EQ(readOwnFile(path, text, 1024, &found), row.expected);
        EXPECT_EQ(found.st_mode & S_IFMT, row.kind);
        EXPECT_EQ(text, row.expected == kOk ? "go" : "");
    }
    EXPECT_TRUE(noneWaited());
    EXPECT_EQ(dvtest::readFile(outside), kOuterText);
}

} // namespace
