#include "service/ops/UpdateOps.h"

#include "platform/Clock.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FdIo.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/OwnLeftover.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "service/CallerLog.h"
#include "service/SvcLog.h"
#include "service/ops/OpReply.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/ManifestSignature.h"
#include "shared/update/PackageChoice.h"
#include "shared/update/UpdateManifest.h"
#include "shared/update/Version.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/install/UpdateApply.h"
#include "shared/update/install/VersionCleanup.h"
#include "shared/update/package/Sha256.h"
#include "shared/update/package/Sha256Stream.h"
#include "shared/update/settings/UpdateSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace update_engine;

namespace {

// One install or rollback at a time: they share the service work folder.
std::mutex g_updateMutex;

std::string textArg(const Json::Value &args, const char *name)
{
    const Json::Value &v = args[name];
    return v.isString() ? v.asString() : std::string();
}

// A private folder for one request's copies, removed with the request.
class RequestFolder {
public:
    bool create()
    {
        const std::string parent = joinPath(ServiceUpdateWorkDir(), "service");
        if (!createDirectories(parent)) {
            return false;
        }
        ::chmod(parent.c_str(), 0700);
        path_ = joinPath(parent, std::to_string(::getpid()) + "-" + std::to_string(platform::monotonicMs()));
        // Noted before it is made and once made, so that the next start
        // removes it should this request be cut off (and nothing else).
        platform::noteEntryAboutToBeMade(path_);
        if (::mkdir(path_.c_str(), 0700) != 0) {
            path_.clear();
            return false;
        }
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            platform::noteMadeEntry(fd, path_);
            ::close(fd);
        }
        return true;
    }
    ~RequestFolder()
    {
        if (!path_.empty()) {
            deleteDirectoryTree(path_);
            ::rmdir(path_.c_str());
        }
    }
    std::string file(const char *name) const { return joinPath(path_, name); }

private:
    std::string path_;
};

// The signature file is a few hundred bytes; anything past this is not one.
constexpr std::size_t kMaxSignatureBytes = 64u * 1024u;
// A package whose manifest states no size is copied up to this much.
constexpr std::uint64_t kMaxUnstatedPackageBytes = 4ull * 1024 * 1024 * 1024;

// Reads a caller's file in place, refusing more than `maxBytes` before
// reading them. Error: "打开文件失败：<path>" or "更新清单为空或过大".
bool readCapped(const std::string &path, std::size_t maxBytes, std::string &out, std::string &error)
{
    const platform::Error err = platform::readWholeFile(path, out, maxBytes);
    if (err == platform::kOk) {
        return true;
    }
    error = err == platform::kInvalidData ? "更新清单为空或过大" : "打开文件失败：" + path;
    return false;
}

// Copies the caller's package into the request folder, never more than
// `size` bytes (the size the manifest states; 0: no size stated, then up to
// kMaxUnstatedPackageBytes), and hashes the bytes written to the copy into
// `digest` as they go. A package of another size fails before or while it is
// copied with `sizeMismatch` set; a hash that cannot be made fails with
// `hashError`; other failures carry their error.
bool copyPackage(const std::string &from, const std::string &to, std::uint64_t size, Sha256Digest &digest,
                 bool &sizeMismatch, platform::Error &err, std::string &hashError)
{
    sizeMismatch = false;
    err = platform::kOk;
    hashError.clear();
    Sha256Stream hash;
    if (!hash.start(hashError)) {
        return false;
    }
    int in = -1;
    std::uint64_t actual = 0;
    if ((err = platform::openRegularFile(from, in, &actual)) != platform::kOk) {
        return false;
    }
    const std::uint64_t limit = size ? size : kMaxUnstatedPackageBytes;
    if ((size && actual != size) || actual > limit) {
        ::close(in);
        sizeMismatch = true;
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        err = platform::lastError();
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1u << 20);
    std::uint64_t copied = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            err = platform::lastError();
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        copied += std::uint64_t(n);
        if (copied > limit) { // the file grew while it was copied
            sizeMismatch = true;
            ok = false;
            break;
        }
        errno = 0;
        if (!platform::writeAllToFd(out, buffer.data(), std::size_t(n))) {
            err = errno != 0 ? platform::lastError() : platform::kDiskFull; // a write of 0 bytes: no room
            ok = false;
            break;
        }
        if (!hash.update(buffer.data(), std::size_t(n), hashError)) {
            ok = false;
            break;
        }
    }
    if (ok && size && copied != size) {
        sizeMismatch = true;
        ok = false;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        err = platform::lastError();
        ok = false;
    }
    return ok && hash.finish(digest, hashError);
}

