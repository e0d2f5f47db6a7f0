// The update manifest as the updater and the service parse it (after its
// signature), with the package choice and the safe path rule applied to what
// it lists, as a check and an install do.
#include "FuzzSupport.h"

#include "shared/update/PackageChoice.h"
#include "shared/update/UpdateManifest.h"
#include "shared/update/Version.h"
#include "shared/update/package/SafePath.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    UpdateManifest manifest;
    std::string error;
    if (!parseManifest(std::string(reinterpret_cast<const char *>(data), size), manifest, error)) {
        return 0;
    }
    Version version;
    parseVersion(manifest.version, version);
    parseVersion(manifest.minVersion, version);
    if (const ManifestPackage *chosen = choosePackage(manifest, Version{1, 0, 0, 0})) {
        packageTouchesService(*chosen);
    }
    firstFullPackage(manifest);
    for (const ManifestPackage &package : manifest.packages) {
        for (const ManifestFile &file : package.files) {
            isSafeRelativePath(file.path, error);
        }
        for (const std::string &path : package.deletePaths) {
            isSafeRelativePath(path, error);
        }
        for (const std::string &from : package.from) {
            parseVersion(from, version);
        }
    }
    return 0;
}
