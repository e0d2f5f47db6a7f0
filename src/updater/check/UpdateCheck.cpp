/*
 * Decides whether an update is offered and which package brings it. A check fetches the manifest
 * and its signature, verifies and parses them, then compares versions and applies the pause and
 * rollout rules before picking a package. It ends as a failure with an error text, as an ok result
 * that offers nothing, or as an ok result with a chosen package index. The remaining functions
 * supply the inputs: the manifest address, the raw bytes and the machine's rollout bucket.
 */
#include "updater/check/UpdateCheck.h"

#include "platform/UrlPart.h"
#include "platform/registry/Registry.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/EngineText.h"
#include "shared/update/PackageChoice.h"
#include "shared/update/package/Sha256.h"
#include "shared/update/settings/UpdateSettings.h"
#include "updater/check/HttpClient.h"
#include "updater/check/PackageDownload.h"

#include <algorithm>
#include <cstdlib>

#ifndef DV_UPDATE_SERVER_BASE
#define DV_UPDATE_SERVER_BASE "https://update.dovrel.net"
#endif

namespace updater {

using namespace update_engine;

namespace {

constexpr std::size_t kMachineIdMaxUnits = 256;

// An ok result that offers nothing.
bool decided(ManifestCheck &out, const char *reason)
{
    // The manifest and installed version already stored in the result stay there for the caller.
    out.ok = true;
    out.available = false;
    out.reason = reason;
    return true;
}

bool fail(ManifestCheck &out, std::string &error, const std::string &text)
{
    // Clearing the result keeps a failed check from exposing a manifest stored before the failure.
    out = ManifestCheck();
    error = text;
    return false;
}

} // namespace

const ManifestPackage *ManifestCheck::chosen() const
{
    // The sign is tested first because a negative index cast to size_t would turn huge. The
    // returned pointer refers into this object's manifest and lives no longer than it.
    if (chosenPackage < 0 || std::size_t(chosenPackage) >= manifest.packages.size())
        return nullptr;
    return &manifest.packages[std::size_t(chosenPackage)];
}

bool fetchAndCheckManifest(const std::string &manifestUrl, const std::string &installDir, bool manual,
                           ManifestCheck &out, std::string &error)
{
    return fetchAndCheckManifestWith(builtInManifestKeys(), manifestUrl, installDir, manual, out, error);
}

bool fetchAndCheckManifestWith(const ManifestKeyTable &keys, const std::string &manifestUrl,
                               const std::string &installDir, bool manual, ManifestCheck &out, std::string &error)
{
    out = ManifestCheck();
    if (manifestUrl.empty())
        return fail(out, error, "更新清单地址为空");
    std::string manifestBytes;
    std::string signatureBytes;
    std::string why;
    if (!fetchUrlBytes(manifestUrl, manifestBytes, why))
        return fail(out, error, "下载更新清单失败：" + why);
    if (!fetchUrlBytes(manifestUrl + ".sig", signatureBytes, why))
        return fail(out, error, "下载清单签名失败：" + why);
    // The signature covers the exact bytes received, so it is checked before the parser sees them.
    if (!verifyManifestSignatureWith(keys, manifestBytes, signatureBytes, why))
        return fail(out, error, "清单签名校验失败：" + why);
    UpdateManifest manifest;
    if (!parseManifest(manifestBytes, manifest, why))
        return fail(out, error, why);
    if (manifest.product != "dovrel" || manifest.arch != "x64")
        return fail(out, error, "清单的产品/架构不匹配");

    InstalledVersion installed;
    detectInstalledVersion(installDir, installed);
    Version latest;
    Version minimum;
    parseVersion(manifest.version, latest); // the parser has checked it already
    if (!parseVersion(manifest.minVersion.empty() ? "0.0.0.0" : manifest.minVersion, minimum))
        return fail(out, error, "清单最低版本号无效");
    const int bucket = rolloutBucket(readMachineId(), manifest.product);

    out.installedVersion = installed.version;
    out.manifestBytes = std::move(manifestBytes);
    out.signatureBytes = std::move(signatureBytes);
    // From here on the manifest is used through `m`: the local one has been moved from, and the
    // index computed below needs a pointer into this very package list.
    out.manifest = std::move(manifest);
    const UpdateManifest &m = out.manifest;

    // An equal or older manifest version offers nothing, even on a manual check, so a check never
    // leads to a downgrade.
    if (compareVersions(latest, installed.version) <= 0)
        return decided(out, "already latest");
    if (!manual) {
        if (m.paused)
            return decided(out, "paused");
        // With a rollout of 25, buckets 0 to 24 get the offer and 25 to 99 wait; a negative value
        // counts as 0 and admits no one. Manual checks skip this and the pause.
        if (m.rollout < 100 && bucket >= std::max(m.rollout, 0))
            return decided(out, "rollout");
    }
    out.fullPackageRequired = m.mandatory || compareVersions(installed.version, minimum) < 0;
    const ManifestPackage *package = out.fullPackageRequired ? firstFullPackage(m) : choosePackage(m, installed.version);
    if (!package)
        return fail(out, error, out.fullPackageRequired ? "full package required" : "清单里没有可用的安装包");
    // An index stays valid when the result is copied or moved, where a pointer could dangle.
    out.chosenPackage = int(package - m.packages.data());
    out.ok = true;
    out.available = true;
    out.reason.clear();
    return true;
}

// The same id and product give the same bucket each time, so raising the rollout only adds
// machines. If hashing fails the bucket is 0, the first to be admitted.
int rolloutBucket(const std::string &machineId, const std::string &product)
{
    const std::string text = machineId + "|" + product;
    Sha256Digest digest{};
    std::string error;
    if (!sha256Bytes(text.data(), text.size(), digest, error))
        return 0;
    // The first four bytes are read as a big-endian number: 00 00 01 2F is 303, bucket 3. Widening
    // before the shift avoids overflowing a signed int.
    const std::uint32_t head = std::uint32_t(digest[0]) << 24 | std::uint32_t(digest[1]) << 16 |
                               std::uint32_t(digest[2]) << 8 | std::uint32_t(digest[3]);
    return int(head % 100);
}

// Falls back to the system file when the registry has no value. With neither, the id is empty and
// such machines share one bucket per product.
std::string readMachineId()
{
    std::string id;
    if (platform::Registry::getString(platform::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography",
                                      "MachineGuid", id, platform::RegView::View64) == platform::kOk)
        return truncateToUtf16Units(id, kMachineIdMaxUnits);
    std::string bytes;
    std::string error;
    if (!readFileBytes("/etc/machine-id", bytes, error))
        return std::string();
    // Without a line break `end` is npos, and substr then takes the whole text.
    const std::size_t end = bytes.find_first_of("\r\n");
    return truncateToUtf16Units(bytes.substr(0, end), kMachineIdMaxUnits);
}

bool fetchUrlBytes(const std::string &url, std::string &out, std::string &error)
{
    out.clear();
    if (isHttpUrl(url)) {
        HttpResponse response;
        if (!httpGetBytes(url, {}, response, error))
            return false;
        out = std::move(response.body);
        return true;
    }
    return readFileBytes(fileUrlToPath(url), out, error);
}

std::string updateServerBase()
{
    // A variable set to empty text counts as unset.
    const char *env = std::getenv("DOVREL_UPDATE_SERVER");
    std::string base = (env && *env) ? env : DV_UPDATE_SERVER_BASE;
    // Trailing slashes go because the caller appends a path that begins with one.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// An empty channel with the id "7" gives the path "/quorbel/stable/7/x64/latest.json"; an empty id
// drops its segment.
std::string defaultManifestUrl(const std::string &channel, const std::string &cid)
{
    // The channel and the id are one path segment each, whatever they hold
    // (a blank, a "/", a "?"): each is written percent-encoded.
    std::string url =
        updateServerBase() + "/quorbel/" + platform::encodeUrlPart(channel.empty() ? std::string("stable") : channel);
    if (!cid.empty())
        url += "/" + platform::encodeUrlPart(cid);
    return url + "/x64/latest.json";
}

} // namespace updater
