/*
 * Checks how the data root is chosen from the stored user path values, how changeDataRoot moves
 * it, and how the next start finishes the move and clears the old folder. A move leaves two things
 * behind: the new root in use, and a pending value naming the old one. completePendingDataMove
 * later reads that value, copies what the old folder gained since, cleans it and empties the
 * value. Tests imitate a restart by dropping the cached root and then calling
 * completePendingDataMove. The lower steps (cleanupOldDataRoot, DataStage, rebaseSaverWebRoot) are
 * also driven directly, on folders built by hand.
 */
#include "dovrel/core/data/DataMove.h"
#include "dovrel/core/data/DataRoot.h"
#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The resolved root is cached for the whole process, so the fixture drops it on both sides of a
// test: no test starts with a folder from another test's world, and none leaves its own behind.
class DataRootTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // The root expected whenever the stored value is missing or refused.
    std::string def() { return env().dataHome() + "/Dovrel"; }
    // The assertion ends only this helper. After a failed write the calling test is marked failed
    // but still runs on.
    void setRoot(const std::string &value) { ASSERT_TRUE(writeUserPathValue(kRootValue, value)); }
    // The result of the read is ignored, so an empty answer stands for a missing value as well as
    // for an empty one.
    std::string pending()
    {
        std::string v;
        readUserPathValue(kPendingFromValue, v);
        return v;
    }
    // Looks at the entry itself and does not follow a link. A link whose target is gone still
    // counts as there, and a link to /etc is not mistaken for /etc.
    static bool exists(const std::string &p) { return fs::exists(fs::symlink_status(p)); }
};

TEST_F(DataRootTest, RootRules)
{
    const std::string file = env().path("plain-file");
    dvtest::writeFile(file, "x");
    // Seven rows fall back to the default and only the last is taken: "<root>//custom//" comes
    // back as "<root>/custom", with doubled and trailing separators gone. /proc/1 accepts no new
    // files even from root, so that row holds whoever runs the tests.
    struct Case {
        const char *what;
        std::string root;
        std::string expected;
    } cases[] = {
        {"empty", "", def()},
        {"relative", "some/folder", def()},
        {"same as default, extra separators", "  " + def() + "//", def()},
        {"inside default", def() + "/sub", def()},
        {"parent of default", env().dataHome(), def()},
        {"plain file", file, def()},
        {"unwritable folder", "/proc/1", def()},
        {"new folder, trailing separators", env().root() + "//custom//", env().root() + "/custom"},
    };
    // The cache is not reset between rows, so resolveDataRoot has to go by the value stored at
    // that moment.
    for (const Case &c : cases) {
        // The empty row removes the value instead of storing an empty string, so what it tests is
        // a missing value.
        if (c.root.empty()) {
            deleteUserPathValue(kRootValue);
        } else {
            setRoot(c.root);
        }
        EXPECT_EQ(resolveDataRoot(), c.expected) << c.what;
    }
    // Resolving the last row also created its folder, and the file used to try writing there must
    // not remain.
    EXPECT_TRUE(fs::is_directory(env().root() + "/custom"));
    EXPECT_FALSE(exists(env().root() + "/custom/.dovrel_write_probe"));
}

TEST_F(DataRootTest, OnlyAPlainStringRootCounts)
{
    const std::string custom = env().root() + "/custom";
    // Written straight to the registry because setRoot gives no choice of type. The same path is
    // refused as ExpandSz and accepted once setRoot stores it, so the type alone decides.
    ASSERT_EQ(platform::Registry::setValue(platform::Hive::CurrentUser, "Software\\Dovrel\\UserPaths", "Root",
                                           platform::RegValue::fromString(custom, platform::RegType::ExpandSz)),
              platform::kOk);
    EXPECT_EQ(resolveDataRoot(), def());
    setRoot(custom);
    EXPECT_EQ(resolveDataRoot(), custom);
}

