/*
 * Runs the desktop's file tasks on real files in a private folder and checks both the result on
 * disk and what the desktop window is told. Background tasks go to the global thread pool, so a
 * test starts one, waits for the pool and then reads the recorded calls; the shell functions and
 * link tasks run directly. Notices reach a receiver only while it is the current desk window,
 * which the fixture registers before a test and retires after it. Several settings here are
 * process-wide and are put back in the teardown.
 */
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/shell/ShortcutFileWriter.h"
#include "dovrel/items/verbs/FileActionFailure.h"
#include "platform/fs/KnownFolders.h"
#include "platform/shell/Trash.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Both kinds of notice share one record, so their order in the list is the order in which they
// arrived. The result is -1 for an announcement, which has none yet.
struct Call {
    bool created; // false: OnFilesCreating
    QStringList sources;
    QString dest;
    bool single;
    int result;
};

class RecordingNotify : public INewFileNotify {
public:
    void OnFilesCreating(const QStringList &s, const QString &d, const FileActionInfo &a) override
    {
        // Notices may arrive on pool threads, hence the lock. The tests read the list without it,
        // which holds only after the pool has been waited for or the task was run directly.
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({false, s, d, a.single, -1});
    }
    void OnFilesCreated(const QStringList &s, const QString &d, const FileActionInfo &a, int r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({true, s, d, a.single, r});
    }
    std::mutex mutex;
    std::vector<Call> calls;
};

class FileTasksTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        root = QString::fromStdString(env().root());
        desk = desktopFolderPath();
        QDir().mkpath(desk);
        // The registered window and the receiver named in the action must be the same object; a
        // notice for another one is dropped.
        enterDeskWindow(&notify);
        action.notify = &notify;
    }
    void TearDown() override
    {
        // Waiting comes first: a task still running could otherwise call a receiver that is about
        // to be destroyed, or write into a folder that is being removed.
        QThreadPool::globalInstance()->waitForDone();
        retireDeskWindow();
        setShortcutFileWriter(nullptr);
        setShortcutNoSuffixSource(nullptr);
        // Puts back the delay that one test sets to 0; otherwise later copies would be announced a
        // second time and break the exact counts of calls.
        setCopyReannounceAfterMs(10000);
        dvtest::TempEnvTest::TearDown();
    }
    QString file(const QString &rel, const QByteArray &data)
    {
        // The path is relative to the test root, so home/Desktop/a.txt lands on the desktop. An
        // existing file is emptied first, and missing folders are made.
        const QString p = root + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return p;
    }
    static QByteArray read(const QString &p)
    {
        QFile f(p);
        // The placeholder keeps a file that cannot be opened apart from an empty one, so a failed
        // comparison shows which it was.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString root;
    QString desk;
    RecordingNotify notify;
    FileActionInfo action;
};

TEST_F(FileTasksTest, CopyIntoDesktopNeverOverwritesAndAnnouncesRenamedFile)
{
    const QString a = file(QStringLiteral("src/a.txt"), "new a");
    const QString b = file(QStringLiteral("src/b.tar.gz"), "new b");
    file(QStringLiteral("home/Desktop/a.txt"), "old a");
    file(QStringLiteral("home/Desktop/b.tar.gz"), "old b");
    action.pos = QPoint(10, 20);
    async::CopyFiles({a, b}, desk + QStringLiteral("/"), false, &action);
    QThreadPool::globalInstance()->waitForDone();

    EXPECT_EQ(read(desk + QStringLiteral("/a.txt")), "old a");
    EXPECT_EQ(read(desk + QStringLiteral("/a (2).txt")), "new a");
    EXPECT_EQ(read(desk + QStringLiteral("/b.tar.gz")), "old b");
    EXPECT_EQ(read(desk + QStringLiteral("/b (2).tar.gz")), "new b");
    EXPECT_EQ(read(a), "new a");

    // Six calls are one announcement and one report for the whole drop, plus the same pair for
    // each of the two renamed files.
    ASSERT_EQ(notify.calls.size(), 6u);
    // The plain announcement first, with the trailing "/" dropped.
    EXPECT_FALSE(notify.calls[0].created);
    EXPECT_EQ(notify.calls[0].sources, (QStringList{a, b}));
    EXPECT_EQ(notify.calls[0].dest, desk);
    EXPECT_FALSE(notify.calls[0].single);
    // Each renamed file is announced on its own before it is written.
    EXPECT_FALSE(notify.calls[1].created);
    // The window expects files under their source names, so a file that gets another name needs
    // its own notice with the full new path. A file keeping its name would need none.
    EXPECT_EQ(notify.calls[1].dest, desk + QStringLiteral("/a (2).txt"));
    EXPECT_TRUE(notify.calls[1].single);
    EXPECT_EQ(notify.calls[3].dest, desk);
    EXPECT_TRUE(notify.calls[3].created);
    // For copies a result of 0 means success; link tasks report the other way round, with 1 for
    // success.
    EXPECT_EQ(notify.calls[3].result, 0);
    EXPECT_EQ(notify.calls[5].dest, desk + QStringLiteral("/b (2).tar.gz"));
    EXPECT_TRUE(notify.calls[5].created);
}

