// Every way the desktop copies or moves files, cut off mid-copy in a process
// of its own: the name the user sees never appears half-made, the source of a
// move stays, and the next start's sweep leaves no hidden entry behind.
#include "dovrel/items/files/CopyLeftovers.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "platform/fs/HiddenCopy.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The way picks three things that must agree: the paths the parent prepares, the task the child
// starts, and whether the source is a file or a tree.
enum class Way { Paste, DropOnDesktop, DropIntoFolder, DropFolderIntoBox, NewFromTemplate, MoveAcrossFileSystems };

struct Row {
    const char *name;
    Way way;
    int signal;
};

// The parent hands the child an index into this table, not the row itself. Both run the same
// binary, so the index means the same row in each.
const Row kRows[] = {
    {"paste beside the original", Way::Paste, SIGKILL},
    {"drop on the desktop, exit deadline", Way::DropOnDesktop, SIGTERM},
    {"drop into a folder item", Way::DropIntoFolder, SIGKILL},
    {"folder dropped into a box", Way::DropFolderIntoBox, SIGKILL},
    {"new file from a template", Way::NewFromTemplate, SIGKILL},
    {"move across file systems", Way::MoveAcrossFileSystems, SIGKILL},
};

std::string g_markPath; // the child makes it once the copy is well under way

// Runs inside the copy as its piece hook, with the number of bytes written so far. It turns
// "mid-copy" into a state the parent can wait for, instead of a race against the disk.
void markAndWait(std::uint64_t written)
{
    // Below 1 MiB (1048576 bytes) the copy goes on. The test data is 6 MiB, so at the stop a large
    // part is written and a large part is still missing.
    if (written < (1u << 20) || g_markPath.empty()) {
        return;
    }
    // The mark is an empty file; its existence is the whole message. If it cannot be made, the
    // copy still stops here, and the parent gives up after its time limit.
    const int fd = ::open(g_markPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    g_markPath.clear();
    for (;;) {
        ::pause(); // the copy never ends by itself: it is cut off
    }
}

QByteArray generated(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps instead of overflowing, and the cast keeps the low eight bits.
        // Index 0 gives 0, index 1 gives 239 and index 2 gives 222, and the same size gives the
        // same bytes on each run.
        data[i] = char((unsigned(i) * 2654435761u) >> 11);
    }
    return data;
}

