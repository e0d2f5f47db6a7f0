/*
 * Installs and removes the service's polkit policy file. Installing makes the folder chain, writes
 * the file atomically and then sets its mode, stopping at the first error.
 */
#include "service/host/PolkitPolicy.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "service/TrustedEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPolicyFileName[] = "org.dovrel.service.policy";

std::string actionsFolder()
{
    const std::string over = TrustedEnvPath("DOVREL_POLKIT_ACTIONS_DIR");
    return over.empty() ? "/usr/share/polkit-1/actions" : over;
}

// Makes the folder and every missing one above it with mode 0755, whatever
// the umask of whoever runs the install: polkit's daemon must read them.
platform::Error makeReadableFolders(const std::string &folder)
{
    struct stat st {};
    // An existing folder ends the recursion and keeps its mode.
    if (::stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? platform::kOk : platform::kAlreadyExists;
    }
    const std::string parent = platform::parentPath(folder);
    // The comparison ends the climb at a path that is its own parent.
    if (!parent.empty() && parent != folder) {
        const platform::Error err = makeReadableFolders(parent);
        if (err != platform::kOk) {
            return err;
        }
    }
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return platform::lastError();
    }
    // mkdir's mode is narrowed by the umask: 0755 under 077 becomes 0700, so the mode is set again
    // here.
    return ::chmod(folder.c_str(), 0755) == 0 ? platform::kOk : platform::lastError();
}

} // namespace

std::string PolkitPolicyPath()
{
    return platform::joinPath(actionsFolder(), kPolicyFileName);
}

platform::Error InstallPolkitPolicy()
{
    const platform::Error made = makeReadableFolders(actionsFolder());
    if (made != platform::kOk) {
        return made;
    }
    const std::string path = PolkitPolicyPath();
    const platform::Error err = platform::writeFileAtomic(path, kPolkitPolicyText);
    if (err != platform::kOk) {
        return err;
    }
    // Sets the mode outright, so it does not depend on how the atomic write created the file.
    return ::chmod(path.c_str(), 0644) == 0 ? platform::kOk : platform::lastError();
}

platform::Error RemovePolkitPolicy()
{
    // A file that is already gone counts as removed, so the removal can be repeated.
    if (::unlink(PolkitPolicyPath().c_str()) == 0 || errno == ENOENT) {
        return platform::kOk;
    }
    return platform::lastError();
}