// A copy that took long is announced again, on its own, just before it takes
// its name (the desktop's announcement would have run out), and not a moment
// earlier: its name is not there yet. A rename is instant and never is.
TEST_F(FileTasksTest, LongCopyIsAnnouncedAgainJustBeforeItTakesItsName)
{
    struct Seen {
        QString dest;
        bool single;
        bool there;
    };
    struct WatchingNotify : INewFileNotify {
        void OnFilesCreating(const QStringList &, const QString &d, const FileActionInfo &a) override
        {
            // The plain announcement names the desktop folder, which exists already. Leaving
            // folders out keeps the flag about finished files.
            seen.push_back({d, a.single, QFileInfo::exists(d) && !QFileInfo(d).isDir()});
        }
        void OnFilesCreated(const QStringList &, const QString &, const FileActionInfo &, int) override {}
        std::vector<Seen> seen;
    } watching;
    // This receiver takes the place of the fixture's, and the action must name it too. It is a
    // local object, so the pool has to be idle before the test returns.
    enterDeskWindow(&watching);
    action.notify = &watching;
    action.pos = QPoint(30, 40);
    // With a delay of 0 even these tiny copies count as long, so the second notice needs no slow
    // disk.
    setCopyReannounceAfterMs(0);
    const QString a = file(QStringLiteral("src/a.bin"), "data");
    const QString b = file(QStringLiteral("src/b.bin"), "more");
    async::CopyFiles({a, b}, desk, false, &action);
    QThreadPool::globalInstance()->waitForDone();
    // One notice is for the whole copy and one for each file. In the last two the target must not
    // exist yet, or the notice would come too late for the window to expect the file.
    ASSERT_EQ(watching.seen.size(), 3u);
    EXPECT_EQ(watching.seen[0].dest, desk);
    EXPECT_FALSE(watching.seen[0].single);
    EXPECT_EQ(watching.seen[1].dest, desk + QStringLiteral("/a.bin"));
    EXPECT_TRUE(watching.seen[1].single);
    EXPECT_FALSE(watching.seen[1].there);
    EXPECT_EQ(watching.seen[2].dest, desk + QStringLiteral("/b.bin"));
    EXPECT_FALSE(watching.seen[2].there);
    EXPECT_EQ(read(desk + QStringLiteral("/b.bin")), "more");

    watching.seen.clear();
    // Source and target lie under the same test root, so the move needs no copying; even with a
    // delay of 0 just the plain announcement is expected.
    async::CopyFiles({desk + QStringLiteral("/a.bin")}, root + QStringLiteral("/elsewhere"), true, &action);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(watching.seen.size(), 1u) << "a move on one file system is a rename";
}

TEST_F(FileTasksTest, MoveWithClashKeepsBothAndRemovesSource)
{
    const QString a = file(QStringLiteral("src/a.txt"), "moving");
    file(QStringLiteral("dst/a.txt"), "staying");
    // Called directly, so the result is there on return. The clash is solved as for a copy, with
    // (2) before the ending, and the source goes only because this is a move.
    EXPECT_TRUE(shellCopyOrMove({a}, root + QStringLiteral("/dst"), true, FileActionInfo()));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(read(root + QStringLiteral("/dst/a.txt")), "staying");
    EXPECT_EQ(read(root + QStringLiteral("/dst/a (2).txt")), "moving");
}

