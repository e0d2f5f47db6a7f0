#pragma once
// Installing and rolling back signed update packages for the updater, always
// into the service program's own folder. Every request is checked again here
// (signature, manifest, package size and digest, version). The manifest is
// read in place, size-capped, and verified before anything is copied; only
// then is the package it names copied, no larger than the manifest says,
// into a private request folder that goes away when the request ends.
// Requests run one at a time.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace svccmd {

// "update.apply": args install_dir, package_path, manifest_path (its
// signature beside it as ".sig"), manifest_sha256, package_sha256, version.
// Data: applied, requires_elevation, reboot_required, version, old_version,
// work_dir, message.
bool UpdateApply(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);

// "update.rollback": undoes the last transaction of the service work folder.
// Data: rolled_back, message.
bool UpdateRollback(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg);

} // namespace svccmd

// The folder of the running service program; "" when it cannot be read.
std::string ServiceProgramFolder();

// <service folder>/Update: state, staging and backup of the service's installs.
std::string ServiceUpdateWorkDir();

// The absolute form of a path with "." and ".." folded, a relative path taken
// from the current folder and a trailing "/" kept; false for an empty path.
bool FullPathForm(const std::string &path, std::string &out);

// Removes request folders left by an earlier service process (one that ended
// in the middle of a request): only those the copies journal notes as made
// by a request, still that folder; any other entry stays, and the log says
// why. Called at service start, after NoteServiceStoreTemps.
void RemoveStaleUpdateRequests();
