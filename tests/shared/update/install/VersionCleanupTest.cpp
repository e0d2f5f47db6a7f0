/*
 * Runs the clean-up against real files in a temporary tree and looks at what survives. The tests
 * that touch the disk build their tree below work, make one clean-up call and then ask exists()
 * about each path. Version folders are judged by name and by the version to keep, logs by their
 * modification time.
 */
#include "shared/update/install/VersionCleanup.h"

#include "support/TestEnv.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

class CleanupTest : public dvtest::TempEnvTest {
protected:
    bool exists(const std::string &rel)
    {
        struct stat st {};
        // lstat looks at the entry itself, so a link left behind counts as existing even when its
        // target is gone.
        return ::lstat((env().root() + "/work/" + rel).c_str(), &st) == 0;
    }
};

TEST_F(CleanupTest, KeepsTheReplacedBackupAndTheInstalledStaging)
{
    for (const char *dir : {"backup/1.2.0.1/bin", "backup/1.2.0.3", "backup/1", "backup/1.2.3.4.5", "backup/old",
                            "staging/1.2.0.3/files", "staging/1.2.0.5/files", "staging/1.2.0.5A"})
        ASSERT_TRUE(dvtest::writeFile(env().path(std::string("work/") + dir + "/f"), "x"));
    // The name has the form of a version folder, so only its being a plain file can keep it.
    ASSERT_TRUE(dvtest::writeFile(env().path("work/backup/1.2.0.0"), "a file named like a version"));
    // Links are removed, not followed.
    ASSERT_TRUE(dvtest::writeFile(env().path("precious/keep.txt"), "keep"));
    ASSERT_EQ(::symlink((env().root() + "/precious").c_str(), (env().root() + "/work/backup/1.2.0.1/link").c_str()),
              0);

    cleanOldVersionDirs(env().root() + "/work", "1.2.0.3", "1.2.0.5");
    EXPECT_FALSE(exists("backup/1.2.0.1"));
    EXPECT_FALSE(exists("staging/1.2.0.3"));
    for (const char *kept : {"backup/1.2.0.3/f", "staging/1.2.0.5/files/f", "backup/1/f", "backup/1.2.3.4.5/f",
                             "backup/old/f", "backup/1.2.0.0", "staging/1.2.0.5A/f"})
        EXPECT_TRUE(exists(kept)) << kept;
    EXPECT_EQ(dvtest::readFile(env().root() + "/precious/keep.txt"), "keep");
}

TEST_F(CleanupTest, EmptyKeptVersionKeepsEverything)
{
    ASSERT_TRUE(dvtest::writeFile(env().path("work/backup/1.0/f"), "x"));
    ASSERT_TRUE(dvtest::writeFile(env().path("work/staging/1.0/f"), "x"));
    // 1.0 is a valid version name, so both folders would be candidates for removal if an empty
    // version did not turn the clean-up off.
    cleanOldVersionDirs(env().root() + "/work", "", "");
    EXPECT_TRUE(exists("backup/1.0/f"));
    EXPECT_TRUE(exists("staging/1.0/f"));
}

TEST_F(CleanupTest, VersionFolderNames)
{
    // The samples fit a rule of one to three dots, at least one digit and no other characters.
    // Empty parts are allowed, so ".1" and "1..2" pass, while "1" has no dot and "1.2.3.4.5" has
    // four.
    for (const char *yes : {"1.2", "1.2.0.3", "1.2.3", ".1", "1..2"})
        EXPECT_TRUE(isVersionFolderName(yes)) << yes;
    for (const char *no : {"1", "1.2.3.4.5", "old", ".", "..", "1.2a", "", "...."})
        EXPECT_FALSE(isVersionFolderName(no)) << no;
}

TEST_F(CleanupTest, LogsOlderThanSevenDaysGo)
{
    const std::time_t now = 1800000000;
    const std::string logs = env().root() + "/work/logs";
    // 604800 seconds are seven days. A log exactly that old stays and one second more makes it go;
    // a time in the future gives a negative age and stays too.
    const std::pair<const char *, std::time_t> files[] = {
        {"exact.log", now - 604800}, {"older.log", now - 604801}, {"new.log", now - 10}, {"future.log", now + 999999}};
    for (const auto &f : files) {
        const std::string path = env().path(std::string("work/logs/") + f.first);
        ASSERT_TRUE(dvtest::writeFile(path, "x"));
        const utimbuf times {f.second, f.second};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    ASSERT_TRUE(dvtest::writeFile(env().path("work/logs/sub/old.log"), "x"));
    const utimbuf ancient {1000, 1000};
    // Creating old.log renewed the folder's own time, so the old time is set afterwards. By that
    // time the folder is due, yet it must stay with its file.
    ASSERT_EQ(::utime((logs + "/sub").c_str(), &ancient), 0);

    cleanOldLogs(logs, now);
    EXPECT_TRUE(exists("logs/exact.log"));
    EXPECT_FALSE(exists("logs/older.log"));
    EXPECT_TRUE(exists("logs/new.log"));
    EXPECT_TRUE(exists("logs/future.log"));
    EXPECT_TRUE(exists("logs/sub/old.log"));
}

} // namespace
