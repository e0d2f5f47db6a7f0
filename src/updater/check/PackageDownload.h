#pragma once
// Brings a chosen package to a target file and proves it is the one the
// signed manifest names (size and SHA-256). Package addresses may be http or
// https, file:// addresses, absolute paths, or relative to the manifest.
#include "shared/update/UpdateManifest.h"
#include "updater/check/HttpClient.h"

#include <string>

namespace updater {

// Downloads (resuming a partial target) or copies the package to `target`.
// Ends only with a verified target; a target that fails the size or digest
// check is deleted, a failed or cancelled transfer keeps its bytes for the
// next attempt. The local copy writes nothing before its checks pass and
// reports no progress. Errors: "创建下载目录失败", the HTTP client's,
// "下载大小不符", "下载校验值不符", the hashing and file texts of the engine,
// "安装包大小不符", "安装包校验值不符".
bool downloadPackage(const std::string &manifestUrl, const update_engine::ManifestPackage &package,
                     const std::string &target, const DownloadProgress &progress, const DownloadCancel &cancel,
                     std::string &error);

// The address to fetch for a package url: http(s), file:// and absolute
// ("/...") addresses unchanged; anything else appended to the manifest's
// folder ("/" after an http(s) base, the engine's path join after a local one).
std::string resolveUrl(const std::string &manifestUrl, const std::string &packageUrl);

// A leading "file://" removed; any other address unchanged.
std::string fileUrlToPath(const std::string &url);

// True for an address beginning with "http://" or "https://" (lower case).
bool isHttpUrl(const std::string &url);

} // namespace updater
