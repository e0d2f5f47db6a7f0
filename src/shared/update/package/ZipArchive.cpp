/*
 * Parses a zip held in memory from its end: it locates the end record, walks the central directory
 * that record points to and collects an entry per header. Extraction starts from such an entry,
 * finds the data behind its local header and passes it, as stored or inflated, through a wrapper
 * that updates the CRC before calling the caller's sink. Entries carry offsets into archive.bytes,
 * so both must come from the same archive. The CRC is compared last, so a sink has already
 * received all the bytes when that check fails.
 */
#include "shared/update/package/ZipArchive.h"

#include "shared/update/EngineFiles.h"

#include <zlib.h>

#include <algorithm>
#include <sys/stat.h>

namespace update_engine {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Sizes of the records' fixed parts; names, extra fields and comments come after them.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kZipPiece = 1024 * 1024;
// Inflated output is handed on in pieces small enough to stay in cache.
constexpr std::size_t kInflatePiece = 256 * 1024;
constexpr unsigned kUnixHost = 3;

// Zip numbers are stored lowest byte first: the bytes 34 12 give 0x1234. The casts keep a byte of
// 0x80 or more from being sign-extended into the upper bits. Callers must have checked that at + 1
// lies inside the buffer.
std::uint16_t read16(const char *b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at])
                                      | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t read32(const char *b, std::size_t at)
{
    return static_cast<std::uint32_t>(read16(b, at)) | static_cast<std::uint32_t>(read16(b, at + 2)) << 16;
}

// CRC-32 of a piece of any length (zlib takes 32-bit lengths).
std::uint32_t crcUpdate(std::uint32_t crc, const char *data, std::size_t length)
{
    while (length > 0) {
        const auto step = static_cast<uInt>(std::min<std::size_t>(length, kZipPiece));
        crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef *>(data), step));
        data += step;
        length -= step;
    }
    return crc;
}

// Raw inflate of `in`, handed to `sink` in pieces of a reused buffer. The
// stream must end after exactly `declared` bytes of output.
bool inflatePieces(const char *in, std::size_t inLength, std::uint64_t declared, const ZipChunkSink &sink,
                   std::string &error)
{
    z_stream zs {};
    // Negative window bits tell zlib to expect raw deflate data without its own header and
    // trailer, which is how zip stores it; 15 allows the full 32 KiB window.
    if (::inflateInit2(&zs, -15) != Z_OK) {
        error = "解压初始化失败";
        return false;
    }
    // The extra byte gives an entry declared as empty a buffer of one byte instead of none, so
    // inflate still has room to run and show its stream end.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kInflatePiece, declared + 1)));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    zs.avail_in = static_cast<uInt>(inLength);
    std::uint64_t produced = 0;
    bool ok = false;
    bool sinkFailed = false;
    const char *failure = "解压失败";
    for (;;) {
        // The room never goes past the declared size, except for one byte
        // once it is reached: a stream that fills it holds more than declared.
        const std::uint64_t left = std::max<std::uint64_t>(declared - produced, 1);
        // For 600000 declared bytes the rooms are 262144, 262144 and 75712, then 1 if the stream
        // has not reported its end by then.
        const auto room = static_cast<uInt>(std::min<std::uint64_t>(buffer.size(), left));
        zs.next_out = reinterpret_cast<Bytef *>(buffer.data());
        zs.avail_out = room;
        const int rc = ::inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = room - zs.avail_out;
        // Checked before the sink is called, so the surplus byte is never handed on.
        if (produced + got > declared) {
            failure = kZipEntryLongerText;
            break;
        }
        // Output is delivered before rc is looked at, because the call that reports the stream end
        // can also return the last bytes.
        if (got > 0 && !sink(buffer.data(), got, error)) {
            sinkFailed = true;
            break;
        }
        produced += got;
        if (rc == Z_STREAM_END) {
            ok = produced == declared;
            if (!ok)
                failure = kZipEntryShorterText;
            break;
        }
        // Input that runs out in mid-stream ends here too: inflate returns Z_BUF_ERROR once it can
        // make no progress, so the loop cannot spin.
        if (rc != Z_OK)
            break;
    }
    ::inflateEnd(&zs);
    // When the sink failed, error already holds its text and must not be overwritten.
    if (!ok && !sinkFailed)
        error = failure;
    return ok;
}

} // namespace