// A copy or move refused says which entry and why, in words a user can act
// on: a folder holding a named pipe names the pipe; a folder pasted into a
// folder that lies inside it (here through a link) says the destination is
// inside it.
TEST_F(FileTasksTest, ARefusedCopyOrMoveNamesTheEntryAndTheReason)
{
    const QString tree3 = file(QStringLiteral("src/tree3/notes.txt"), "n");
    // Opening a named pipe for reading can block until a writer comes, so a copy must look at the
    // kind of entry before it opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/src/tree3/fifo")).constData(), 0600), 0);
    CopyFailures failures;
    EXPECT_FALSE(shellCopyOrMove({root + QStringLiteral("/src/tree3")}, root + QStringLiteral("/dst"), false,
                                 FileActionInfo(), &failures));
    EXPECT_EQ(failures.error, platform::kNotACopyableEntry);
    // The paths hold the entry the user picked, the detail the one inside it that stopped the
    // copy; the text needs both, since the user never chose the pipe.
    EXPECT_EQ(fileActionFailureText(FileAction::Copy, failures.paths, failures.error, failures.detail),
              QStringLiteral("「tree3」无法复制：里面的「fifo」是命名管道，没有可以复制的内容；请先把它移走或删除。"));
    EXPECT_EQ(read(tree3), "n");

    const QString tree = root + QStringLiteral("/src/tree");
    file(QStringLiteral("src/tree/Desktop/a.txt"), "a");
    // Through the link, the target's text does not begin with the source's path, so comparing the
    // two strings would miss that one lies inside the other.
    ASSERT_TRUE(QFile::link(tree + QStringLiteral("/Desktop"), root + QStringLiteral("/desk-link")));
    CopyFailures nested;
    EXPECT_FALSE(shellCopyOrMove({tree}, root + QStringLiteral("/desk-link"), true, FileActionInfo(), &nested));
    EXPECT_EQ(nested.error, platform::kDestinationInsideSource);
    EXPECT_EQ(fileActionFailureText(FileAction::Move, nested.paths, nested.error, nested.detail),
              QStringLiteral("「tree」无法移动：目标文件夹就在它里面（可能经由链接或挂载），不能把文件夹放进它自己里面。"));
    // The refusal must come before anything is moved: the file is still at its old place with its
    // old content.
    EXPECT_EQ(read(tree + QStringLiteral("/Desktop/a.txt")), "a");
}

TEST_F(FileTasksTest, RefusesEmptyAndRelativePathsAndTellsNobody)
{
    const QString a = file(QStringLiteral("src/a.txt"), "x");
    // Four bad inputs in turn: an empty target, a relative target, a relative source and an empty
    // source. A relative path would depend on the process's current folder, so it is refused even
    // if it would lead to a real file.
    EXPECT_FALSE(shellCopyOrMove({a}, QString(), false, action));
    EXPECT_FALSE(shellCopyOrMove({a}, QStringLiteral("rel/dir"), false, action));
    EXPECT_FALSE(shellCopyOrMove({QStringLiteral("a.txt")}, desk, true, action));
    EXPECT_FALSE(shellCopyOrMove({QString()}, desk, true, action));
    // The check of the paths comes before the first notice; otherwise the window would wait for
    // files that do not come.
    EXPECT_TRUE(notify.calls.empty());
    // A refused delete gives 87, whether for the trash or for good, while a successful one gives
    // 0.
    EXPECT_EQ(shellDelete({QString()}, true), 87);
    EXPECT_EQ(shellDelete({QStringLiteral("src/a.txt")}, true), 87);
    EXPECT_EQ(shellDelete({QString()}, false), 87);
    EXPECT_EQ(read(a), "x");
}

TEST_F(FileTasksTest, CopyOneFileNamesTheNewFileAndNeverReplaces)
{
    const QString tpl = file(QStringLiteral("templates/new.docx"), "template");
    async::CopyOneFile(tpl, desk + QStringLiteral("/新建文档.docx"));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(read(desk + QStringLiteral("/新建文档.docx")), "template");
    // Here the target is a full file name, not a folder. Asking for the same name again must give
    // a numbered file beside the first.
    async::CopyOneFile(tpl, desk + QStringLiteral("/新建文档.docx"));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(read(desk + QStringLiteral("/新建文档 (2).docx")), "template");
}