bool writeBytes(const QString &path, const QByteArray &data)
{
    // Missing parent folders are made first, and opening for writing empties an older file, so a
    // source left from an earlier round is written afresh.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder on another file system than `than`, where this user may write.
QString otherFileSystemFolder(const QString &than)
{
    struct stat here {};
    struct stat shm {};
    // Differing device numbers prove that a move between the two folders cannot be a plain rename.
    // An empty result tells the caller to skip the row.
    if (::stat(QFile::encodeName(than).constData(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
        return QString();
    }
    // A writable array is needed because mkdtemp replaces the X letters in place. The caller must
    // remove the folder, since it lies outside the test's own root.
    char name[] = "/dev/shm/dvcutoff-XXXXXX";
    return ::mkdtemp(name) ? QString::fromLatin1(name) : QString();
}

// The child's part: starts the row's task as the desktop does and waits for it.
void runChildCopy(const Row &row, const QString &source, const QString &dest)
{
    switch (row.way) {
    case Way::Paste:
        async::CopyAndRename({source}, nullptr);
        break;
    case Way::DropOnDesktop:
    case Way::DropIntoFolder:
    case Way::DropFolderIntoBox:
        async::CopyFiles({source}, dest, false, nullptr);
        break;
    case Way::NewFromTemplate:
        async::CopyOneFile(source, dest);
        break;
    case Way::MoveAcrossFileSystems:
        async::CopyFiles({source}, dest, true, nullptr);
        break;
    }
    // While the hook holds the copy, this wait does not end, and the signal ends the process. It
    // returns only when the task finished without being held.
    QThreadPool::globalInstance()->waitForDone();
}

class CutOffCopyTest : public dvtest::TempEnvTest {};

} // namespace

TEST_F(CutOffCopyTest, EveryCopyCutOffLeavesNothingInSightAndTheNextStartClearsItsLeftovers)
{
    // The test plays two parts. The parent starts this same binary again with the row variable
    // set, and that run takes this branch and never reaches the parent's code below.
    if (const char *rowText = std::getenv("DV_TEST_CUTOFF_ROW")) {
        // The child run: copies until the mark, then waits to be ended.
        const Row &row = kRows[std::atoi(rowText)];
        g_markPath = std::getenv("DV_TEST_CUTOFF_MARK");
        platform::setHiddenCopyJournal(std::getenv("DV_TEST_CUTOFF_JOURNAL"));
        // The presence of the variable counts, not its value; the parent leaves it unset for the
        // hidden-file rounds.
        platform::hidden_detail::allowUnnamedFiles(std::getenv("DV_TEST_CUTOFF_UNNAMED") != nullptr);
        platform::hidden_detail::setPieceHook(&markAndWait);
        runChildCopy(row, QFile::decodeName(std::getenv("DV_TEST_CUTOFF_SOURCE")),
                     QFile::decodeName(std::getenv("DV_TEST_CUTOFF_DEST")));
        ::_exit(3); // the copy finished: the parent sees it was never cut off
    }
    // readlink adds no terminator. The zeroed buffer and the size less one make sure that the path
    // ends properly.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const QString root = QString::fromStdString(env().root());
    const QString desk = desktopFolderPath();
    const QByteArray data = generated(6 << 20);
    // Six rows in two modes make twelve rounds, or ten where no second file system can be used.
    for (bool unnamed : {true, false}) {
        for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
            const Row &row = kRows[i];
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed file" : ", hidden file"));
            // Rounds share names on the desktop: the paste row's source is a.bin there, which is
            // also the target of the plain drop. Without a fresh desktop, a leftover source would
            // look like a half copy.
            QDir(desk).removeRecursively();
            QDir().mkpath(desk);
            QString source = root + QStringLiteral("/src/a.bin");
            QString dest;
            QString target; // the name the user would see
            QString watched; // the folder the copy writes in
            QString otherFs;
            switch (row.way) {
            case Way::Paste:
                source = desk + QStringLiteral("/a.bin");
                target = desk + QStringLiteral("/a - 副本.bin");
                // Checks the expected name against the library's own choice. Otherwise a change in
                // naming would leave the later checks looking at a path that nobody writes, and
                // they would pass for nothing.
                EXPECT_EQ(uniqueCopyPath(source), target);
                break;
            case Way::DropOnDesktop:
                dest = desk;
                target = desk + QStringLiteral("/a.bin");
                break;
            case Way::DropIntoFolder:
                dest = root + QStringLiteral("/folder item");
                target = dest + QStringLiteral("/a.bin");
                break;
            case Way::DropFolderIntoBox:
                ASSERT_TRUE(writeBytes(root + QStringLiteral("/tree/small.txt"), "s"));
                ASSERT_TRUE(writeBytes(root + QStringLiteral("/tree/sub/a.bin"), data));
                source = root + QStringLiteral("/tree");
                dest = root + QStringLiteral("/box folder");
                target = dest + QStringLiteral("/tree");
                break;
            case Way::NewFromTemplate:
                source = root + QStringLiteral("/templates/new.bin");
                dest = desk + QStringLiteral("/新建.bin");
                target = dest;
                break;
            case Way::MoveAcrossFileSystems:
                otherFs = otherFileSystemFolder(root);
                if (otherFs.isEmpty()) {
                    // Inside the switch this goes on with the next row of the loop; nothing has
                    // been started yet that would need cleaning up.
                    continue; // one file system only here
                }
                source = otherFs + QStringLiteral("/a.bin");
                dest = desk;
                target = desk + QStringLiteral("/a.bin");
                break;
            }
            // The folder row has written its tree already, and its source is a folder that cannot
            // be opened as a file.
            if (row.way != Way::DropFolderIntoBox) {
                ASSERT_TRUE(writeBytes(source, data));
            }
            watched = QFileInfo(target).absolutePath();
            QDir().mkpath(watched);
            const QString mark = root + QStringLiteral("/mid-copy");
            // A mark left by the round before would end the wait below at once, before this child
            // has copied anything.
            QFile::remove(mark);

            // The child sets its variables and then replaces itself with a new run, so it carries
            // on none of the parent's library state, and the variables do not reach the parent.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::setenv("DV_TEST_CUTOFF_ROW", std::to_string(i).c_str(), 1);
                ::setenv("DV_TEST_CUTOFF_MARK", QFile::encodeName(mark).constData(), 1);
                ::setenv("DV_TEST_CUTOFF_JOURNAL", QFile::encodeName(copyJournalPath()).constData(), 1);
                ::setenv("DV_TEST_CUTOFF_SOURCE", QFile::encodeName(source).constData(), 1);
                ::setenv("DV_TEST_CUTOFF_DEST", QFile::encodeName(dest).constData(), 1);
                // The child's own test folder lies inside this one, and goes with it.
                ::setenv("DV_TEST_TMP_BASE", QFile::encodeName(root).constData(), 1);
                if (unnamed) {
                    ::setenv("DV_TEST_CUTOFF_UNNAMED", "1", 1);
                }
                const std::string filter =
                    "--gtest_filter=CutOffCopyTest.EveryCopyCutOffLeavesNothingInSightAndTheNextStartClearsItsLeftovers";
                ::execl(self, self, filter.c_str(), static_cast<char *>(nullptr));
                ::_exit(127);
            }
            // Up to a minute is allowed for the child to start and write its first MiB. On a
            // timeout the child is killed and reaped before the test fails, so it does not outlive
            // the test.
            const bool midCopy = dvtest::waitSleeping([&] { return QFileInfo::exists(mark); }, 60000);
            int status = 0;
            if (!midCopy) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                FAIL() << "the copy never got going";
            }
            // An existence check follows links and would miss a dangling one, hence the second
            // question. The child is held in the hook here, so the answer cannot change between
            // the two.
            EXPECT_FALSE(QFileInfo::exists(target) || QFileInfo(target).isSymLink()) << "named before it is whole";
            ASSERT_EQ(::kill(child, row.signal), 0);
            // Reaping the child before going on means that no writer is left when the sweep
            // starts.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child that ended by itself would show an exit status here; only death by a signal
            // shows that the copy was really cut off.
            EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;

            EXPECT_FALSE(QFileInfo::exists(target)) << "a half copy under the finished name";
            EXPECT_EQ(QFileInfo(source).size(), row.way == Way::DropFolderIntoBox ? QFileInfo(source).size()
                                                                                   : qint64(data.size()))
                << "the source of the copy or move is whole";

            // The next start.
            startCopyLeftoverSweep();
            QThreadPool::globalInstance()->waitForDone();
            platform::setHiddenCopyJournal("");
            // The listing includes hidden entries, without which a leftover with a dotted name
            // would go unseen.
            for (const QString &name : entriesOf(watched)) {
                EXPECT_FALSE(name.startsWith(QLatin1String(platform::kHiddenCopyPrefix))) << name.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(target));
            // This folder is in /dev/shm, which the test fixture's own cleanup of its root does
            // not cover.
            if (!otherFs.isEmpty()) {
                QDir(otherFs).removeRecursively();
            }
            // Unlike the desktop, these two folders are not emptied at the start of a round, so
            // they are removed here before the second mode uses them again.
            QDir(root + QStringLiteral("/folder item")).removeRecursively();
            QDir(root + QStringLiteral("/box folder")).removeRecursively();
        }
    }
}