bool ZipEntry::isExecutable() const
{
    // For example 0x81ED0000 gives mode 0x81ED, octal 100755: a regular file with execute bits. A
    // link, octal 120777, fails the type test below.
    const std::uint32_t mode = externalAttributes >> 16;
    // A link's mode always has every bit; a mode of no type is a plain file.
    return (madeBy >> 8) == kUnixHost && ((mode & S_IFMT) == S_IFREG || (mode & S_IFMT) == 0) && (mode & 0111) != 0;
}

bool openZipArchive(ZipArchive &archive, const std::string &path, std::string &error)
{
    archive.entries.clear();
    if (!readFileBytes(path, archive.bytes, error))
        return false;
    return readZipDirectory(archive, error);
}

bool readZipDirectory(ZipArchive &archive, std::string &error)
{
    const char *b = archive.bytes.data();
    const std::size_t fileSize = archive.bytes.size();
    archive.entries.clear();
    if (fileSize < kEndSize) {
        error = "压缩包太小，不是有效的 zip";
        return false;
    }
    // The end record is followed only by its comment, at most 65535 bytes.
    const std::size_t last = fileSize - kEndSize;
    // In a file of 100000 bytes, last is 99978 and first is 34443. The size check above keeps last
    // from wrapping below zero.
    const std::size_t first = last > kMaxComment ? last - kMaxComment : 0;
    std::size_t end = last;
    for (;;) {
        if (read32(b, end) == kEndSignature)
            break;
        // Tested before the step back, so end never passes first, even when first is 0.
        if (end == first) {
            error = "压缩包结尾标记缺失";
            return false;
        }
        --end;
    }
    const std::uint16_t disk = read16(b, end + 4);
    const std::uint16_t directoryDisk = read16(b, end + 6);
    const std::uint16_t countHere = read16(b, end + 8);
    const std::uint16_t count = read16(b, end + 10);
    const std::uint32_t dirSize = read32(b, end + 12);
    const std::uint32_t dirOffset = read32(b, end + 16);
    // All ones in these fields means that the real value sits in a zip64 record, so they must not
    // be used as numbers.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu) {
        error = "不支持 zip64 格式";
        return false;
    }
    if (disk != 0 || directoryDisk != 0 || countHere != count) {
        error = "不支持分卷压缩包";
        return false;
    }
    // The directory ends where the end record starts: bytes between them
    // would be a zip64 record, or the offsets would count from the start of
    // an archive that something was put in front of; neither is read here.
    if (static_cast<std::uint64_t>(dirOffset) + dirSize != end) {
        error = "压缩包目录越界";
        return false;
    }
    // Filled on the side and moved over at the end, so a damaged header leaves archive.entries
    // empty rather than half filled.
    std::vector<ZipEntry> entries;
    entries.reserve(count);
    std::uint64_t at = dirOffset;
    for (unsigned i = 0; i < count; ++i) {
        // The fixed part must fit before the lengths in it are read, and those must fit before the
        // name is copied. With at in 64 bits, the sums cannot wrap.
        if (at + kCentralSize > fileSize || read32(b, static_cast<std::size_t>(at)) != kCentralSignature) {
            error = "压缩包目录头损坏";
            return false;
        }
        const std::size_t h = static_cast<std::size_t>(at);
        const std::uint64_t nameLength = read16(b, h + 28);
        // Name, extra field and comment together: a name of 9 bytes without the other two puts the
        // next header 46 + 9 = 55 bytes on.
        const std::uint64_t variable = nameLength + read16(b, h + 30) + read16(b, h + 32);
        if (at + kCentralSize + variable > fileSize) {
            error = "压缩包目录项越界";
            return false;
        }
        ZipEntry e;
        e.name.assign(b + h + kCentralSize, static_cast<std::size_t>(nameLength));
        e.method = read16(b, h + 10);
        e.crc32 = read32(b, h + 16);
        e.compressedSize = read32(b, h + 20);
        e.uncompressedSize = read32(b, h + 24);
        e.localHeaderOffset = read32(b, h + 42);
        e.madeBy = read16(b, h + 4);
        e.externalAttributes = read32(b, h + 38);
        entries.push_back(std::move(e));
        at += kCentralSize + variable;
    }
    archive.entries = std::move(entries);
    return true;
}

