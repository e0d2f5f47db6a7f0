/*
 * Makes ZIP archives in memory for the tests, including ones whose headers deliberately lie.
 * buildZip writes each item's local header and data into one string and its directory entry into
 * another, then joins them and adds the end record. rawDeflate supplies the compressed data, and
 * put16 and put32 write the numbers. writeZipWithPython takes a second route through Python's
 * zipfile, giving archives that don't depend on the writer here.
 */
#include "ZipBuilder.h"

#include "shared/update/package/Sha256.h"
#include "support/ChildProcess.h"

#include <zlib.h>

namespace ziptest {

namespace {

// ZIP numbers are stored lowest byte first: 0x0403 is written as 03 04. Bits above the 16th are
// dropped, so a longer name or comment would get a wrong length.
void put16(std::string &out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The low half goes first, so 0x04034b50 comes out as 50 4B 03 04, the bytes PK 03 04 that start a
// local header.
void put32(std::string &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned; with a signed char, values from 0x80 up would give a negative
    // index into digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace

std::string rawDeflate(const std::string &data)
{
    z_stream zs {};
    // Negative window bits select raw deflate without the zlib header and checksum, which is the
    // form ZIP method 8 expects.
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case size, so the single deflate call with Z_FINISH has room to
    // complete and no loop is needed.
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string buildZip(const std::vector<ZipItem> &items, const ZipOptions &options)
{
    std::string body, directory;
    for (const ZipItem &item : items) {
        const std::string stored = item.method == 8 ? rawDeflate(item.data) : item.data;
        // The CRC covers the uncompressed data, whatever the method. With badCrc some of its bits
        // are flipped, which always gives a different value.
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(item.data.data()), static_cast<uInt>(item.data.size())));
        if (item.badCrc)
            crc ^= 0x5a5a5a5au;
        // A negative declaredSize means the real size; zero or more is written as given, so an
        // archive can claim a size its data does not have.
        const auto size = static_cast<std::uint32_t>(item.declaredSize >= 0 ? static_cast<std::uint64_t>(item.declaredSize)
                                                                             : item.data.size());
        // Taken before the local header is appended, since the directory entry has to point at the
        // header's first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(body.size());

        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, item.method);
        put32(body, 0); // time and date
        // CRC, both sizes and the name are repeated in the directory entry below, so a false CRC
        // or size is the same in both places.
        put32(body, crc);
        put32(body, static_cast<std::uint32_t>(stored.size()));
        put32(body, size);
        put16(body, static_cast<std::uint32_t>(item.name.size()));
        put16(body, 0);
        body += item.name;
        body += stored;

        // Octal Unix modes including the file type: a symbolic link, or a regular file with or
        // without execute permission. They go into the upper 16 bits of the external attributes,
        // and readers take them as Unix modes because the entry says it was made on Unix.
        const std::uint32_t mode = item.symlink ? 0120777u : item.executable ? 0100755u : 0100644u;
        put32(directory, 0x02014b50);
        put16(directory, (3u << 8) | 20u); // made on Unix
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, item.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(stored.size()));
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(item.name.size()));
        // Four fields left at zero: extra length, comment length, disk number and internal
        // attributes. Leaving one out would shift the mode and offset that follow.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, mode << 16);
        put32(directory, offset);
        directory += item.name;
    }
    std::string out = body + directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The override goes into both count fields, so an archive can claim more or fewer entries than
    // its directory holds.
    const std::uint32_t count = options.countOverride >= 0 ? static_cast<std::uint32_t>(options.countOverride)
                                                           : static_cast<std::uint32_t>(items.size());
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(directory.size()));
    // The directory starts right after the body, so the body's size is also the directory's
    // offset. Putting anything in front of the body would make this and the item offsets wrong.
    put32(out, static_cast<std::uint32_t>(body.size()));
    put16(out, static_cast<std::uint32_t>(options.comment.size()));
    out += options.comment;
    return out;
}

std::string sha256Hex(const std::string &data)
{
    update_engine::Sha256Digest digest {};
    std::string error;
    update_engine::sha256Bytes(data.data(), data.size(), digest, error);
    return update_engine::digestHex(digest);
}

// Hex keeps spaces, line breaks and zero bytes in names or data from breaking the line format.
// Names must be valid UTF-8, or the script stops and the result is false.
bool writeZipWithPython(const std::string &path, const std::vector<PyItem> &items, const std::string &comment)
{
    // Names and data travel as hex on stdin, one item per line.
    std::string input = hexOf(comment) + "\n";
    for (const PyItem &item : items)
        input += hexOf(item.name) + " " + hexOf(item.data) + " " + (item.deflated ? "8" : "0") + "\n";
    // The first line is the archive comment and may be empty; among the item lines, the empty one
    // left by the final line break is skipped. With -c, sys.argv[1] is the first argument after
    // the script, here the target path.
    const char *script =
        "import sys, zipfile\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.comment = bytes.fromhex(lines[0])\n"
        "    for line in lines[1:]:\n"
        "        if not line: continue\n"
        "        name, data, method = line.split(' ')\n"
        "        info = zipfile.ZipInfo(bytes.fromhex(name).decode('utf-8'))\n"
        "        info.compress_type = zipfile.ZIP_DEFLATED if method == '8' else zipfile.ZIP_STORED\n"
        "        info.external_attr = 0o100644 << 16\n"
        "        z.writestr(info, bytes.fromhex(data))\n";
    dvtest::ChildOptions options;
    options.input = input;
    const dvtest::ChildResult result = dvtest::runChild("/usr/bin/python3", {"-c", script, path}, options);
    return result.exitCode == 0;
}

} // namespace ziptest
