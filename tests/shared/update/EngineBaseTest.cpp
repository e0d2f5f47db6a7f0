/*
 * Tests the small building blocks of the update engine: version numbers, path checks, file access,
 * UTF-16 conversion and SHA-256. Parsing and path rules are given as tables of input and expected
 * result. Tests that touch the disk use EngineFilesEnvTest and keep to its temporary folder.
 * Chinese error texts are compared in full, so they are part of what these tests fix.
 */
#include "shared/update/EngineFiles.h"
#include "shared/update/EngineText.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/package/Sha256.h"
#include "shared/update/package/ZipArchive.h"
#include "shared/update/settings/UpdateState.h"
#include "shared/update/Version.h"

#include "platform/Error.h"
#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <cerrno>

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

struct VersionCase {
    const char *text;
    bool ok;
    const char *expected; // formatVersion of the result
};

// A version has four parts: missing ones become 0, a fifth is dropped, and text after a space is
// ignored. Each part may reach 1000000, judged by value and not by digit count, so 0001000000
// passes while 01000001 fails. The failing rows expect a fresh Version to still print as 0.0.0.0.
TEST(VersionTest, ParseTable)
{
    const VersionCase cases[] = {
        {"1.6", true, "1.6.0.0"},
        {"1.6.2.3.9", true, "1.6.2.3"},
        {"2.0 beta", true, "2.0.0.0"},
        {" \t3.4.5.6\n", true, "3.4.5.6"},
        {"1000000.0.0.1000000", true, "1000000.0.0.1000000"},
        {"2026.01", true, "2026.1.0.0"}, // a part's leading zeros are no fault
        {"007.0010.00.0000001", true, "7.10.0.1"},
        {"0001000000", true, "1000000.0.0.0"},
        {"01000001", false, "0.0.0.0"},
        {"1.", false, "0.0.0.0"},
        {"", false, "0.0.0.0"},
        {"v1.2", false, "0.0.0.0"},
        {"1..2", false, "0.0.0.0"},
        {"1.1000001", false, "0.0.0.0"},
        {"99999999999999999999", false, "0.0.0.0"},
    };
    for (const VersionCase &c : cases) {
        Version v;
        EXPECT_EQ(parseVersion(c.text, v), c.ok) << c.text;
        EXPECT_EQ(formatVersion(v), c.expected) << c.text;
    }
}

TEST(VersionTest, CompareIsPartByPart)
{
    Version a, b, c;
    ASSERT_TRUE(parseVersion("1.6", a));
    ASSERT_TRUE(parseVersion("1.6.0.0", b));
    ASSERT_TRUE(parseVersion("1.10", c));
    EXPECT_EQ(a, b);
    // 6 is less than 10 as a number, while a comparison as text would put 1.10 before 1.6.
    EXPECT_LT(compareVersions(a, c), 0);
    EXPECT_GT(compareVersions(c, a), 0);
}

TEST(SafePathTest, RefusalsAndAcceptance)
{
    struct Case {
        std::string path;
        const char *error; // nullptr: accepted
    };
    // Some paths break more than one rule, and the expected text shows which is reported: C:/x is
    // refused for its drive letter, not for its colon. Two dots are refused even inside a name, as
    // in dir/a..b. The lengths 1024 and 1025 mark the two sides of the limit.
    const Case cases[] = {
        {"", "路径为空或过长"},
        {std::string(1025, 'a'), "路径为空或过长"},
        {"/etc/passwd", "不允许使用绝对路径"},
        {"\\windows\\x", "不允许使用绝对路径"},
        {"C:/x", "不允许带盘符"},
        {"a/../../b", "不允许用 .. 跳出目录"},
        {"dir/a..b", "不允许用 .. 跳出目录"},
        {"dir/a:b", "路径里不允许出现冒号"},
        {"dir//b", "路径里不允许 UNC 或重复分隔符"},
        {"bin/plugins/imageformats/libqsvg.so", nullptr},
        {std::string(1024, 'a'), nullptr},
        {"a\\b.txt", nullptr},
    };
    for (const Case &c : cases) {
        std::string error;
        const bool ok = isSafeRelativePath(c.path, error);
        if (c.error) {
            EXPECT_FALSE(ok) << c.path;
            EXPECT_EQ(error, c.error) << c.path;
        } else {
            EXPECT_TRUE(ok) << c.path << ": " << error;
        }
    }
}

