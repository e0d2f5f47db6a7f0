#include "dovrel/core/base/FileUtil.h"

#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileUtilTest : public dvtest::TempEnvTest {};

bool exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(FormatString, FormatsAndGivesEmptyForNothing)
{
    EXPECT_EQ(formatString("%s-%04d", "ab", 7), "ab-0007");
    EXPECT_EQ(formatString("%s", ""), "");
    const std::string longText(5000, 'x');
    EXPECT_EQ(formatString("[%s]", longText.c_str()), "[" + longText + "]");
}

TEST(Md5Hex, MatchesTheReferenceDigests)
{
    // Test suite of RFC 1321.
    EXPECT_EQ(md5Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    const std::string digits =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    EXPECT_EQ(md5Hex(digits.data(), digits.size()), "57edf4a22be3c955ac49da2e2107b67a");
}

TEST_F(FileUtilTest, EnsureDirectoryCreatesParentsAndRefusesFiles)
{
    const std::string deep = env().root() + "/a/b/c";
    EXPECT_TRUE(ensureDirectory(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(ensureDirectory(deep));
    EXPECT_FALSE(ensureDirectory(""));
    ASSERT_TRUE(dvtest::writeFile(env().root() + "/file", "x"));
    EXPECT_FALSE(ensureDirectory(env().root() + "/file"));
}

TEST_F(FileUtilTest, WriteFileTruncatesAndReportsBadArguments)
{
    const std::string path = env().root() + "/w.txt";
    EXPECT_EQ(writeFile(path, "hello world", 11), 11);
    EXPECT_EQ(writeFile(path, "bye", 3), 3);
    EXPECT_EQ(dvtest::readFile(path), "bye");
    EXPECT_EQ(writeFile(path, nullptr, 0), 0);
    EXPECT_EQ(dvtest::readFile(path), "");
    EXPECT_EQ(writeFile(path, nullptr, 4), -1);
    EXPECT_EQ(writeFile("", "x", 1), -1);
    EXPECT_EQ(writeFile(env().root() + "/missing/dir/f", "x", 1), -1);
}

TEST_F(FileUtilTest, ReadWholeFileCases)
{
    std::string out = "stale";
    EXPECT_FALSE(readWholeFile(env().root() + "/missing", out));
    EXPECT_EQ(out, "");
    ASSERT_TRUE(dvtest::writeFile(env().root() + "/empty", ""));
    out = "stale";
    EXPECT_TRUE(readWholeFile(env().root() + "/empty", out));
    EXPECT_EQ(out, "");
    const std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(dvtest::writeFile(env().root() + "/bin", binary));
    EXPECT_TRUE(readWholeFile(env().root() + "/bin", out));
    EXPECT_EQ(out, binary);
    EXPECT_FALSE(readWholeFile(env().root(), out)); // a folder
    EXPECT_EQ(out, "");
    // A link is never one of the program's own files, even to a good file.
    ASSERT_EQ(::symlink((env().root() + "/bin").c_str(), (env().root() + "/link").c_str()), 0);
    out = "stale";
    EXPECT_FALSE(readWholeFile(env().root() + "/link", out));
    EXPECT_EQ(out, "");
    QByteArray bytes("stale");
    EXPECT_FALSE(readWholeFile(QString::fromStdString(env().root() + "/link"), bytes, 1024));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(FileUtilTest, AtomicWriteCreatesWithoutBakThenKeepsPreviousAsBak)
{
    const std::string path = env().root() + "/doc.json";
    ASSERT_TRUE(atomicWriteFile(path, std::string("first")));
    EXPECT_EQ(dvtest::readFile(path), "first");
    EXPECT_FALSE(exists(path + ".bak"));
    EXPECT_FALSE(exists(path + ".tmp"));

    ASSERT_TRUE(atomicWriteFile(path, std::string("second")));
    EXPECT_EQ(dvtest::readFile(path), "second");
    EXPECT_EQ(dvtest::readFile(path + ".bak"), "first");

    ASSERT_TRUE(atomicWriteFile(path, std::string()));
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(dvtest::readFile(path), "");
    EXPECT_EQ(dvtest::readFile(path + ".bak"), "second");
    EXPECT_FALSE(exists(path + ".tmp"));
    EXPECT_FALSE(atomicWriteFile("", std::string("x")));
}

TEST_F(FileUtilTest, AtomicWriteThatCannotReplaceLeavesTargetAndNoTmp)
{
    // A folder in the target's place cannot be replaced by a file.
    const std::string path = env().root() + "/blocked";
    ASSERT_TRUE(ensureDirectory(path));
    ASSERT_TRUE(dvtest::writeFile(path + "/inside", "keep"));
    EXPECT_FALSE(atomicWriteFile(path, std::string("new")));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(dvtest::readFile(path + "/inside"), "keep");
    EXPECT_FALSE(exists(path + ".tmp"));
}

namespace {
fileutil_detail::AtomicStep g_cutAt;
bool cutHook(fileutil_detail::AtomicStep step)
{
    return step != g_cutAt;
}
} // namespace

TEST_F(FileUtilTest, AtomicWriteCutShortAtEveryStepLeavesOldOrNewComplete)
{
    using fileutil_detail::AtomicStep;
    const std::string oldText(100000, 'o');
    const std::string newText(150000, 'n');
    for (AtomicStep step : {AtomicStep::TempWritten, AtomicStep::TempSynced, AtomicStep::BackupKept,
                            AtomicStep::Renamed}) {
        SCOPED_TRACE(int(step));
        const std::string path = env().root() + "/cut" + std::to_string(int(step)) + ".json";
        ASSERT_TRUE(atomicWriteFile(path, oldText));
        g_cutAt = step;
        fileutil_detail::setAtomicStepHook(cutHook);
        atomicWriteFile(path, newText); // "crashes" at the step
        fileutil_detail::setAtomicStepHook(nullptr);
        const std::string now = dvtest::readFile(path);
        EXPECT_TRUE(now == oldText || now == newText) << "partial target of " << now.size() << " bytes";
        EXPECT_EQ(now == newText, step == AtomicStep::Renamed);
        // The next write after the "crash" goes through and replaces the stale ".tmp".
        ASSERT_TRUE(atomicWriteFile(path, std::string("after")));
        EXPECT_EQ(dvtest::readFile(path), "after");
        EXPECT_FALSE(exists(path + ".tmp"));
    }
}

TEST_F(FileUtilTest, AtomicWriteGoesThroughTheOneWriter)
{
    // The documents' writer is the platform writer: a link at the old fixed
    // temporary name and a pipe as the backup are neither followed nor waited on.
    const std::string path = env().path("data/wallpaper.json");
    const std::string outside = env().path("home/mine.txt");
    ASSERT_TRUE(dvtest::writeFile(outside, "mine"));
    ASSERT_TRUE(atomicWriteFile(path, std::string("old")));
    ASSERT_EQ(::symlink(outside.c_str(), (path + ".tmp").c_str()), 0);
    fifoguard::FifoGuard pipe(path + ".bak", std::chrono::seconds(10));
    ASSERT_TRUE(pipe.created());
    EXPECT_TRUE(atomicWriteFile(path, std::string("new")));
    EXPECT_TRUE(pipe.finish()) << "the save waited on the pipe";
    EXPECT_EQ(dvtest::readFile(outside), "mine");
    EXPECT_EQ(dvtest::readFile(path), "new");
    EXPECT_EQ(dvtest::readFile(path + ".bak"), "old");
}

TEST(ExeDirPath, JoinsTheProgramFolderWithoutDoubledSeparators)
{
    char self[4096] = {0};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string folder = fs::path(self).parent_path().string();
    std::string out;
    ASSERT_TRUE(exeDirPath(out, "//web/index.html"));
    EXPECT_EQ(out, folder + "/web/index.html");
    ASSERT_TRUE(exeDirPath(out, nullptr));
    EXPECT_EQ(out, folder + "/");
}
