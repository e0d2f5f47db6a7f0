#pragma once
// A small reader of plain zip archives (stored and raw-deflate entries; no
// zip64, no encryption). The archive is held in memory whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace update_engine {

struct ZipEntry {
    std::string name;                    // the stored name bytes, taken as UTF-8
    std::uint16_t method = 0;            // from the central directory
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint16_t madeBy = 0;            // host system in the high byte (3: Unix)
    std::uint32_t externalAttributes = 0; // Unix mode in the high 16 bits when made on Unix

    // A regular file with an execute permission bit, as an archive made on
    // Unix marks it.
    bool isExecutable() const;
};

struct ZipArchive {
    std::string bytes;             // the whole archive
    std::vector<ZipEntry> entries; // central-directory order
};

// The largest uncompressed size a deflated entry may declare (512 MiB).
constexpr std::uint64_t kMaxInflatedEntrySize = 0x20000000ull;

// Reads the file and its central directory. The end record is the last one
// within the largest comment's reach of the file's end; the directory must
// end right where it starts, and the archive must be one file (no disk
// numbers, the entries on this disk all of them). Errors: the file reader's,
// "压缩包太小，不是有效的 zip", "压缩包结尾标记缺失", "不支持 zip64 格式",
// "不支持分卷压缩包", "压缩包目录越界", "压缩包目录头损坏", "压缩包目录项越界".
bool openZipArchive(ZipArchive &archive, const std::string &path, std::string &error);

// Reads the central directory of archive.bytes (filled by the caller); same
// errors as openZipArchive after the file read.
bool readZipDirectory(ZipArchive &archive, std::string &error);

// An entry that uncompresses to more, or fewer, bytes than its header states.
constexpr const char *kZipEntryLongerText = "压缩包里的文件比它记录的大小更大，已拒绝";
constexpr const char *kZipEntryShorterText = "压缩包里的文件比它记录的大小更小，数据不完整";

// Uncompresses one entry into `out` and checks its CRC-32. The data is read
// by the central directory's method, which the local header must repeat; a
// stored entry's two sizes must be the same. Errors: "压缩包文件头损坏" (also
// a local header naming another method), "压缩包数据越界", "解压后大小超出上限",
// "解压初始化失败", kZipEntryLongerText, kZipEntryShorterText (also a stored
// entry whose compressed size is more, or less, than its uncompressed size),
// "解压失败" (a damaged stream), "不支持的压缩方式", "压缩包 CRC 校验失败".
bool extractZipEntry(const ZipArchive &archive, const ZipEntry &entry, std::string &out, std::string &error);

// Takes each piece of uncompressed output in order; false stops the
// extraction (the sink sets the error text).
using ZipChunkSink = std::function<bool(const char *data, std::size_t length, std::string &error)>;

// The same extraction and checks, handing the output to `sink` piece by piece
// instead of holding it; a deflated entry still may not produce more or less
// than its declared size. The CRC-32 is checked after the last piece.
bool extractZipEntryTo(const ZipArchive &archive, const ZipEntry &entry, const ZipChunkSink &sink,
                       std::string &error);

} // namespace update_engine
