#include "service/ipc/ClientCheck.h"

#include "platform/fs/Paths.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "service/CallerLog.h"
#include "service/SvcLog.h"
#include "service/ipc/RefusalLog.h"
#include "shared/pipe/PipeEnvelope.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/stat.h>

const char kServiceKey[] = "SOFTWARE\\Dovrel\\Service";
const char kClientPathValue[] = "ClientPath";

namespace {

// The kernel reports a client's program with every symbolic link resolved,
// so the recorded path is compared in the same form when it resolves. A
// relative recorded path is left as it is: resolved against the service's
// working folder it would trust whatever program sits there, while the
// kernel's absolute paths never equal it.
std::string realPathOrAsGiven(const std::string &path)
{
    char buffer[PATH_MAX];
    if (platform::isAbsolutePath(path) && ::realpath(path.c_str(), buffer)) {
        return buffer;
    }
    return path;
}

// The folder part up to and including the last "/", "" when there is none.
std::string folderWithSeparator(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The recorded path, or the desktop program beside the service program when
// none is recorded.
std::string clientPathOr(const std::string &recorded)
{
    if (!recorded.empty()) {
        return recorded;
    }
    const std::string self = platform::ownExecutablePath();
    const std::size_t slash = self.find_last_of('/');
    return DefaultClientPath(slash == std::string::npos ? std::string() : self.substr(0, slash));
}

// Repeated lines about one peer (its user and program) are written once per
// interval; the next one tells how many were left out.
bool logOnce(const char *kind, const platform::PeerIdentity &peer, std::string &note)
{
    std::uint64_t skipped = 0;
    if (!ShouldLogRefusal(std::string(kind) + ":" + std::to_string(peer.uid) + ":" + peer.programPath, skipped)) {
        return false;
    }
    note = skipped ? "（此前 " + std::to_string(skipped) + " 次未记录）" : std::string();
    return true;
}

} // namespace

std::string MakeRefusedClientReply()
{
    return MakeErrorReply(Json::Value(), platform::kAccessDenied, "access denied: program not allowed to use the service");
}

bool SamePath(const std::string &a, const std::string &b)
{
    return a == b;
}

std::string DefaultClientPath(const std::string &folder)
{
    const std::string name = platform::programFileName(platform::Program::Desktop);
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ReadClientPath()
{
    platform::RegValue value;
    if (platform::Registry::getValue(platform::Hive::LocalMachine, kServiceKey, kClientPathValue, value,
                                     platform::RegView::View64) == platform::kOk &&
        value.type == platform::RegType::Sz) {
        return clientPathOr(value.text);
    }
    return clientPathOr(std::string());
}

std::string CachedServiceText(const char *valueName)
{
    struct Cache {
        std::mutex mutex;
        bool valid = false;
        std::string hive;
        bool exists = false;
        struct stat st {};
        std::map<std::string, std::string> texts;
    };
    static Cache cache;
    const std::string hive = platform::Registry::hiveFilePath(platform::Hive::LocalMachine);
    struct stat st {};
    const bool exists = ::stat(hive.c_str(), &st) == 0;
    const auto sameFile = [&]() {
        return cache.valid && cache.hive == hive && cache.exists == exists &&
               (!exists || (cache.st.st_dev == st.st_dev && cache.st.st_ino == st.st_ino &&
                            cache.st.st_size == st.st_size && cache.st.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                            cache.st.st_mtim.tv_nsec == st.st_mtim.tv_nsec));
    };
    {
        std::lock_guard<std::mutex> guard(cache.mutex);
        if (!sameFile()) {
            cache.texts.clear();
            cache.valid = true;
            cache.hive = hive;
            cache.exists = exists;
            cache.st = st;
        }
        const auto found = cache.texts.find(valueName);
        if (found != cache.texts.end()) {
            return found->second;
        }
    }
    // Read outside the cache's lock, so that no connection's lookup waits for
    // another's read. With no hive there is nothing to read.
    std::string text;
    platform::RegValue value;
    if (exists &&
        platform::Registry::getValue(platform::Hive::LocalMachine, kServiceKey, valueName, value,
                                     platform::RegView::View64) == platform::kOk &&
        value.type == platform::RegType::Sz) {
        text = value.text;
    }
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (sameFile()) {
        cache.texts.emplace(valueName, text);
    }
    return text;
}

bool CheckPipeClient(const platform::PipeConnection &pipe, std::string &imagePath, std::uint32_t &pid)
{
    imagePath.clear();
    pid = 0;
    const platform::PeerIdentity &peer = pipe.peer();
    std::string note;
    if (!peer.known) {
        if (logOnce("unknown", peer, note)) {
            WriteSvcLog(kSvcLogWarn, "取客户端 PID 失败%s%s", Win32ErrorText(platform::kErrorBadPipe).c_str(),
                        note.c_str());
        }
        return false;
    }
    pid = peer.pid;
    if (peer.pid == 0 || peer.programPath.empty()) {
        if (logOnce("nopath", peer, note)) {
            WriteSvcLog(kSvcLogWarn, "取客户端路径失败（pid=%lu）%s%s", static_cast<unsigned long>(peer.pid),
                        Win32ErrorText(platform::kAccessDenied).c_str(), note.c_str());
        }
        return false;
    }
    imagePath = peer.programPath;

    const std::string recorded = clientPathOr(CachedServiceText(kClientPathValue));
    const std::string resolved = realPathOrAsGiven(recorded);
    if (SamePath(imagePath, resolved)) {
        return true;
    }
    const std::string folder = folderWithSeparator(resolved);
    if (!folder.empty()) {
        const std::string updater = folder + platform::programFileName(platform::Program::Updater);
        const std::string saver = folder + platform::programFileName(platform::Program::Saver);
        if (SamePath(imagePath, updater) || SamePath(imagePath, saver)) {
            return true;
        }
    }
    if (peer.elevated()) {
        if (logOnce("elevated", peer, note)) {
            WriteSvcLog(kSvcLogInfo, "放行非白名单客户端（管理员）：%s%s", imagePath.c_str(), note.c_str());
        }
        return true;
    }
    if (logOnce("refused", peer, note)) {
        // Many programs of one user are still a few lines a minute.
        WriteCallerLog(peer.uid, kSvcLogWarn, "拒绝客户端：%s（白名单 %s）（uid=%lu）%s", imagePath.c_str(),
                       recorded.c_str(), static_cast<unsigned long>(peer.uid), note.c_str());
    }
    return false;
}