// A version becomes the name of a single folder, so spaces are fine but separators, a bare .. and
// the empty name are not.
TEST(SafePathTest, VersionFolderNames)
{
    EXPECT_TRUE(isSafeFolderName("1.6"));
    EXPECT_TRUE(isSafeFolderName("2.0 beta"));
    EXPECT_FALSE(isSafeFolderName("1.6/../../x"));
    EXPECT_FALSE(isSafeFolderName(".."));
    EXPECT_FALSE(isSafeFolderName(""));
}

TEST(EngineFilesTest, JoinAndParent)
{
    EXPECT_EQ(joinPath("/opt/dovrel/", "a.txt"), "/opt/dovrel/a.txt");
    EXPECT_EQ(joinPath("/opt/dovrel", "a.txt"), "/opt/dovrel/a.txt");
    // With an empty base no separator is added; a leading slash would turn a relative path into an
    // absolute one.
    EXPECT_EQ(joinPath("", "a.txt"), "a.txt");
    EXPECT_EQ(joinPath("/opt", ""), "/opt");
    // Backslashes in the joined part become forward slashes, so paths written in Windows style
    // land in the right folder.
    EXPECT_EQ(joinPath("/opt", "bin\\x.so"), "/opt/bin/x.so");
    EXPECT_EQ(parentPath("/opt/dovrel/a.txt"), "/opt/dovrel");
    EXPECT_EQ(parentPath("a.txt"), "");
}

class EngineFilesEnvTest : public dvtest::TempEnvTest {};

// A plain open of a FIFO for reading blocks until a writer appears, which would hang the updater.
// Each reader, whether of raw bytes, state, archive or hash, therefore has to fail at once when it
// meets one.
TEST_F(EngineFilesEnvTest, NamedPipesAreRefusedWithoutWaiting)
{
    // The folder has to exist before the guard can place a FIFO in it.
    ASSERT_TRUE(createDirectories(env().path("work/Update")));
    fifoguard::FifoGuard statePipe(env().path("work/Update/state.json"));
    fifoguard::FifoGuard packagePipe(env().path("pkg.zip"));
    ASSERT_TRUE(statePipe.created() && packagePipe.created());
    std::string out, error;
    EXPECT_FALSE(readFileBytes(env().path("pkg.zip"), out, error));
    EXPECT_EQ(error, "打开文件失败：" + env().path("pkg.zip"));
    UpdateState state;
    EXPECT_FALSE(readUpdateState(env().path("work/Update"), state, error));
    ZipArchive archive;
    EXPECT_FALSE(openZipArchive(archive, env().path("pkg.zip"), error));
    Sha256Digest digest {};
    EXPECT_FALSE(sha256File(env().path("pkg.zip"), digest, nullptr, error));
    EXPECT_TRUE(statePipe.finish());
    EXPECT_TRUE(packagePipe.finish());
}

TEST_F(EngineFilesEnvTest, CreateDirectories)
{
    const std::string deep = env().root() + "/x/y/z";
    EXPECT_TRUE(createDirectories(deep));
    EXPECT_TRUE(createDirectories(deep)); // exists already
    const std::string file = env().path("plain");
    ASSERT_TRUE(dvtest::writeFile(file, "x"));
    // An existing path counts as success only if it is a folder; a plain file fails, both as the
    // target and as a parent.
    EXPECT_FALSE(createDirectories(file));
    EXPECT_FALSE(createDirectories(file + "/sub"));
    EXPECT_FALSE(createDirectories(""));
}

