// An "update.apply" request past the service's gate, as the service checks
// it again before it installs anything: the install folder it names, the
// manifest and its signature read in place, the package. The input holds, in
// chunks, the install folder, the manifest, its signature and the package.
// What it promises: a request whose manifest no built-in key signed is
// refused with an error and a message, leaves no request folder behind and
// installs nothing; and the full form of a path it compares the install
// folder with folds "." and ".." as the C++ library's lexical form does.
#include "FuzzSupport.h"

#include "service/ops/UpdateOps.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <unistd.h>

namespace service_update_request_target {

namespace {

std::string g_dir;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("service_update_request", what);
    }
}

// The lexical full form of a path, without a trailing "/" (but for "/").
std::string judgedForm(const std::string &path)
{
    std::filesystem::path p(path);
    if (p.is_relative()) {
        p = std::filesystem::current_path() / p;
    }
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool hasEntries(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    bool any = false;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        any = any || (name != "." && name != "..");
    }
    ::closedir(dir);
    return any;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = dvfuzz::privatePath("request");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string installDir = dvfuzz::takeChunk(data, size);
    const std::string manifest = dvfuzz::takeChunk(data, size);
    const std::string signature = dvfuzz::takeChunk(data, size);
    const std::string package(reinterpret_cast<const char *>(data), size);
    // (Blanks and control characters at a name's end are the path reader's
    // own business; the lexical judge knows none of that.)
    const bool plain = std::all_of(installDir.begin(), installDir.end(), [](char c) { return c > ' ' && c != '\x7f'; });
    if (plain && !installDir.empty()) {
        std::string full;
        check(FullPathForm(installDir, full), "a path has no full form");
        check(withoutSlash(full) == judgedForm(installDir), "a path's full form folds otherwise");
    }
    const std::string manifestPath = g_dir + "/manifest.json";
    const std::string packagePath = g_dir + "/files.zip";
    if (!dvfuzz::writeFile(manifestPath, manifest) || !dvfuzz::writeFile(manifestPath + ".sig", signature) ||
        !dvfuzz::writeFile(packagePath, package)) {
        return 0;
    }
    Json::Value args(Json::objectValue);
    args["install_dir"] = installDir.empty() ? ServiceProgramFolder() : installDir;
    args["manifest_path"] = manifestPath;
    args["package_path"] = packagePath;
    args["package_sha256"] = std::string(64, 'a');
    args["version"] = "9.9.9.9";
    Json::Value reply;
    std::uint32_t err = 0;
    std::string msg;
    const bool applied = svccmd::UpdateApply(args, reply, err, msg);
    check(!applied && err != 0 && !msg.empty(), "a request no built-in key signed is not refused with a reason");
    check(!hasEntries(ServiceUpdateWorkDir() + "/service"), "a refused request left its folder behind");
    check(!hasEntries(ServiceUpdateWorkDir() + "/backup"), "a refused request installed something");
    return 0;
}

} // namespace service_update_request_target