// The checks of an apply request before anything is installed. Nothing the
// caller names is copied before the manifest is proven genuine: the manifest
// and its signature are read in place (size-capped), and then only the
// package the manifest names is copied, its size held to what the manifest
// states. The archive to install and the chosen package come back on success.
bool checkApplyRequest(const Json::Value &args, RequestFolder &folder, ManifestPackage &package,
                       UpdateManifest &manifest, std::uint32_t &err, std::string &msg)
{
    const std::string packagePath = textArg(args, "package_path");
    const std::string manifestPath = textArg(args, "manifest_path");
    std::string bytes, signature, error;
    if (!readCapped(manifestPath, kMaxManifestBytes, bytes, error)) {
        err = platform::kInvalidData;
        msg = "read manifest failed: " + error;
        return false;
    }
    if (!readCapped(manifestPath + ".sig", kMaxSignatureBytes, signature, error) ||
        !verifyManifestSignature(bytes, signature, error)) {
        return OpFail(err, msg, platform::kInvalidData, "manifest signature invalid");
    }
    const std::string manifestSha = textArg(args, "manifest_sha256");
    if (!manifestSha.empty()) {
        Sha256Digest digest {};
        if (!sha256Bytes(bytes.data(), bytes.size(), digest, error) || digestHex(digest) != manifestSha) {
            return OpFail(err, msg, platform::kInvalidData, "manifest hash mismatch");
        }
    }
    if (!parseManifest(bytes, manifest, error)) {
        err = platform::kInvalidData;
        msg = "manifest invalid: " + error;
        return false;
    }
    if (manifest.product != "dovrel" || manifest.arch != "x64") {
        return OpFail(err, msg, platform::kNotSupported, "manifest product/arch mismatch");
    }
    const std::string packageSha = textArg(args, "package_sha256");
    const ManifestPackage *chosen = nullptr;
    for (const ManifestPackage &p : manifest.packages) {
        if (!packageSha.empty() && p.sha256 == packageSha) {
            chosen = &p;
            break;
        }
    }
    InstalledVersion installed;
    if (!chosen) {
        detectInstalledVersion(ServiceProgramFolder(), installed);
        chosen = choosePackage(manifest, installed.version);
    }
    if (!chosen) {
        return OpFail(err, msg, platform::kNotFound, "package not found in manifest");
    }
    const std::string version = textArg(args, "version");
    if (!version.empty() && version != manifest.version) {
        return OpFail(err, msg, platform::kInvalidParameter, "version mismatch");
    }
    if (!folder.create()) {
        return OpFail(err, msg, platform::kAccessDenied, "cannot create service work dir");
    }
    const std::string archive = folder.file("files.zip");
    bool sizeMismatch = false;
    platform::Error copyErr = platform::kOk;
    Sha256Digest digest {};
    if (!copyPackage(packagePath, archive, chosen->size, digest, sizeMismatch, copyErr, error)) {
        if (sizeMismatch) { // a package of another size cannot have the stated digest
            return OpFail(err, msg, platform::kInvalidData, "package hash mismatch");
        }
        if (!error.empty()) {
            err = 30;
            msg = "hash package failed: " + error;
            return false;
        }
        return OpFail(err, msg, copyErr == platform::kOk ? platform::kGeneralFailure : copyErr,
                      "copy package failed");
    }
    if (digestHex(digest) != chosen->sha256) {
        return OpFail(err, msg, platform::kInvalidData, "package hash mismatch");
    }
    detectInstalledVersion(ServiceProgramFolder(), installed);
    Version newVersion;
    if (!parseVersion(manifest.version, newVersion) || !(installed.version < newVersion)) {
        return OpFail(err, msg, platform::kNotSupported, "not newer than installed version");
    }
    package = *chosen;
    return true;
}

} // namespace