TEST_F(DataRootTest, ChangeRefusals)
{
    const QString cur = dataRoot();
    ASSERT_EQ(cur.toStdString(), def());
    const std::string file = env().path("plain-file");
    dvtest::writeFile(file, "x");
    // Nesting is refused both ways: a target inside the current root, and the folder that holds
    // the current root.
    struct Case {
        QString target;
        unsigned code;
    } cases[] = {
        {QString(), kDataRootEmpty},
        {QStringLiteral("rel/x"), kDataRootNotAbsolute},
        {cur + "/", kDataRootSame},
        {cur + "/sub", kDataRootNested},
        {QString::fromStdString(env().dataHome()), kDataRootNested},
        {QString::fromStdString(file), kDataRootNotWritable},
        {QStringLiteral("/proc/1"), kDataRootNotWritable},
    };
    for (const Case &c : cases) {
        // Starts out filled to show that a refusal resets it. Only kDataRootNotWritable leaves a
        // text; for the other codes the string must come back empty.
        QString error = QStringLiteral("stale");
        EXPECT_EQ(changeDataRoot(c.target, &error), c.code) << c.target.toStdString();
        EXPECT_EQ(error.isEmpty(), c.code != kDataRootNotWritable) << c.target.toStdString();
    }
    std::string root;
    // No refusal may leave a trace: no root value has been stored, and the root in use is the one
    // from the start.
    EXPECT_FALSE(readUserPathValue(kRootValue, root));
    EXPECT_EQ(dataRoot(), cur);
}

// Runs a whole move in two halves. The old folder gets entries of different fates: copied and
// later removed, copied but kept, never copied but removed, and never copied and kept.
TEST_F(DataRootTest, MoveCopiesAndCompletesAtNextStart)
{
    const std::string old = def();
    dvtest::writeFile(old + "/dvconfig.dat", "[settings]\n");
    dvtest::writeFile(old + "/data/desk.json", "{}");
    dvtest::writeFile(old + "/diag/ui.log", "inner log");
    dvtest::writeFile(old + "/startup.log", "top log");
    dvtest::writeFile(old + "/Update_Result.TXT", "skip");
    dvtest::writeFile(old + "/config-dir.txt", "skip");
    dvtest::writeFile(old + "/.migrated_modules", "");
    dvtest::writeFile(old + "/my-notes.txt", "foreign");
    dvtest::writeFile(old + "/Glimra/index.html", "saver");
    dvtest::writeFile(old + "/themes/a.lnk", "shortcut");
    fs::create_symlink("/etc", old + "/data/link");
    // Points inside the old root, so the move has to rewrite it to the same place under the new
    // one: old/Glimra becomes moved/Glimra.
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Software\\VXGlimra", "WebRoot",
                                            old + "/Glimra"),
              platform::kOk);

    const std::string target = env().root() + "/moved";
    QString error;
    ASSERT_EQ(changeDataRoot(QString::fromStdString(target), &error), kDataRootMoved) << error.toStdString();
    EXPECT_EQ(dataRoot().toStdString(), target);
    // The old folder is still complete here; this value is what tells the next start where to copy
    // from and what to clean.
    EXPECT_EQ(pending(), old);
    EXPECT_EQ(dvtest::readFile(target + "/data/desk.json"), "{}");
    EXPECT_EQ(dvtest::readFile(target + "/diag/ui.log"), "inner log");
    EXPECT_EQ(dvtest::readFile(target + "/my-notes.txt"), "foreign");
    for (const char *skipped : {"/startup.log", "/Update_Result.TXT", "/config-dir.txt", "/data/link", "/themes/a.lnk"}) {
        EXPECT_FALSE(exists(target + skipped)) << skipped;
    }
    std::string web;
    platform::Registry::getString(platform::Hive::CurrentUser, "Software\\VXGlimra", "WebRoot", web);
    EXPECT_EQ(web, target + "/Glimra");

    // Written to the old root after the move was requested: carried over at the next start.
    dvtest::writeFile(old + "/Modules/Modules.json", "[]");
    // Stands for the restart: the root must now be found again from the stored value, not from
    // what the move left in memory.
    resetDataRootCacheForTest();
    completePendingDataMove();
    EXPECT_EQ(dataRoot().toStdString(), target);
    EXPECT_EQ(dvtest::readFile(target + "/Modules/Modules.json"), "[]");
    EXPECT_TRUE(pending().empty());

    // Known entries with their copies are gone; what the move did not carry stays.
    for (const char *gone : {"/dvconfig.dat", "/Modules", "/Glimra", "/startup.log", "/.migrated_modules", "/config-dir.txt"}) {
        // Having a copy is not the only ground for removal: /startup.log and /config-dir.txt were
        // never carried over, yet they go too.
        EXPECT_FALSE(exists(old + gone)) << gone;
    }
    // The reverse case: this file was copied to the new root, but it is not a known entry, so the
    // old one stays.
    EXPECT_EQ(dvtest::readFile(old + "/my-notes.txt"), "foreign");
    EXPECT_EQ(dvtest::readFile(old + "/Update_Result.TXT"), "skip");
    EXPECT_TRUE(exists(old + "/data/link")); // never copied, so never removed
    EXPECT_FALSE(exists(old + "/data/desk.json"));
    EXPECT_TRUE(exists(old + "/themes/a.lnk"));
}

