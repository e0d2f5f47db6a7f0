/*
 * Picks the package of a parsed manifest that fits the installed version, trying deltas before
 * full packages, and tells whether a package carries the service program.
 */
#include "shared/update/PackageChoice.h"

#include "platform/process/Process.h"

namespace update_engine {

const ManifestPackage *choosePackage(const UpdateManifest &manifest, const Version &installed)
{
    const std::string current = formatVersion(installed);
    for (const ManifestPackage &package : manifest.packages) {
        if (!package.isDelta())
            continue;
        for (const std::string &from : package.from) {
            if (from == current || from == "*")
                return &package;
        }
    }
    return firstFullPackage(manifest);
}

const ManifestPackage *firstFullPackage(const UpdateManifest &manifest)
{
    for (const ManifestPackage &package : manifest.packages) {
        if (!package.isDelta())
            return &package;
    }
    return nullptr;
}

bool packageTouchesService(const ManifestPackage &package)
{
    const std::string service = platform::programFileName(platform::Program::Service);
    for (const ManifestFile &file : package.files) {
        if (platform::nativeProgramName(file.path) == service)
            return true;
    }
    return false;
}

} // namespace update_engine
