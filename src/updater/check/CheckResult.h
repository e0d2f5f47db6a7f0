#pragma once
// The check result file the desktop program reads ("last-check.json"):
// written once, right after a successful check.
#include "updater/check/UpdateCheck.h"

#include <string>

namespace updater {

// The document: members in name order, two-space indent, characters outside
// ASCII as \u escapes. "package_id", "size" and "sha256" only when a package
// was chosen.
std::string checkResultText(const ManifestCheck &check);

// Writes it whole; a failed write changes nothing else.
void writeCheckResult(const std::string &path, const ManifestCheck &check);

} // namespace updater
