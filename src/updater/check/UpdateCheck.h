#pragma once
// The update check: fetch the manifest of the channel and its signature,
// prove the manifest genuine, parse it, compare versions, apply the
// publisher's pause and staged roll-out to automatic checks, and choose the
// package that installs the release.
#include "shared/update/ManifestSignature.h"
#include "shared/update/UpdateManifest.h"
#include "shared/update/Version.h"

#include <string>

namespace updater {

struct ManifestCheck {
    bool ok = false;                  // the check ran to a decision
    bool available = false;           // a newer release and a usable package
    bool fullPackageRequired = false; // mandatory, or installed below min_version
    std::string reason;               // "", "already latest", "paused", "rollout" (the run adds "skipped")
    update_engine::Version installedVersion;
    update_engine::UpdateManifest manifest;
    std::string manifestBytes;        // exactly as fetched
    std::string signatureBytes;       // exactly as fetched
    int chosenPackage = -1;           // index into manifest.packages, -1: none

    // The chosen package inside this result's own manifest, or null.
    const update_engine::ManifestPackage *chosen() const;
};

// Runs the check against the built-in keys. `manual` false is an automatic
// check (the pause and the roll-out hold it back). On failure `out` is reset
// and `error` holds the message: "更新清单地址为空", "下载更新清单失败：…",
// "下载清单签名失败：…", "清单签名校验失败：…", the parser's,
// "清单的产品/架构不匹配", "清单最低版本号无效", "full package required",
// "清单里没有可用的安装包". Nothing is written to disk.
bool fetchAndCheckManifest(const std::string &manifestUrl, const std::string &installDir, bool manual,
                           ManifestCheck &out, std::string &error);

// The same check with another key table (tests sign with keys they made).
bool fetchAndCheckManifestWith(const update_engine::ManifestKeyTable &keys, const std::string &manifestUrl,
                               const std::string &installDir, bool manual, ManifestCheck &out, std::string &error);

// 0 to 99: the first four bytes of SHA-256("<machine id>|<product>") as a
// big-endian number, modulo 100 (0 when hashing fails).
int rolloutBucket(const std::string &machineId, const std::string &product);

// This computer's identifier: MachineGuid under HKLM
// "SOFTWARE\Microsoft\Cryptography" (64-bit view, at most 256 characters),
// else the first line of /etc/machine-id, else "".
std::string readMachineId();

// An http(s) address through httpGetBytes; any other address is a local file
// (a leading "file://" removed), read whole.
bool fetchUrlBytes(const std::string &url, std::string &out, std::string &error);

// <server base>/quorbel/<channel or "stable">[/<cid>]/x64/latest.json, the channel
// and the cid each percent-encoded as one path segment.
std::string defaultManifestUrl(const std::string &channel, const std::string &cid);

// The server base: $DOVREL_UPDATE_SERVER when set, else the build setting
// DOVREL_UPDATE_SERVER_BASE. A trailing "/" is dropped.
std::string updateServerBase();

} // namespace updater
