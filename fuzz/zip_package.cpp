// An update package as the install reads it: the zip file opened, every
// entry's name through the safe path rule and its data uncompressed with the
// size and CRC checks, then the whole unpack into a staging folder with the
// archive's own entries listed as the package's files.
// What it promises, judged by zlib's minizip on the same file:
// - an archive the reader opens, minizip opens too, with the same entries in
//   the same order: the same names, methods, CRCs, sizes, host and attributes;
// - an entry the reader extracts, minizip reads to the same bytes, exactly
//   the declared size of them, with a good CRC;
// - an entry the reader refuses, minizip does not read cleanly (the declared
//   size of bytes with a good CRC), unless the refusal has a reason the reader
//   names: a stored entry whose two sizes differ, a deflate stream that does
//   not end right after the declared size (zlib's one-go inflate of the bytes
//   minizip hands over raw says so), data that runs past the file;
// - the unpack stages exactly those bytes for every entry listed, and fails
//   on such a package only for its name and file rules, never on content.
// Where minizip differs by design (how it finds the end record, its hold on
// the copies in the local header) the check says why beside it.
// Every entry's name is judged by the package path rule, and the rule's
// answer by what it is for (SafePathJudge.h): a package unpacks only when
// every name stays below the folder.
// And a package minizip's writer makes from the fuzz bytes (stored and
// deflated files in folders, folder entries, made on Unix or DOS with any
// attributes, links and executables among them, extra fields, comments),
// listed whole in its manifest with sizes and Qt's SHA-256 of each file,
// unpacks: every file staged with its bytes, a program (a plain file made on
// Unix with a mode to run) as one and no other file so; with one more entry
// whose name leads out of the folder (absolute, a drive, "..") it is refused.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "SafePathJudge.h"

#include "shared/update/EngineFiles.h"
#include "shared/update/UpdateManifest.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/package/PackageUnpack.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/package/Sha256.h"
#include "shared/update/package/ZipArchive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QCryptographicHash>

#include <map>
#include <sys/stat.h>

#include <vector>

namespace zip_package_target {

namespace {

std::string g_archive;
std::string g_staging;
std::string g_generated;

// Entries that declare more are streamed and counted only: a fuzz input
// should not hold hundreds of MiB in memory twice.
constexpr std::uint64_t kCompareLimit = 4 * 1024 * 1024;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("zip_package", what);
    }
}

std::uint32_t le(const std::string &bytes, std::uint64_t at, int width)
{
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)]);
    }
    return v;
}

// The current entry as minizip reads it.
struct JudgedRead {
    int openCode = UNZ_OK;
    std::uint64_t dataStart = 0; // where minizip finds the data
    bool clean = false;          // exactly the declared size, CRC good at the close
    std::string bytes;
};

JudgedRead readWithMinizip(unzFile zip, std::uint64_t declared)
{
    JudgedRead read;
    read.openCode = unzOpenCurrentFile(zip);
    if (read.openCode != UNZ_OK) {
        return read;
    }
    read.dataStart = static_cast<std::uint64_t>(unzGetCurrentFileZStreamPos64(zip));
    std::vector<char> buffer(64 * 1024);
    bool failed = false;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0 || read.bytes.size() > declared) {
            break;
        }
        read.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    // minizip checks the CRC at the close only once the declared size was
    // read: the size is judged here.
    const int closed = unzCloseCurrentFile(zip);
    read.clean = !failed && closed == UNZ_OK && read.bytes.size() == declared;
    return read;
}

// The current entry's stored (compressed) bytes as minizip hands them over;
// false when they are not all in the file.
bool rawWithMinizip(unzFile zip, std::uint64_t compressedSize, std::string &out)
{
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) {
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool failed = false;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n <= 0 || out.size() > compressedSize) {
            failed = n < 0;
            break;
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    unzCloseCurrentFile(zip);
    return !failed && out.size() == compressedSize;
}

// Whether zlib, inflating the raw stream in one go, reaches its end after
// exactly `declared` bytes of output.
bool streamEndsAt(const std::string &compressed, std::uint64_t declared)
{
    z_stream zs {};
    if (inflateInit2(&zs, -15) != Z_OK) {
        return false;
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(declared) + 1);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const bool ends = rc == Z_STREAM_END && zs.total_out == declared;
    inflateEnd(&zs);
    return ends;
}