TEST_F(EngineFilesEnvTest, ReadAndWrite)
{
    // The old content shows that reading an empty file clears the output.
    std::string out = "junk", error;
    const std::string empty = env().path("empty");
    ASSERT_TRUE(dvtest::writeFile(empty, ""));
    EXPECT_TRUE(readFileBytes(empty, out, error));
    EXPECT_TRUE(out.empty());

    // Seven bytes past 3 MiB, so a reader or writer that works in blocks has to handle a short
    // last one.
    const std::string data(3 * 1024 * 1024 + 7, '\x5a');
    const std::string big = env().path("big");
    ASSERT_TRUE(writeFileBytes(big, data, error)) << error;
    ASSERT_TRUE(readFileBytes(big, out, error)) << error;
    EXPECT_EQ(out, data);

    EXPECT_FALSE(readFileBytes(env().path("missing"), out, error));
    EXPECT_EQ(error, "打开文件失败：" + env().path("missing"));
    // The parent folder is missing on purpose: writeFileBytes does not create it but reports
    // ENOENT through the platform error number.
    const std::string noFolder = env().root() + "/nope/file";
    EXPECT_FALSE(writeFileBytes(noFolder, "x", error));
    EXPECT_EQ(error, "创建文件失败：" + noFolder + " err=" + std::to_string(platform::fromErrno(ENOENT)));
}

TEST(EngineTextTest, Utf16ConversionAndCut)
{
    const std::string text = "更新\xF0\x9F\x98\x80x"; // two CJK, one astral, one ASCII
    const std::u16string wide = utf8ToWide(text);
    // Two units for the CJK characters, two for the surrogate pair and one for x.
    EXPECT_EQ(wide.size(), 5u);
    EXPECT_EQ(wideToUtf8(wide), text);
    // Three units would end between the halves of the pair, so the cut falls back to two; four
    // units have room for the whole character.
    EXPECT_EQ(truncateToUtf16Units(text, 3), "更新"); // the pair is never split
    EXPECT_EQ(truncateToUtf16Units(text, 4), "更新\xF0\x9F\x98\x80");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(utf8ToWide("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
}

TEST(Sha256Test, BytesOfAbc)
{
    Sha256Digest d{};
    std::string error;
    ASSERT_TRUE(sha256Bytes("abc", 3, d, error));
    // The well-known SHA-256 test value for abc, which ties the result to the standard and not
    // just to itself.
    EXPECT_EQ(digestHex(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(EngineFilesEnvTest, Sha256FileMatchesBytesAndCancels)
{
    // Two full MiB and 100 bytes, so the file is hashed in several steps with a short last one.
    const std::string data(2 * 1024 * 1024 + 100, 'q');
    const std::string file = env().path("data.bin");
    ASSERT_TRUE(dvtest::writeFile(file, data));
    Sha256Digest fromFile{}, fromBytes{};
    std::string error;
    std::uint64_t lastDone = 0, lastTotal = 0;
    ASSERT_TRUE(sha256File(file, fromFile,
                           [&](std::uint64_t done, std::uint64_t total) {
                               lastDone = done;
                               lastTotal = total;
                               return true;
                           },
                           error));
    ASSERT_TRUE(sha256Bytes(data.data(), data.size(), fromBytes, error));
    EXPECT_EQ(fromFile, fromBytes);
    // The last progress call must report the whole size, otherwise a progress display would stop
    // short of the end.
    EXPECT_EQ(lastDone, data.size());
    EXPECT_EQ(lastTotal, data.size());

    int calls = 0;
    std::uint64_t seen = 0;
    EXPECT_FALSE(sha256File(file, fromFile,
                            [&](std::uint64_t done, std::uint64_t) {
                                ++calls;
                                seen = done;
                                return false;
                            },
                            error));
    EXPECT_EQ(error, "已取消");
    EXPECT_EQ(calls, 1);
    // Progress comes after each 1 MiB block, so returning false in the first call stops the hash
    // at 1048576 bytes, with no further call.
    EXPECT_EQ(seen, 1024u * 1024u);

    EXPECT_FALSE(sha256File(env().path("missing"), fromFile, HashProgress(), error));
    EXPECT_EQ(error, "打开文件失败：" + env().path("missing"));
}

} // namespace