std::string ServiceProgramFolder()
{
    const std::string self = platform::ownExecutablePath();
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

std::string ServiceUpdateWorkDir()
{
    return joinPath(ServiceProgramFolder(), "Update");
}

bool FullPathForm(const std::string &path, std::string &out)
{
    out.clear();
    if (path.empty()) {
        return false;
    }
    std::string absolute = path;
    if (!platform::isAbsolutePath(path)) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            return false;
        }
        absolute = std::string(cwd) + "/" + path;
    }
    out = platform::normalizePath(absolute);
    if (out.empty()) {
        return false;
    }
    if (path.back() == '/' && out != "/") {
        out += '/';
    }
    return true;
}

void RemoveStaleUpdateRequests()
{
    static const platform::LeftoverMaker kRequestMaker{"an update request", "no update request"};
    const std::string parent = joinPath(ServiceUpdateWorkDir(), "service");
    std::vector<std::string> names;
    const int dirFd = platform::openFolderNames(parent, names);
    if (dirFd < 0) {
        return;
    }
    for (const std::string &name : names) {
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        if (pid == long(::getpid()) || (pid > 0 && platform::processExists(pid_t(pid)))) {
            continue; // a request of a process that still runs
        }
        // Only a folder the journal says an earlier request made, still that folder.
        const std::string path = joinPath(parent, name);
        const platform::LeftoverVerdict done =
            platform::removeOwnLeftoverAt(dirFd, name, path, platform::NotedBy::EarlierRun, kRequestMaker);
        if (done.fate == platform::LeftoverFate::Removed) {
            WriteSvcLog(kSvcLogInfo, "update: removed stale request folder %s", path.c_str());
        } else if (done.fate == platform::LeftoverFate::LeftAlone || done.fate == platform::LeftoverFate::Held) {
            WriteSvcLog(kSvcLogInfo, "update: left %s alone: %s", path.c_str(), done.why.c_str());
        }
    }
    ::close(dirFd);
}

namespace svccmd {

bool UpdateApply(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    const std::string serviceFolder = ServiceProgramFolder();
    const std::string installDir = textArg(args, "install_dir");
    if (!installDir.empty()) {
        std::string given, own;
        if (!FullPathForm(installDir, given) || !FullPathForm(serviceFolder, own) || given != own) {
            return OpFail(err, msg, platform::kAccessDenied, "install_dir must be the service directory");
        }
    }
    if (!platform::isRegularFile(textArg(args, "package_path")) ||
        !platform::isRegularFile(textArg(args, "manifest_path"))) {
        return OpFail(err, msg, platform::kFileNotFound, "package or manifest missing");
    }
    std::lock_guard<std::mutex> lock(g_updateMutex);
    RequestFolder folder;
    UpdateManifest manifest;
    ManifestPackage package;
    if (!checkApplyRequest(args, folder, package, manifest, err, msg)) {
        return false;
    }
    InstalledVersion installed;
    detectInstalledVersion(serviceFolder, installed);
    const std::string oldVersion = formatVersion(installed.version);
    const std::string workDir = ServiceUpdateWorkDir();
    data["version"] = manifest.version;
    data["old_version"] = oldVersion;
    data["work_dir"] = workDir;
    if (packageTouchesService(package)) {
        data["applied"] = false;
        data["requires_elevation"] = true;
        data["message"] = "service exe cannot update itself";
        return true;
    }
    ApplyOptions options;
    options.workDir = workDir;
    options.progress = [](const std::string &stage) { WriteOpLog(kSvcLogInfo, "update: %s", stage.c_str()); };
    std::string error;
    if (!applyUpdate(serviceFolder, folder.file("files.zip"), package, oldVersion, manifest.version, options,
                     error)) {
        err = 29;
        msg = "apply failed: " + error;
        return false;
    }
    data["applied"] = true;
    data["requires_elevation"] = false;
    data["reboot_required"] = false;
    data["message"] = "ok";
    return true;
}

bool UpdateRollback(const Json::Value &, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    std::lock_guard<std::mutex> lock(g_updateMutex);
    std::string error;
    if (!rollbackUpdate(ServiceProgramFolder(), ServiceUpdateWorkDir(), error)) {
        err = 29;
        msg = "rollback failed: " + error;
        return false;
    }
    data["rolled_back"] = true;
    data["message"] = "ok";
    return true;
}

} // namespace svccmd