// minizip holds the local header's name length, and its CRC and sizes when
// no data descriptor follows, to the central directory's. The reader takes
// all of them from the central directory alone, finds the data through the
// local header's own lengths and checks the data against the central CRC and
// sizes: a stale copy in the local header loses nothing. True when such a
// disagreement is there.
bool localHeaderDisagrees(const update_engine::ZipArchive &archive, const update_engine::ZipEntry &entry)
{
    const std::string &b = archive.bytes;
    const std::uint64_t h = entry.localHeaderOffset;
    if (h + 30 > b.size()) {
        return false;
    }
    if (le(b, h + 26, 2) != entry.name.size()) {
        return true;
    }
    if ((le(b, h + 6, 2) & 8) != 0) {
        return false;
    }
    const std::uint32_t compressed = le(b, h + 18, 4);
    const std::uint32_t uncompressed = le(b, h + 22, 4);
    return le(b, h + 14, 4) != entry.crc32 || (compressed != 0xFFFFFFFFu && compressed != entry.compressedSize)
        || (uncompressed != 0xFFFFFFFFu && uncompressed != entry.uncompressedSize);
}

// minizip takes the last end record signature within 65535 bytes of the
// file's end and never looks at the file's first byte. It also takes one too
// close to the end to start a whole record, and reads on past the end of the
// file (its end of file reads as no error). The reader takes the last whole
// record within reach of the largest comment. True when that makes minizip
// read another end record than the reader, or none.
bool minizipMissesEndRecord(const std::uint8_t *data, std::size_t size)
{
    const auto signature = [data](std::size_t at) {
        return data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 5 && data[at + 3] == 6;
    };
    for (std::size_t at = size - 4; at + 22 > size; --at) {
        if (signature(at)) {
            return true;
        }
    }
    for (std::size_t at = size - 22; at > 0; --at) {
        if (signature(at)) {
            return size - at > 0xFFFF;
        }
    }
    return true;
}

std::string sha256Of(const std::string &bytes)
{
    update_engine::Sha256Digest digest {};
    std::string error;
    update_engine::sha256Bytes(bytes.data(), bytes.size(), digest, error);
    return update_engine::digestHex(digest);
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

void judgeEntries(const update_engine::ZipArchive &archive, unzFile zip, update_engine::ManifestPackage &package,
                  std::vector<std::string> &contents)
{
    using namespace update_engine;
    std::vector<char> name(0x10000);
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const ZipEntry &entry = archive.entries[i];
        const std::string where = "entry " + std::to_string(i) + ": ";
        std::string error;
        const std::string pathFault = dvfuzz::safePathFault(entry.name);
        check(pathFault.empty(), where + pathFault);

        check((i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) == UNZ_OK, where + "minizip does not reach it");
        unz_file_info64 info {};
        check(unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0)
                  == UNZ_OK,
              where + "minizip cannot read its directory record");
        check(std::string(name.data(), info.size_filename) == entry.name,
              where + "named \"" + entry.name + "\", minizip reads \""
                  + std::string(name.data(), info.size_filename) + "\"");
        check(info.compression_method == entry.method, where + "method differs from minizip's");
        check(info.crc == entry.crc32, where + "CRC differs from minizip's");
        // At 0xFFFFFFFF minizip looks for a zip64 size in the extra field; the
        // reader has no zip64 and cannot extract such an entry anyway.
        check(entry.compressedSize == 0xFFFFFFFFu || info.compressed_size == entry.compressedSize,
              where + "compressed size differs from minizip's");
        check(entry.uncompressedSize == 0xFFFFFFFFu || info.uncompressed_size == entry.uncompressedSize,
              where + "uncompressed size differs from minizip's");
        check(info.version == entry.madeBy && info.external_fa == entry.externalAttributes,
              where + "host or attributes differ from minizip's");

        if (entry.uncompressedSize > kCompareLimit) {
            std::uint64_t total = 0;
            if (extractZipEntryTo(
                    archive, entry,
                    [&total](const char *, std::size_t length, std::string &) {
                        total += length;
                        return true;
                    },
                    error)) {
                check(total == entry.uncompressedSize, where + "extracted to another size than declared");
            }
            continue;
        }
        std::string ours;
        const bool extracted = extractZipEntry(archive, entry, ours, error);
        const JudgedRead judged = readWithMinizip(zip, entry.uncompressedSize);
        if (extracted) {
            if (judged.openCode == UNZ_BADZIPFILE && localHeaderDisagrees(archive, entry)) {
                continue;
            }
            check(judged.openCode == UNZ_OK, where + "extracted, minizip refuses to open it");
            check(judged.clean, where + "extracted, minizip reads no clean " + std::to_string(entry.uncompressedSize)
                                    + " bytes (" + std::to_string(judged.bytes.size()) + ")");
            check(judged.bytes == ours, where + "extracted to other bytes than minizip reads");
            // A folder is no file of a package. The unpack looks an entry up
            // by the manifest's path with "/" as its separator, and by its
            // exact name: an entry named with "\" is no file a manifest names.
            if (entry.name.empty() || entry.name.back() == '/' || entry.name.find('\\') != std::string::npos) {
                continue;
            }
            ManifestFile file;
            file.path = entry.name;
            file.size = ours.size();
            file.sha256 = sha256Of(ours);
            package.files.push_back(file);
            contents.push_back(ours);
        } else if (judged.clean) {
            // minizip reads the declared size with a good CRC: the refusal
            // must have one of the reader's own reasons. minizip reads no
            // byte it does not need, so an entry whose data would run past
            // the file (an empty one after a too long local extra field) may
            // still read cleanly there.
            bool named = judged.dataStart + entry.compressedSize > archive.bytes.size();
            if (!named && entry.method == 0) {
                named = entry.compressedSize != entry.uncompressedSize;
            }
            if (!named && entry.method == 8) {
                std::string raw;
                named = !rawWithMinizip(zip, entry.compressedSize, raw) || !streamEndsAt(raw, entry.uncompressedSize);
            }
            check(named, where + "refused (" + error + "), minizip reads it cleanly");
        }
    }
}


