#include "service/host/PolkitPolicy.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPolicyFileName[] = "org.dovrel.service.policy";

std::string actionsFolder()
{
    const char *over = std::getenv("DOVREL_POLKIT_ACTIONS_DIR");
    return over && *over ? over : "/usr/share/polkit-1/actions";
}

} // namespace

std::string PolkitPolicyPath()
{
    return platform::joinPath(actionsFolder(), kPolicyFileName);
}

platform::Error InstallPolkitPolicy()
{
    if (!platform::makeDirs(actionsFolder())) {
        return platform::lastError();
    }
    const std::string path = PolkitPolicyPath();
    const platform::Error err = platform::writeFileAtomic(path, kPolkitPolicyText);
    if (err != platform::kOk) {
        return err;
    }
    return ::chmod(path.c_str(), 0644) == 0 ? platform::kOk : platform::lastError();
}

platform::Error RemovePolkitPolicy()
{
    if (::unlink(PolkitPolicyPath().c_str()) == 0 || errno == ENOENT) {
        return platform::kOk;
    }
    return platform::lastError();
}