TEST_F(FileTasksTest, DuplicateInSameFolderGetsCopyMarker)
{
    const QString a = file(QStringLiteral("home/Desktop/a.txt"), "A");
    // Takes the first copy name in advance, so the new copy has to carry the marker twice.
    file(QStringLiteral("home/Desktop/a - 副本.txt"), "first copy");
    action.single = true;
    async::CopyAndRename({a}, &action);
    QThreadPool::globalInstance()->waitForDone();
    const QString expected = desk + QStringLiteral("/a - 副本 - 副本.txt");
    EXPECT_EQ(read(expected), "A");
    EXPECT_EQ(read(desk + QStringLiteral("/a - 副本.txt")), "first copy");
    // A duplicate is told to the window as one announcement and one report, both for a single
    // file. The announcement already has the final name, so the name must be chosen before the
    // copy starts.
    ASSERT_EQ(notify.calls.size(), 2u);
    EXPECT_EQ(notify.calls[0].dest, expected);
    EXPECT_TRUE(notify.calls[0].single);
}

TEST_F(FileTasksTest, NoNotificationOnceTheDesktopWindowIsGone)
{
    const QString a = file(QStringLiteral("src/a.txt"), "x");
    retireDeskWindow();
    // The action still points at the old receiver, so the retired window alone keeps the notices
    // back. The copy itself goes on and succeeds.
    EXPECT_TRUE(shellCopyOrMove({a}, desk, false, action));
    EXPECT_TRUE(notify.calls.empty());
    EXPECT_TRUE(QFile::exists(desk + QStringLiteral("/a.txt")));
}

TEST_F(FileTasksTest, ATaskOfAGoneDesktopWindowNeverTellsTheNextOne)
{
    const QString a = file(QStringLiteral("src/a.txt"), "x");
    RecordingNotify next;
    enterDeskWindow(&next); // the window `action` names went, another came
    EXPECT_TRUE(shellCopyOrMove({a}, desk, false, action));
    // The old receiver is no longer current, and the new one is not the one the action names.
    // Passing the notice on to the new window would tell it about a task it did not start.
    EXPECT_TRUE(notify.calls.empty());
    EXPECT_TRUE(next.calls.empty());
    EXPECT_TRUE(QFile::exists(desk + QStringLiteral("/a.txt")));
}

TEST_F(FileTasksTest, CreateLinkWritesUniqueShortcutAndReportsResult)
{
    setShortcutNoSuffixSource([] { return false; });
    struct Written {
        QString target, link, description, arguments, workingDir;
    };
    std::vector<Written> written;
    bool succeed = true;
    setShortcutFileWriter([&](const QString &t, const QString &l, const QString &d, const QString &a,
                              const QString &w) {
        written.push_back({t, l, d, a, w});
        return succeed;
    });
    const QString app = file(QStringLiteral("opt/tool/app"), "#!/bin/sh\n");
    // Taking the plain suffixed name forces the (2) that is expected below.
    file(QStringLiteral("home/Desktop/app - 快捷方式.desktop"), "taken");
    action.single = true;
    // run() is called directly on this thread, so there is nothing to wait for before the records
    // are read.
    async::CreateLinkTask(app, desk, action).run();
    succeed = false;
    async::CreateLinkTask(app, desk, action).run();

    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].target, app);
    EXPECT_EQ(written[0].link, desk + QStringLiteral("/app - 快捷方式 (2).desktop"));
    // The working folder is the one that holds the target, not the desktop where the link is put.
    EXPECT_EQ(written[0].workingDir, root + QStringLiteral("/opt/tool"));
    EXPECT_TRUE(written[0].description.isEmpty() && written[0].arguments.isEmpty());
    ASSERT_EQ(notify.calls.size(), 4u);
    // A link has no source files to report; the window is told just the path of the link, with its
    // final name.
    EXPECT_TRUE(notify.calls[0].sources.isEmpty());
    EXPECT_EQ(notify.calls[0].dest, written[0].link);
    // Two runs give an announcement and a report each. Index 1 is the first report, with 1 because
    // the writer returned true; index 3 is the second, with 0 because it returned false.
    EXPECT_EQ(notify.calls[1].result, 1);
    EXPECT_EQ(notify.calls[3].result, 0);
}

