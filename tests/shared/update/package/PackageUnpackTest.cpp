#include "ZipBuilder.h"

#include "shared/update/package/PackageUnpack.h"
#include "shared/update/package/ZipArchive.h"

#include "support/TestEnv.h"

#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

using namespace update_engine;
using ziptest::ZipItem;

namespace {

class ZipTest : public dvtest::TempEnvTest {
protected:
    std::string archiveOf(const std::string &bytes)
    {
        const std::string path = env().path("pkg/files.zip");
        dvtest::writeFile(path, bytes);
        return path;
    }

    std::string stagedDir() { return env().root() + "/work/staging/2.0/files"; }

    static ManifestFile fileOf(const std::string &path, const std::string &data)
    {
        ManifestFile file;
        file.path = path;
        file.size = data.size();
        file.sha256 = ziptest::sha256Hex(data);
        return file;
    }

    // Unpacks and answers "" on success, else the error text.
    std::string unpack(const std::string &archive, const std::vector<ManifestFile> &files)
    {
        ManifestPackage package;
        package.files = files;
        std::string error;
        if (unpackAndVerify(archive, package, stagedDir(), error))
            return std::string();
        return error.empty() ? "(no message)" : error;
    }
};

TEST_F(ZipTest, ArchiveShapeRefusals)
{
    const std::string tiny = archiveOf(std::string(21, 'P'));
    ZipArchive archive;
    std::string error;
    EXPECT_FALSE(openZipArchive(archive, tiny, error));
    EXPECT_EQ(error, "压缩包太小，不是有效的 zip");

    EXPECT_FALSE(openZipArchive(archive, archiveOf(std::string(200, 'x')), error));
    EXPECT_EQ(error, "压缩包结尾标记缺失");

    ziptest::ZipOptions zip64;
    zip64.countOverride = 0xFFFF;
    EXPECT_FALSE(openZipArchive(archive, archiveOf(ziptest::buildZip({{"a", "x"}}, zip64)), error));
    EXPECT_EQ(error, "不支持 zip64 格式");

    ziptest::ZipOptions more;
    more.countOverride = 2; // the second header would start at the end record
    EXPECT_FALSE(openZipArchive(archive, archiveOf(ziptest::buildZip({{"a", "x"}}, more)), error));
    EXPECT_EQ(error, "压缩包目录头损坏");

    std::string beyond = ziptest::buildZip({{"a", "x"}});
    beyond[beyond.size() - 6] = '\x7f'; // directory offset far past the end
    EXPECT_FALSE(openZipArchive(archive, archiveOf(beyond), error));
    EXPECT_EQ(error, "压缩包目录越界");
}

TEST_F(ZipTest, EmptyEndRecordOpensAndUnpacksAnEmptyPackage)
{
    const std::string path = archiveOf(ziptest::buildZip({}));
    ASSERT_EQ(dvtest::readFile(path).size(), 22u);
    ZipArchive archive;
    std::string error;
    ASSERT_TRUE(openZipArchive(archive, path, error)) << error;
    EXPECT_TRUE(archive.entries.empty());
    EXPECT_EQ(unpack(path, {}), "");
}

TEST_F(ZipTest, PythonArchivesWithCommentUnpackAndVerify)
{
    const std::string big(300000, 'q');
    const std::string path = env().path("pkg/py.zip");
    ASSERT_TRUE(ziptest::writeZipWithPython(
        path, {{"bin/dovrel64", big, true}, {"readme.txt", "hello", false}, {"empty.txt", "", true}},
        "release notes in a comment"));
    EXPECT_EQ(unpack(path, {fileOf("bin\\dovrel64", big), fileOf("readme.txt", "hello"), fileOf("empty.txt", "")}),
              "");
    EXPECT_EQ(dvtest::readFile(stagedDir() + "/bin/dovrel64"), big);
    EXPECT_EQ(dvtest::readFile(stagedDir() + "/readme.txt"), "hello");
    struct stat st {};
    ASSERT_EQ(::stat((stagedDir() + "/empty.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(ZipTest, ExecutableEntriesStayExecutable)
{
    ZipItem tool {"dvupdate", "#!/bin/sh\n"};
    tool.executable = true;
    const std::string path = archiveOf(ziptest::buildZip({tool, {"data.bin", "d"}}));
    ASSERT_EQ(unpack(path, {fileOf("dvupdate", tool.data), fileOf("data.bin", "d")}), "");
    struct stat st {};
    ASSERT_EQ(::stat((stagedDir() + "/dvupdate").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(::stat((stagedDir() + "/data.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

// The attributes of an entry are no part of the package's files: an entry
// marked as a symbolic link (asked for by the manifest or not) is staged as
// the plain file of its stored bytes, never as a link and not executable.
TEST_F(ZipTest, AnEntryMarkedAsALinkIsStagedAsThePlainFileOfItsBytes)
{
    ZipItem link {"bin/link", "/etc/passwd"};
    link.symlink = true;
    ZipItem unasked {"lib/alias", "libx.so.1"};
    unasked.symlink = true;
    const std::string path = archiveOf(ziptest::buildZip({{"ok.txt", "x"}, link, unasked}));
    ASSERT_EQ(unpack(path, {fileOf("ok.txt", "x"), fileOf("bin/link", link.data)}), "");
    struct stat st {};
    ASSERT_EQ(::lstat((stagedDir() + "/bin/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_EQ(dvtest::readFile(stagedDir() + "/bin/link"), "/etc/passwd");
    EXPECT_NE(::lstat((stagedDir() + "/lib/alias").c_str(), &st), 0);
}

TEST_F(ZipTest, EntryAndManifestRefusals)
{
    ZipItem bzip2 {"other.bin", "zz", 12};
    ZipItem badCrc {"crc.bin", "payload"};
    badCrc.badCrc = true;
    ZipItem shortDecl {"short.bin", "0123456789"};
    shortDecl.declaredSize = 5;
    ZipItem longDecl {"long.bin", "0123456789"};
    longDecl.declaredSize = 11;
    const std::string path =
        archiveOf(ziptest::buildZip({{"ok.txt", "good"}, bzip2, badCrc, shortDecl, longDecl, {"A.txt", "upper"}}));

    // The bzip2 entry is harmless while nothing asks for it; "a.txt" is not "A.txt".
    EXPECT_EQ(unpack(path, {fileOf("ok.txt", "good"), fileOf("A.txt", "upper")}), "");

    ManifestFile upper = fileOf("ok.txt", "good");
    for (char &c : upper.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ManifestFile wrongSize = fileOf("ok.txt", "good");
    wrongSize.size = 5;

    const std::pair<std::vector<ManifestFile>, std::string> cases[] = {
        {{fileOf("other.bin", "zz")}, "不支持的压缩方式"},
        {{fileOf("crc.bin", "payload")}, "压缩包 CRC 校验失败"},
        {{fileOf("short.bin", "01234")}, "压缩包里的文件比它记录的大小更大，已拒绝：short.bin"},
        {{fileOf("long.bin", "0123456789")}, "压缩包里的文件比它记录的大小更小，数据不完整：long.bin"},
        {{fileOf("a.txt", "upper")}, "安装包缺少文件：a.txt"},
        {{wrongSize}, "文件大小不符：ok.txt"},
        {{fileOf("ok.txt", "gooD")}, "文件校验值不符：ok.txt"},
        {{upper}, "文件校验值不符：ok.txt"},
    };
    for (const auto &c : cases) {
        dvtest::removeTree(stagedDir());
        EXPECT_EQ(unpack(path, c.first), c.second) << c.second;
        // A file that failed its checks is not left in the staging folder.
        struct stat st {};
        EXPECT_NE(::stat((stagedDir() + "/" + c.first[0].path).c_str(), &st), 0) << c.second;
    }
}

TEST_F(ZipTest, DamagedLocalHeaderAndDataBounds)
{
    std::string bytes = ziptest::buildZip({{"a.txt", "alpha"}});
    std::string broken = bytes;
    broken[0] = 'X';
    EXPECT_EQ(unpack(archiveOf(broken), {fileOf("a.txt", "alpha")}), "压缩包文件头损坏");
    std::string longName = bytes;
    longName[26] = '\x7f'; // local name length runs the data past the end
    longName[27] = '\x7f';
    EXPECT_EQ(unpack(archiveOf(longName), {fileOf("a.txt", "alpha")}), "压缩包数据越界");
}

TEST_F(ZipTest, InflateSizeLimitIsInclusive)
{
    // One mebibyte of zeros, deflated as self-contained blocks and repeated,
    // then closed by an empty final block: the limit's size in zeros.
    const std::string zeros(1024 * 1024, '\0');
    z_stream zs {};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string block(64 * 1024, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    zs.avail_in = static_cast<uInt>(zeros.size());
    zs.next_out = reinterpret_cast<Bytef *>(&block[0]);
    zs.avail_out = static_cast<uInt>(block.size());
    ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    ASSERT_EQ(zs.avail_in, 0u);
    block.resize(block.size() - zs.avail_out);
    deflateEnd(&zs);
    std::string compressed;
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef *>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < 512; ++i) {
        compressed += block;
        crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(zeros.size()));
    }
    compressed += std::string("\x03\x00", 2);

    ZipArchive archive;
    archive.bytes = ziptest::buildZip({{"big", std::string(), 0}});
    std::string error;
    ASSERT_TRUE(readZipDirectory(archive, error)) << error;
    // Put the deflated bytes in place of the empty stored data.
    ZipEntry entry = archive.entries[0];
    const std::string head = archive.bytes.substr(0, 30 + entry.name.size());
    archive.bytes = head + compressed;
    entry.method = 8;
    archive.bytes[8] = 8;
    entry.compressedSize = compressed.size();
    entry.uncompressedSize = kMaxInflatedEntrySize;
    entry.crc32 = static_cast<std::uint32_t>(crc);

    std::string data;
    ASSERT_TRUE(extractZipEntry(archive, entry, data, error)) << error;
    EXPECT_EQ(data.size(), kMaxInflatedEntrySize);
    data.clear();
    data.shrink_to_fit();

    entry.uncompressedSize = kMaxInflatedEntrySize + 1;
    EXPECT_FALSE(extractZipEntry(archive, entry, data, error));
    EXPECT_EQ(error, "解压后大小超出上限");
}

// The end record must close the directory of a one-file archive: an archive
// read any other way would not show the entries other zip readers see.
TEST_F(ZipTest, EndRecordMustCloseTheDirectoryOfOneFile)
{
    const std::string good = ziptest::buildZip({{"a.txt", "alpha"}, {"b.txt", "beta", 0}});
    const std::size_t end = good.size() - 22;
    const auto changed = [&good](std::size_t at, int delta) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] + delta);
        return bytes;
    };
    ziptest::ZipOptions longestComment;
    longestComment.comment = std::string(0xFFFF, 'c');
    struct Case {
        std::string bytes;
        std::string error;
        std::size_t entries;
    };
    const Case cases[] = {
        {good, "", 2},
        {ziptest::buildZip({{"a.txt", "alpha"}}, longestComment), "", 1},
        {changed(end + 4, 1), "不支持分卷压缩包", 0},  // this disk's number
        {changed(end + 6, 1), "不支持分卷压缩包", 0},  // the directory's disk
        {changed(end + 8, -1), "不支持分卷压缩包", 0}, // entries on this disk, not all of them
        {changed(end + 12, -1), "压缩包目录越界", 0},  // a byte between directory and end record
        {changed(end + 12, 1), "压缩包目录越界", 0},   // the directory runs into the end record
        {"prefix" + good, "压缩包目录越界", 0},        // offsets counted from before the prefix
        {good + std::string(0x10000, 'c'), "压缩包结尾标记缺失", 0}, // beyond the longest comment
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ZipArchive archive;
        std::string error;
        const bool opened = openZipArchive(archive, archiveOf(cases[i].bytes), error);
        EXPECT_EQ(opened ? std::string() : error, cases[i].error) << "case " << i;
        EXPECT_EQ(archive.entries.size(), cases[i].entries) << "case " << i;
    }
}

// The central directory's method and sizes are the ones the data is read by:
// a local header that names another method, or stored data whose sizes
// disagree, is refused even when the CRC fits the bytes.
TEST_F(ZipTest, EntryHeadersThatDisagreeAreRefused)
{
    ZipItem shorter {"short.bin", "0123456789", 0};
    shorter.declaredSize = 5;
    ZipItem longer {"long.bin", "0123456789", 0};
    longer.declaredSize = 11;
    std::string bytes = ziptest::buildZip({{"stored.bin", "stored data", 0}, shorter, longer});
    // The directory calls the first entry deflated; its local header and data
    // stay stored, so the CRC fits the bytes as they are.
    const std::size_t directory = static_cast<unsigned char>(bytes[bytes.size() - 6])
        | static_cast<std::size_t>(static_cast<unsigned char>(bytes[bytes.size() - 5])) << 8;
    bytes[directory + 10] = 8;
    const std::string path = archiveOf(bytes);
    ZipArchive archive;
    std::string error;
    ASSERT_TRUE(openZipArchive(archive, path, error)) << error;
    ASSERT_EQ(archive.entries.size(), 3u);
    const std::string expected[] = {"压缩包文件头损坏", kZipEntryLongerText, kZipEntryShorterText};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string data = "left over";
        EXPECT_FALSE(extractZipEntry(archive, archive.entries[i], data, error)) << archive.entries[i].name;
        EXPECT_EQ(error, expected[i]) << archive.entries[i].name;
        EXPECT_EQ(data, "");
    }
    EXPECT_EQ(unpack(path, {fileOf("short.bin", "0123456789")}), std::string(kZipEntryLongerText) + "：short.bin");
}

// Hostile names are refused before anything is written, even when no file
// entry of the package asks for them.
TEST_F(ZipTest, NamesThatCouldLeaveTheStagingFolderAreRefused)
{
    const std::pair<std::vector<ZipItem>, std::string> cases[] = {
        {{{"../evil.txt", "x"}}, "不允许用 .. 跳出目录"},
        {{{"a/../../evil.txt", "x"}}, "不允许用 .. 跳出目录"},
        {{{"..\\evil.txt", "x"}}, "不允许用 .. 跳出目录"},
        {{{"a\\..\\..\\evil.txt", "x"}}, "不允许用 .. 跳出目录"},
        {{{"/tmp/evil.txt", "x"}}, "不允许使用绝对路径"},
        {{{"\\tmp\\evil.txt", "x"}}, "不允许使用绝对路径"},
        {{{"C:evil.txt", "x"}}, "不允许带盘符"},
        {{{"a/\\evil.txt", "x"}}, "路径里不允许 UNC 或重复分隔符"},
        {{{"ok.txt", "x"}, {"ok.txt", "y"}}, "安装包里有重复条目：ok.txt"},
        {{{"d/ok.txt", "x"}, {"d\\ok.txt", "y"}}, "安装包里有重复条目：d\\ok.txt"},
    };
    for (const auto &c : cases) {
        const std::string path = archiveOf(ziptest::buildZip(c.first));
        EXPECT_EQ(unpack(path, {fileOf("ok.txt", "x")}), c.second) << c.first.back().name;
        EXPECT_FALSE(dvtest::readFile(stagedDir() + "/ok.txt").size() > 0) << c.first.back().name;
    }
    struct stat st {};
    EXPECT_NE(::stat((env().root() + "/work/staging/evil.txt").c_str(), &st), 0);
    EXPECT_NE(::stat("/tmp/evil.txt", &st), 0);
}

} // namespace
