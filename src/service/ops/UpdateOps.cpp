#include "service/ops/UpdateOps.h"

#include "platform/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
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
#include "shared/update/settings/UpdateSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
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
        if (::mkdir(path_.c_str(), 0700) != 0) {
            path_.clear();
            return false;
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

// The checks of an apply request before anything is installed. The archive
// to install and the chosen package come back on success.
bool checkApplyRequest(const Json::Value &args, const RequestFolder &folder, ManifestPackage &package,
                       UpdateManifest &manifest, std::uint32_t &err, std::string &msg)
{
    const std::string packagePath = textArg(args, "package_path");
    const std::string manifestPath = textArg(args, "manifest_path");
    const std::string archive = folder.file("files.zip");
    const std::string manifestCopy = folder.file("manifest.json");
    platform::Error copyErr = platform::kOk;
    if (!copyFileOver(packagePath, archive, copyErr)) {
        return OpFail(err, msg, copyErr == platform::kOk ? platform::kGeneralFailure : copyErr,
                      "copy package failed");
    }
    if (!copyFileOver(manifestPath, manifestCopy, copyErr) ||
        !copyFileOver(manifestPath + ".sig", manifestCopy + ".sig", copyErr)) {
        return OpFail(err, msg, platform::kInvalidData, "manifest signature invalid");
    }
    std::string bytes, signature, error;
    if (!readFileBytes(manifestCopy, bytes, error) || !readFileBytes(manifestCopy + ".sig", signature, error)) {
        err = platform::kInvalidData;
        msg = "read manifest failed: " + error;
        return false;
    }
    if (!verifyManifestSignature(bytes, signature, error)) {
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
    Sha256Digest digest {};
    if (!sha256File(archive, digest, HashProgress(), error)) {
        err = 30;
        msg = "hash package failed: " + error;
        return false;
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
    const std::string parent = joinPath(ServiceUpdateWorkDir(), "service");
    DIR *dir = ::opendir(parent.c_str());
    if (!dir) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        if (pid != long(::getpid()) && !(pid > 0 && platform::processExists(pid_t(pid)))) {
            stale.push_back(joinPath(parent, name));
        }
    }
    ::closedir(dir);
    for (const std::string &path : stale) {
        deleteDirectoryTree(path);
        if (::rmdir(path.c_str()) != 0 && errno == ENOTDIR) {
            ::unlink(path.c_str());
        }
        WriteSvcLog(kSvcLogInfo, "update: removed stale request folder %s", path.c_str());
    }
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
    if (!folder.create()) {
        return OpFail(err, msg, platform::kAccessDenied, "cannot create service work dir");
    }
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
    options.progress = [](const std::string &stage) { WriteSvcLog(kSvcLogInfo, "update: %s", stage.c_str()); };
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