namespace {

// A Qt message handler is a plain function and can capture nothing, so the texts are gathered in a
// global. A test clears it before installing the handler.
QStringList g_warnings;

// Keeps warnings only; messages of other types are swallowed while this handler is installed.
void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg) {
        g_warnings << text;
    }
}

} // namespace

// A data folder that is also a folder of the user's (allowed after the
// question about a non-empty folder): once moved, the next start takes from
// it only what the move copied and finds unchanged, and the program's own
// start-up trace by its names; the user's files stay, whatever their names
// look like, and each entry kept is named with the true reason.
TEST_F(DataRootTest, TheOldFoldersCleanUpTakesOnlyWhatTheMoveCopiedUnchanged)
{
    // The root is a custom folder here, so the user's own files lie right beside the program's.
    const std::string old = env().root() + "/Documents";
    setRoot(old);
    resetDataRootCacheForTest();
    ASSERT_EQ(dataRoot().toStdString(), old);
    dvtest::writeFile(old + "/startup-notes.log", "the user's notes");
    dvtest::writeFile(old + "/build_diag.log", "the user's build log");
    dvtest::writeFile(old + "/essay.txt", "the user's essay");
    dvtest::writeFile(old + "/startup.log", "the program's trace");
    dvtest::writeFile(old + "/dvconfig.dat", "[settings]\n");
    for (int i = 0; i < 5; ++i) {
        dvtest::writeFile(old + "/data/f" + std::to_string(i) + ".json", "{}");
    }
    const std::string target = env().root() + "/moved";
    QString error;
    ASSERT_EQ(changeDataRoot(QString::fromStdString(target), &error), kDataRootMoved) << error.toStdString();
    // Two files of the data differ between the folders by the next start:
    // written in the new folder since (newer there, the same size), so the
    // start's second copy leaves them as they are there.
    for (const char *edited : {"/data/f1.json", "/data/f3.json"}) {
        // "[]" is as long as the "{}" it replaces, so size cannot tell the two apart; only the
        // time or the content can.
        dvtest::writeFile(target + edited, "[]");
        // The first entry leaves the access time alone, the second sets the modification time a
        // minute ahead. That makes the file surely newer than its source, even on a file system
        // with coarse times.
        const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (target + edited).c_str(), later, 0), 0);
    }
    resetDataRootCacheForTest();
    g_warnings.clear();
    // Installed around this one call and put back at once, so g_warnings holds only what
    // completing the move said.
    const QtMessageHandler previous = qInstallMessageHandler(&keepWarning);
    completePendingDataMove();
    qInstallMessageHandler(previous);

    for (const char *stays : {"/startup-notes.log", "/build_diag.log", "/essay.txt", "/data/f1.json", "/data/f3.json"}) {
        EXPECT_TRUE(exists(old + stays)) << stays;
    }
    for (const char *gone : {"/startup.log", "/dvconfig.dat", "/data/f0.json", "/data/f2.json", "/data/f4.json"}) {
        EXPECT_FALSE(exists(old + gone)) << gone;
    }
    EXPECT_EQ(dvtest::readFile(old + "/startup-notes.log"), "the user's notes");
    const QString said = g_warnings.join(QLatin1Char('\n'));
    for (const char *changed : {"/data/f1.json", "/data/f3.json"}) {
        // The expected warning says that the file was changed after the copy, or differs from the
        // one in the new folder, and that the old file is kept. It must name the full old path.
        EXPECT_TRUE(said.contains(QStringLiteral("复制后又改动过") + QStringLiteral("（或与新目录里的不同），旧文件保留: ") +
                                  QString::fromStdString(old + changed)))
            << said.toStdString();
    }
    // The old data folder remains because f1 and f3 are still in it. The text for "not in the new
    // folder" would be a false reason, and as this is a prefix match, it is ruled out for the
    // paths below data as well.
    EXPECT_FALSE(said.contains(QStringLiteral("新目录里没有，旧文件保留: ") + QString::fromStdString(old + "/data")))
        << "the folder is not missing from the new one: " << said.toStdString();
}

