// An update package as the install reads it: the zip file opened, every
// entry's name through the safe path rule and its data uncompressed with the
// size and CRC checks, then the whole unpack into a staging folder with the
// archive's own entries listed as the package's files.
#include "FuzzSupport.h"

#include "shared/update/UpdateManifest.h"
#include "shared/update/package/PackageUnpack.h"
#include "shared/update/package/SafePath.h"
#include "shared/update/package/ZipArchive.h"

namespace {
std::string g_archive;
std::string g_staging;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_archive = dvfuzz::privatePath("scratch/package.zip");
    g_staging = dvfuzz::privatePath("staging/files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    if (!dvfuzz::writeFile(g_archive, data, size)) {
        return 0;
    }
    ZipArchive archive;
    std::string error;
    if (!openZipArchive(archive, g_archive, error)) {
        return 0;
    }
    ManifestPackage package;
    for (const ZipEntry &entry : archive.entries) {
        isSafeRelativePath(entry.name, error);
        entry.isSymlink();
        entry.isExecutable();
        // Streamed and discarded: a deflated entry may declare up to the
        // reader's limit, far more than a fuzz input should hold in memory.
        std::uint64_t total = 0;
        extractZipEntryTo(
            archive, entry,
            [&total](const char *, std::size_t length, std::string &) {
                total += length;
                return true;
            },
            error);
        ManifestFile file;
        file.path = entry.name;
        file.size = entry.uncompressedSize;
        package.files.push_back(file);
    }
    unpackAndVerify(g_archive, package, g_staging, error);
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/staging");
    return 0;
}
