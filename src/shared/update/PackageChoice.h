#pragma once
// Which package of a manifest installs a release over the installed version.
#include "shared/update/UpdateManifest.h"
#include "shared/update/Version.h"

namespace update_engine {

// The first delta package (document order) whose "from" list holds the
// installed version as four-part text ("1.5.0.0") or "*"; else the first
// package that is not a delta; else null. The pointer refers into `manifest`.
const ManifestPackage *choosePackage(const UpdateManifest &manifest, const Version &installed);

// The first package that is not a delta, or null.
const ManifestPackage *firstFullPackage(const UpdateManifest &manifest);

// True when a file entry at the package's root is the service program
// ("dovrel_svc", or its Windows name "dovrel_svc.exe", ASCII case ignored):
// the service cannot replace itself, so such a package is installed with
// the services stopped.
bool packageTouchesService(const ManifestPackage &package);

} // namespace update_engine