TEST_F(FileTasksTest, CreateLinkWithDefaultWriterMakesALauncher)
{
    // Without the suffix the link is named app.desktop, which the later listing relies on.
    setShortcutNoSuffixSource([] { return true; });
    const QString app = file(QStringLiteral("opt/tool/app"), "#!/bin/sh\n");
    QFile::setPermissions(app, QFile::permissions(app) | QFile::ExeOwner);
    async::CreateLinkTask(app, desk, FileActionInfo()).run();
    const QByteArray text = read(desk + QStringLiteral("/app.desktop"));
    EXPECT_TRUE(text.contains("[Desktop Entry]")) << text.constData();
    EXPECT_TRUE(text.contains(QFile::encodeName(app))) << text.constData();
    EXPECT_TRUE(text.contains("Name=app\n")) << text.constData();
    // The writer never replaces a file that took the name meanwhile.
    const QString taken = file(QStringLiteral("home/Desktop/taken.desktop"), "mine");
    // Calls the writer straight on a taken name, past the step that picks a free one. This covers
    // a file that appears between picking the name and writing.
    EXPECT_FALSE(writeShortcutFile(app, taken, QString(), QString(), QString()));
    EXPECT_EQ(read(taken), "mine");
    // The listing includes hidden entries, so a temporary file left by the successful or the
    // refused write would show up here.
    EXPECT_EQ(QDir(desk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("app.desktop"), QStringLiteral("taken.desktop")}));
}

TEST_F(FileTasksTest, DeleteGoesToTrashWithRecordOrForGood)
{
    // The space in the name checks that the original path comes back from the trash record
    // unchanged.
    const QString a = file(QStringLiteral("home/Desktop/a b.txt"), "A");
    const QString dir = file(QStringLiteral("home/Desktop/dir/inner.txt"), "I");
    async::DeleteFiles({a}, false);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(QFile::exists(a));
    const std::vector<platform::TrashEntry> trashed = platform::listTrash(platform::homeTrashDir());
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(QFile::decodeName(trashed[0].originalPath.c_str()), a);
    // Restoring puts the file back where it was, so the same path can be used again for the
    // permanent delete.
    ASSERT_EQ(platform::restoreFromTrash(trashed[0]), platform::kOk);
    EXPECT_EQ(read(a), "A");

    // The variable holds the path of the inner file, so its parent folder is what gets deleted,
    // contents included.
    EXPECT_EQ(shellDelete({a, QFileInfo(dir).absolutePath()}, true), 0);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir).absolutePath()));
    // Restoring must have taken the entry out of the trash, and deleting for good must not have
    // put a new one in.
    EXPECT_TRUE(platform::listTrash(platform::homeTrashDir()).empty());
}

TEST_F(FileTasksTest, OpenWithPassesFileNamesAsSeparateArguments)
{
    const QString out = root + QStringLiteral("/args.txt");
    const QString program = file(QStringLiteral("bin/viewer"),
                                 QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") +
                                     QFile::encodeName(out) + "'\n");
    // The file is made as plain text; without the execute bit the system would refuse to start it.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // Spaces, quotes, a command substitution and a semicolon would all change meaning if the names
    // were joined into one shell command line.
    const QString tricky = file(QStringLiteral("docs/a \"b\" $(touch pwned) ;x.txt"), "d");
    const QString plain = file(QStringLiteral("docs/plain.txt"), "p");
    async::OpenWith(program, {tricky, plain});
    // The shell makes the file before it writes to it: wait for the whole text.
    const QByteArray expected = QFile::encodeName(tricky) + "\n" + QFile::encodeName(plain) + "\n";
    dvtest::waitSleeping([&] { return read(out) == expected; });
    EXPECT_EQ(read(out), expected);
    // Had the substitution run, touch would have made this file in its current folder; both the
    // documents' folder and the test's own are checked.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/docs/pwned")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

} // namespace