bool extractZipEntry(const ZipArchive &archive, const ZipEntry &entry, std::string &out, std::string &error)
{
    out.clear();
    // Room is reserved only for a size that extraction will accept; otherwise nearly 4 GiB might
    // be requested for an entry about to be refused.
    if (entry.method == 8 && entry.uncompressedSize <= kMaxInflatedEntrySize)
        out.reserve(static_cast<std::size_t>(entry.uncompressedSize));
    const bool ok = extractZipEntryTo(archive, entry,
                                      [&out](const char *data, std::size_t length, std::string &) {
                                          out.append(data, length);
                                          return true;
                                      },
                                      error);
    // Pieces appended before the failure are dropped, so a false result always comes with an empty
    // out.
    if (!ok)
        out.clear();
    return ok;
}

bool extractZipEntryTo(const ZipArchive &archive, const ZipEntry &entry, const ZipChunkSink &sink,
                       std::string &error)
{
    const char *b = archive.bytes.data();
    const std::size_t fileSize = archive.bytes.size();
    if (entry.localHeaderOffset + kLocalSize > fileSize
        || read32(b, static_cast<std::size_t>(entry.localHeaderOffset)) != kLocalSignature) {
        error = "压缩包文件头损坏";
        return false;
    }
    const auto h = static_cast<std::size_t>(entry.localHeaderOffset);
    // The data is read by the central directory's method; a local header
    // that names another one is damaged.
    if (read16(b, h + 8) != entry.method) {
        error = "压缩包文件头损坏";
        return false;
    }
    const std::uint16_t method = entry.method;
    // The lengths come from the local header, whose extra field may differ from the directory's
    // copy. At offset 100, with a 9-byte name and a 28-byte extra field, the data starts at 100 +
    // 30 + 9 + 28 = 167.
    const std::uint64_t dataStart = entry.localHeaderOffset + kLocalSize + read16(b, h + 26) + read16(b, h + 28);
    if (dataStart + entry.compressedSize > fileSize) {
        error = "压缩包数据越界";
        return false;
    }
    const char *data = b + dataStart;
    const auto dataLength = static_cast<std::size_t>(entry.compressedSize);

    std::uint32_t crc = 0;
    const ZipChunkSink piece = [&](const char *p, std::size_t n, std::string &sinkError) {
        crc = crcUpdate(crc, p, n);
        return sink(p, n, sinkError);
    };
    if (method == 0) {
        // Stored data is its own uncompressed form: both sizes must agree.
        if (entry.compressedSize != entry.uncompressedSize) {
            error = entry.compressedSize > entry.uncompressedSize ? kZipEntryLongerText : kZipEntryShorterText;
            return false;
        }
        // The sink gets pointers straight into archive.bytes, without a copy. An empty entry skips
        // the loop, and crc stays 0, the CRC-32 of no data.
        for (std::size_t done = 0; done < dataLength; done += kZipPiece) {
            if (!piece(data + done, std::min(kZipPiece, dataLength - done), error))
                return false;
        }
    } else if (method == 8) {
        if (entry.uncompressedSize > kMaxInflatedEntrySize) {
            error = "解压后大小超出上限";
            return false;
        }
        if (!inflatePieces(data, dataLength, entry.uncompressedSize, piece, error))
            return false;
    } else {
        error = "不支持的压缩方式";
        return false;
    }
    if (crc != entry.crc32) {
        error = "压缩包 CRC 校验失败";
        return false;
    }
    return true;
}

} // namespace update_engine
