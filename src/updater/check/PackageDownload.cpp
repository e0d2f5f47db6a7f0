/*
 * Turns a package entry of the manifest into a checked file on disk. The address is resolved
 * against the manifest's own, and its form then picks one of two routes: an http(s) package is
 * streamed to a side file, checked there and renamed into place, while a local one is read into
 * memory, checked and written out. On both routes size and SHA-256 must match before bytes appear
 * under the target name.
 */
#include "updater/check/PackageDownload.h"

#include "shared/update/EngineFiles.h"
#include "shared/update/package/Sha256.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

using namespace update_engine;

namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool isHttpUrl(const std::string &url)
{
    return startsWith(url, "http://") || startsWith(url, "https://");
}

std::string fileUrlToPath(const std::string &url)
{
    return startsWith(url, "file://") ? url.substr(7) : url;
}

std::string resolveUrl(const std::string &manifestUrl, const std::string &packageUrl)
{
    if (isHttpUrl(packageUrl) || startsWith(packageUrl, "file://") || startsWith(packageUrl, "/"))
        return packageUrl;
    const std::size_t cut = manifestUrl.find_last_of("/\\");
    const std::string base = cut == std::string::npos ? std::string() : manifestUrl.substr(0, cut);
    if (isHttpUrl(base))
        return base.back() == '/' ? base + packageUrl : base + "/" + packageUrl;
    return joinPath(base, packageUrl);
}

bool downloadPackage(const std::string &manifestUrl, const ManifestPackage &package, const std::string &target,
                     const DownloadProgress &progress, const DownloadCancel &cancel, std::string &error)
{
    const std::string url = resolveUrl(manifestUrl, package.url);
    const std::string folder = parentPath(target);
    if (!folder.empty() && !createDirectories(folder)) {
        error = "创建下载目录失败";
        return false;
    }

    if (isHttpUrl(url)) {
        // The package is fetched as "<target>.part" (resumed from there after
        // a cut-off run) and takes its name only when whole, verified and
        // flushed: a file under the package's name is always the package.
        const std::string part = target + ".part";
        // lstat does not follow links, so a symlink under the target name is unlinked, not
        // resumed. When a part file exists already, it wins and the target is removed.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::lstat(part.c_str(), &st) != 0)
            ::rename(target.c_str(), part.c_str()); // a download kept in the target itself is resumed too
        else
            ::unlink(target.c_str());
        std::uint64_t bytes = 0;
        if (!httpDownloadFile(url, part, DownloadCallbacks{progress, cancel}, bytes, error, package.size))
            return false;
        // An oversized transfer was already stopped by the client's bound, so this catches one
        // that ended short. A size of 0 turns both checks off.
        if (package.size != 0 && package.size != bytes) {
            ::unlink(part.c_str());
            error = "下载大小不符";
            return false;
        }
        Sha256Digest digest{};
        if (!sha256File(part, digest, HashProgress(), error))
            return false;
        // The hash covers the whole part file, including bytes resumed from an earlier run. A
        // mismatch deletes it, or the next attempt would resume from the bad bytes.
        if (digestHex(digest) != package.sha256) {
            ::unlink(part.c_str());
            error = "下载校验值不符";
            return false;
        }
        // Flushing before the rename keeps a crash from leaving the final name on unwritten data.
        const int fd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!flushed || ::rename(part.c_str(), target.c_str()) != 0) {
            error = "创建下载文件失败";
            return false;
        }
        return true;
    }

    std::string bytes;
    if (!readFileBytes(fileUrlToPath(url), bytes, error))
        return false;
    if (package.size != 0 && package.size != bytes.size()) {
        error = "安装包大小不符";
        return false;
    }
    Sha256Digest digest{};
    if (!sha256Bytes(bytes.data(), bytes.size(), digest, error))
        return false;
    if (digestHex(digest) != package.sha256) {
        error = "安装包校验值不符";
        return false;
    }
    return writeFileBytes(target, bytes, error);
}

} // namespace updater