// A path of one to three names of letters (Latin, Chinese), digits, blanks
// and marks, the last maybe with an extension: what a package lists.
std::string generatedPath(dvfuzz::ByteSource &bytes)
{
    static const char *const pieces[] = {"a", "b", "Z", "0", "9", " ", "_", "-", "+", "~", "中", "é", "图标", "x y"};
    std::string path;
    for (unsigned part = bytes.below(3); ; --part) {
        std::string name;
        for (unsigned i = 1 + bytes.below(4); i > 0; --i) {
            name += bytes.pick(pieces);
        }
        if (part == 0 && bytes.flag()) {
            name += bytes.flag() ? ".so" : ".json";
        }
        path += name;
        if (part == 0) {
            return path;
        }
        path += '/';
    }
}

// The content of a file: raw bytes, or a run that compresses well.
std::string generatedContent(dvfuzz::ByteSource &bytes)
{
    if (bytes.flag()) {
        return bytes.bytes(200);
    }
    const std::string unit = bytes.bytes(8);
    std::string out;
    for (unsigned i = bytes.below(64); i > 0 && !unit.empty(); --i) {
        out += unit;
    }
    return out;
}

// Whether `path` (a folder's or a file's) may stand beside the entries
// already in the package: no entry of the same name, no file that would be
// one of its folders, and, for a file, no entry inside it.
bool fitsBeside(const std::map<std::string, bool> &entries, const std::string &path, bool folder)
{
    for (const auto &entry : entries) {
        const std::string &name = entry.first;
        const bool inside = path.compare(0, name.size() + 1, name + "/") == 0;
        const bool holds = name.compare(0, path.size() + 1, path + "/") == 0;
        if (name == path || (!entry.second && inside) || (!folder && holds)) {
            return false;
        }
    }
    return true;
}