TEST_F(DataRootTest, PendingEqualToRootIsClearedWithoutCopy)
{
    const std::string custom = env().root() + "/custom";
    setRoot(custom);
    // The trailing slash makes the two texts differ although they name one folder, so the
    // comparison has to be made on normalized paths.
    ASSERT_TRUE(writeUserPathValue(kPendingFromValue, custom + "/"));
    completePendingDataMove();
    EXPECT_TRUE(pending().empty());
}

TEST_F(DataRootTest, PendingKeptWhileCustomRootIsRefused)
{
    // A relative root is refused and the default takes its place. Finishing the move now would
    // carry the data to a folder the user did not choose, so the pending value has to survive for
    // a later start.
    setRoot("relative/root");
    ASSERT_TRUE(writeUserPathValue(kPendingFromValue, env().root() + "/old"));
    completePendingDataMove();
    EXPECT_EQ(pending(), env().root() + "/old");
}

TEST_F(DataRootTest, CleanupNeverTouchesHomeOrItsOwnNewRoot)
{
    const std::string home = env().home();
    const std::string next = env().root() + "/next";
    // Both folders get identical files. By content alone the old ones could be removed, so only
    // the rule about the folder itself keeps them.
    for (const std::string &root : {home, next}) {
        dvtest::writeFile(root + "/dvconfig.dat", "same");
        dvtest::writeFile(root + "/startup.log", "log");
    }
    cleanupOldDataRoot(QString::fromStdString(home), QString::fromStdString(next));
    EXPECT_TRUE(exists(home + "/dvconfig.dat"));
    EXPECT_TRUE(exists(home + "/startup.log"));

    // An old root that contains the new one is not cleaned either.
    const std::string inner = home + "/inner";
    dvtest::writeFile(inner + "/dvconfig.dat", "same");
    cleanupOldDataRoot(QString::fromStdString(env().root()), QString::fromStdString(inner));
    EXPECT_TRUE(exists(home + "/dvconfig.dat"));
}

// Four files, one per outcome: a.json matches its copy and goes, b.json differs in size (4 bytes
// against 1), c.json differs only in time, and history.json has no copy at all.
TEST_F(DataRootTest, CleanupKeepsEntriesWhoseCopyIsMissingOrDiffers)
{
    const std::string old = env().root() + "/old";
    const std::string next = env().root() + "/next";
    dvtest::writeFile(old + "/data/a.json", "aaaa");
    dvtest::writeFile(old + "/data/b.json", "bbbb");
    dvtest::writeFile(old + "/data/c.json", "cccc");
    dvtest::writeFile(next + "/data/a.json", "aaaa");
    dvtest::writeFile(next + "/data/b.json", "b");
    dvtest::writeFile(next + "/data/c.json", "cccc");
    dvtest::writeFile(old + "/history.json", "h");
    // A copy carries its source's time; c.json was written again in the old folder after it was
    // copied (same size, later time), so what the new folder holds is not what the user last wrote.
    struct stat copied {};
    ASSERT_EQ(::stat((old + "/data/a.json").c_str(), &copied), 0);
    const timespec copiedTimes[2] = {copied.st_atim, copied.st_mtim};
    // Both copies get the times of the old a.json, to the nanosecond, as a real copy would carry
    // them. Without this a.json would differ from its copy in time and the test could not expect
    // its removal.
    for (const std::string &path : {next + "/data/a.json", next + "/data/c.json"}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), copiedTimes, 0), 0);
    }
    timespec later[2] = {copied.st_atim, copied.st_mtim};
    // Five seconds later than the copy with the same four bytes: the time is the only sign that
    // c.json was written again.
    later[1].tv_sec += 5;
    ASSERT_EQ(::utimensat(AT_FDCWD, (old + "/data/c.json").c_str(), later, 0), 0);
    cleanupOldDataRoot(QString::fromStdString(old), QString::fromStdString(next));
    EXPECT_FALSE(exists(old + "/data/a.json"));
    EXPECT_EQ(dvtest::readFile(old + "/data/b.json"), "bbbb");
    EXPECT_EQ(dvtest::readFile(old + "/data/c.json"), "cccc") << "changed after the copy: it stays";
    EXPECT_EQ(dvtest::readFile(old + "/history.json"), "h");
}

