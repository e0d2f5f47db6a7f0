/*
 * Stages a package in two phases: the archive is opened and its entry names are vetted and
 * indexed, and only then are folders and files created for what the manifest lists. Bytes flow
 * from the zip reader through one callback that both hashes and writes each piece, so inflated
 * data is not gathered in memory first. A single hash object serves all files and is restarted for
 * each. The first failure ends the run with its text in error; files staged before it stay on
 * disk.
 */
#include "shared/update/package/PackageUnpack.h"

#include "shared/update/EngineFiles.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/package/Sha256Stream.h"
#include "platform/fs/UniqueFd.h"
#include "shared/update/package/ZipArchive.h"

#include <unistd.h>

#include <unordered_map>
#include <unordered_set>

namespace update_engine {

namespace {

// Indexes the entries by their exact name after checking every one of them.
bool indexEntries(const ZipArchive &archive, std::unordered_map<std::string, const ZipEntry *> &index,
                  std::string &error)
{
    std::unordered_set<std::string> targets; // the names as they land on disk
    index.reserve(archive.entries.size());
    targets.reserve(archive.entries.size());
    for (const ZipEntry &entry : archive.entries) {
        const std::string target = withForwardSlashes(entry.name);
        // Both spellings are tested because the rule looks for "//" only: a name with two
        // backslashes in a row passes as stored, but turns into "a//b" and is refused.
        if (!isSafeRelativePath(entry.name, error) || !isSafeRelativePath(target, error))
            return false;
        // The two containers catch different clashes: "a/b" and "a\b" are separate keys in the
        // index, yet both land on "a/b", so the second insert into targets fails.
        if (!index.emplace(entry.name, &entry).second || !targets.insert(target).second) {
            error = "安装包里有重复条目：" + entry.name;
            return false;
        }
    }
    return true;
}

// Extracts one entry straight into its staged file, hashing it on the way, and
// checks size and digest. A staged file that fails a check is removed.
bool stageEntry(const ZipArchive &archive, const ZipEntry &entry, const ManifestFile &file, const std::string &path,
                const std::string &staged, Sha256Stream &hash, std::string &error)
{
    platform::UniqueFd out(createFileForWrite(staged, entry.isExecutable(), error));
    if (out.get() < 0)
        return false;
    std::uint64_t written = 0;
    std::string hashError;
    // A hash failure is only remembered: extraction runs on, and the digest check below reports it
    // as a checksum mismatch, so the text in hashError never reaches the caller.
    bool hashed = hash.start(hashError);
    const bool extracted = extractZipEntryTo(
        archive, entry,
        [&](const char *data, std::size_t length, std::string &sinkError) {
            hashed = hashed && hash.update(data, length, hashError);
            if (!writeAllTo(out.get(), data, length)) {
                sinkError = "写入文件失败：" + staged;
                return false;
            }
            written += length;
            return true;
        },
        error);
    bool ok = extracted;
    if (!ok && (error == kZipEntryLongerText || error == kZipEntryShorterText))
        error += "：" + path;
    // Extraction has already held the output to the archive's own size and CRC; this compares it
    // with the manifest, a separate record.
    if (ok && written != file.size) {
        error = "文件大小不符：" + path;
        ok = false;
    }
    Sha256Digest digest {};
    // digestHex writes lowercase and the comparison is exact, so file.sha256 has to be lowercase
    // to match.
    if (ok && (!hashed || !hash.finish(digest, hashError) || digestHex(digest) != file.sha256)) {
        error = "文件校验值不符：" + path;
        ok = false;
    }
    if (!ok)
        ::unlink(staged.c_str());
    return ok;
}

} // namespace

bool unpackAndVerify(const std::string &archivePath, const ManifestPackage &package,
                     const std::string &stagedFilesDir, std::string &error)
{
    ZipArchive archive;
    if (!openZipArchive(archive, archivePath, error))
        return false;
    // The index points into archive.entries, so that vector must not change before the loop below
    // is done.
    std::unordered_map<std::string, const ZipEntry *> index;
    if (!indexEntries(archive, index, error))
        return false;

    Sha256Stream hash;
    std::string lastFolder;
    for (const ManifestFile &file : package.files) {
        const std::string path = withForwardSlashes(file.path);
        const auto found = index.find(path);
        if (found == index.end()) {
            error = "安装包缺少文件：" + path;
            return false;
        }
        if (!isSafeRelativePath(path, error))
            return false;
        const std::string staged = joinPath(stagedFilesDir, path);
        const std::string folder = parentPath(staged);
        // Neighbouring files share one folder creation: for "a/x", "a/y", "b/z" createDirectories
        // runs twice.
        if (folder != lastFolder) {
            if (!folder.empty() && !createDirectories(folder)) {
                error = "创建暂存目录失败";
                return false;
            }
            lastFolder = folder;
        }
        if (!stageEntry(archive, *found->second, file, path, staged, hash, error))
            return false;
    }
    return true;
}

} // namespace update_engine