void checkGeneratedPackage(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    dvfuzz::ByteSource bytes(data, size);
    zipFile zip = zipOpen64(g_generated.c_str(), APPEND_STATUS_CREATE);
    check(zip != nullptr, "minizip cannot write a package");
    ManifestPackage package;
    std::vector<std::string> contents;
    std::map<std::string, bool> entries; // name, whether a folder
    // A file's mode as made on Unix, and whether it is staged as a program.
    static const struct {
        std::uint32_t mode;
        bool executable;
    } unixModes[] = {{0100644, false}, {0100755, true}, {0120777, false} /* a link */, {0100444, false},
                     {0104755, true}, {0, false} /* no mode at all */, {0100600, false}};
    std::vector<bool> executable;
    static const std::uint32_t dosAttributes[] = {0x20, 0x01, 0x00, 0x21};
    static const char *const comments[] = {nullptr, "", "made by a packer"};
    for (unsigned i = 1 + bytes.below(6); i > 0; --i) {
        const std::string path = generatedPath(bytes);
        const bool folder = bytes.below(6) == 0;
        if (!fitsBeside(entries, path, folder)) {
            continue;
        }
        entries.emplace(path, folder);
        const bool unixHost = bytes.flag();
        zip_fileinfo info {};
        bool program = false;
        if (unixHost && !folder) {
            const auto &mode = bytes.pick(unixModes);
            info.external_fa = uLong(mode.mode) << 16;
            program = mode.executable;
        } else {
            info.external_fa = unixHost ? uLong(040755) << 16 : uLong(folder ? 0x10 : bytes.pick(dosAttributes));
        }
        // An extended time stamp in the local header, sometimes.
        const char timeField[] = {'U', 'T', 5, 0, 1, 0x10, 0x20, 0x30, 0x40};
        const bool withTime = bytes.flag();
        const int method = bytes.flag() ? Z_DEFLATED : 0;
        const std::string name = folder ? path + "/" : path;
        check(zipOpenNewFileInZip4(zip, name.c_str(), &info, withTime ? timeField : nullptr, withTime ? 9 : 0, nullptr,
                                   0, bytes.pick(comments), method, int(bytes.below(10)), 0, -MAX_WBITS,
                                   DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, unixHost ? (3 << 8) | 30 : 20, 0)
                  == ZIP_OK,
              "minizip cannot add an entry");
        const std::string content = folder ? std::string() : generatedContent(bytes);
        check(zipWriteInFileInZip(zip, content.data(), unsigned(content.size())) == ZIP_OK &&
                  zipCloseFileInZip(zip) == ZIP_OK,
              "minizip cannot write an entry");
        if (folder) {
            continue;
        }
        ManifestFile file;
        file.path = path;
        file.size = content.size();
        file.sha256 = QCryptographicHash::hash(QByteArray(content.data(), int(content.size())),
                                               QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString();
        file.mode = bytes.flag() ? "replace" : "create";
        package.files.push_back(file);
        contents.push_back(content);
        executable.push_back(program);
    }
    const char *closing = bytes.pick(comments);
    // Sometimes one more entry, listed in no manifest, whose name leads out
    // of the folder it is unpacked into: the whole package is refused.
    static const char *const unsafeNames[] = {nullptr, nullptr, "/etc/dovrel-evil", "\\evil", "//host/share/evil",
                                              "C:/evil", "C:evil", "../evil", "a/../../evil", "a/..", "..\\evil",
                                              "evil:stream"};
    const char *unsafe = bytes.pick(unsafeNames);
    if (unsafe) {
        zip_fileinfo info {};
        check(zipOpenNewFileInZip(zip, unsafe, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
                  zipWriteInFileInZip(zip, "evil", 4) == ZIP_OK && zipCloseFileInZip(zip) == ZIP_OK,
              "minizip cannot write an entry");
    }
    check(zipClose(zip, closing) == ZIP_OK, "minizip cannot close a package");
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/staging");
    std::string error;
    const bool unpacked = unpackAndVerify(g_generated, package, g_staging, error);
    if (unsafe) {
        check(!unpacked, std::string("a package with an entry named \"") + unsafe + "\" is unpacked");
        dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/staging");
        return;
    }
    check(unpacked, "a package minizip wrote is refused: " + error);
    for (std::size_t i = 0; i < package.files.size(); ++i) {
        std::string staged;
        struct stat st {};
        const std::string path = joinPath(g_staging, package.files[i].path);
        check(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && dvfuzz::readFileText(path, staged) &&
                  staged == contents[i],
              "a package minizip wrote stages other bytes for " + package.files[i].path);
        check(((st.st_mode & S_IXUSR) != 0) == executable[i],
              "a package minizip wrote stages " + package.files[i].path +
                  (executable[i] ? " as no program" : " as a program"));
    }
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/staging");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_archive = dvfuzz::privatePath("scratch/package.zip");
    g_staging = dvfuzz::privatePath("staging/files");
    g_generated = dvfuzz::privatePath("scratch/generated.zip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    checkGeneratedPackage(data, size);
    if (!dvfuzz::writeFile(g_archive, data, size)) {
        return 0;
    }
    ZipArchive archive;
    std::string error;
    if (!openZipArchive(archive, g_archive, error)) {
        return 0;
    }
    if (minizipMissesEndRecord(data, size)) {
        return 0;
    }
    unzFile zip = unzOpen64(g_archive.c_str());
    check(zip != nullptr, "opened, minizip refuses the archive");
    unz_global_info64 global {};
    check(unzGetGlobalInfo64(zip, &global) == UNZ_OK && global.number_entry == archive.entries.size(),
          std::to_string(archive.entries.size()) + " entries, minizip lists " + std::to_string(global.number_entry));
    ManifestPackage package;
    std::vector<std::string> contents;
    judgeEntries(archive, zip, package, contents);
    unzClose(zip);

    if (unpackAndVerify(g_archive, package, g_staging, error)) {
        for (const ZipEntry &entry : archive.entries) {
            check(dvfuzz::staysBelowFolder(entry.name),
                  "a package with an entry named \"" + entry.name + "\" is unpacked");
        }
        for (std::size_t i = 0; i < package.files.size(); ++i) {
            std::string staged;
            const std::string path = joinPath(g_staging, withForwardSlashes(package.files[i].path));
            check(dvfuzz::readFileText(path, staged) && staged == contents[i],
                  "unpack stages other bytes for " + package.files[i].path);
        }
    } else {
        // Every listed entry was extracted and judged good above.
        for (const char *content : {"文件大小不符", "文件校验值不符", "压缩包", "解压", "不支持的压缩方式", "安装包缺少文件"}) {
            check(!startsWith(error, content), "unpack refuses good entries: " + error);
        }
    }
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/staging");
    return 0;
}

} // namespace zip_package_target