TEST_F(DataRootTest, StagedCopyKeepsCurrentTargetsAndNamesWhatFailed)
{
    const std::string old = env().root() + "/old";
    const std::string next = env().root() + "/next";
    dvtest::writeFile(old + "/data/same.txt", "12345");
    dvtest::writeFile(old + "/data/other.txt", "12345");
    // Taken from the file written last, so 60 seconds more is later than either source.
    const QDateTime srcTime = QFileInfo(QString::fromStdString(old + "/data/other.txt")).lastModified();
    // ReadWrite opens the file without truncating it, so the content just written survives the
    // change of time.
    auto setTime = [](const std::string &path, const QDateTime &t) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    dvtest::writeFile(next + "/data/same.txt", "abcde"); // same size, newer: kept
    setTime(next + "/data/same.txt", srcTime.addSecs(60));
    dvtest::writeFile(next + "/data/other.txt", "abc"); // other size, newer: replaced, with the source's time
    setTime(next + "/data/other.txt", srcTime.addSecs(60));
    {
        // The order is open, stage, merge, discard, each step needing the one before to succeed.
        // The inner scope ends this stage before a second one is opened on the same two folders.
        DataStage stage;
        DataMoveFailure failure;
        ASSERT_TRUE(stage.open(QString::fromStdString(old), QString::fromStdString(next), failure));
        ASSERT_TRUE(stage.stage(true, failure));
        ASSERT_TRUE(stage.merge(failure));
        stage.discard();
    }
    EXPECT_EQ(dvtest::readFile(next + "/data/same.txt"), "abcde");
    // Being newer does not protect a target of another size: 3 bytes against 5, so it is replaced
    // and takes the source's time.
    EXPECT_EQ(dvtest::readFile(next + "/data/other.txt"), "12345");
    EXPECT_EQ(QFileInfo(QString::fromStdString(next + "/data/other.txt")).lastModified(), srcTime);
    EXPECT_EQ(fs::directory_iterator(next + "/data") != fs::directory_iterator(), true);

    // A file where a folder has to go: the copy stops there and says where.
    dvtest::writeFile(old + "/themes/t/a.txt", "a");
    dvtest::writeFile(next + "/themes/t", "in the way");
    DataStage stage;
    DataMoveFailure failure;
    ASSERT_TRUE(stage.open(QString::fromStdString(old), QString::fromStdString(next), failure));
    // The clash is found while staging, before any merge. The item is given relative to the root,
    // and nested stays false because this is an ordinary file error.
    EXPECT_FALSE(stage.stage(true, failure));
    EXPECT_EQ(failure.item, QStringLiteral("themes/t"));
    EXPECT_NE(failure.error, platform::kOk);
    EXPECT_FALSE(failure.nested);
}

TEST_F(DataRootTest, SaverWebRootOutsideOldRootStays)
{
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Software\\VXGlimra", "WebRoot",
                                            env().root() + "/elsewhere"),
              platform::kOk);
    // Called directly, without a move. A saver folder that is not under the old root belongs to no
    // part of the move and must keep its value.
    rebaseSaverWebRoot(QString::fromStdString(env().root() + "/old"), QString::fromStdString(env().root() + "/new"));
    std::string web;
    platform::Registry::getString(platform::Hive::CurrentUser, "Software\\VXGlimra", "WebRoot", web);
    EXPECT_EQ(web, env().root() + "/elsewhere");
}

TEST_F(DataRootTest, TheDataFolderFollowsAMovedRoot)
{
    // Asked once before the move on purpose: a path remembered from this call would show up as the
    // old folder in the last check.
    EXPECT_EQ(userDataDir().toStdString(), def() + "/data");
    const std::string target = env().root() + "/moved";
    ASSERT_EQ(changeDataRoot(QString::fromStdString(target), nullptr), unsigned(kDataRootMoved));
    EXPECT_EQ(dataRoot().toStdString(), target);
    // What is written after the move (until the restart) lands in the new root.
    EXPECT_EQ(userDataDir().toStdString(), target + "/data");
}

TEST_F(DataRootTest, UserDataDirIsSeededOnce)
{
    const QString dir = userDataDir();
    EXPECT_EQ(dir.toStdString(), def() + "/data");
    // Asking for the folder also creates it and leaves this marker file inside.
    EXPECT_TRUE(QFileInfo::exists(dir + "/.migrated_from_appdir"));
}

} // namespace
