#include "platform/Sound.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string soundFindInPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string all = path && *path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        const std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = joinPath(dir, name);
            if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::string();
}

std::string soundPlayer()
{
    const char *configured = std::getenv("DOVREL_SOUND_COMMAND");
    if (configured && *configured) {
        return configured;
    }
    for (const char *name : {"paplay", "aplay"}) {
        const std::string found = soundFindInPath(name);
        if (!found.empty()) {
            return found;
        }
    }
    return std::string();
}

} // namespace

bool Sound::playWavAsync(const char *data, std::size_t size)
{
    if (!data || size == 0) {
        return false;
    }
    const std::string player = soundPlayer();
    if (player.empty()) {
        return false;
    }
    // One file per play: a player still reading an earlier file keeps it.
    // The runtime folder is private to the user, so nobody can swap the file.
    static std::atomic<unsigned> counter{0};
    const std::string dir = joinPath(runtimeDir(), "dovrel");
    ::mkdir(dir.c_str(), 0700);
    const std::string file = joinPath(dir, "sound-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter.fetch_add(1) % 4) + ".wav");
    if (writeFileAtomic(file, std::string(data, size)) != kOk) {
        return false;
    }
    return startDetachedAs(nullptr, player, {file}, currentEnvironment()) == kOk;
}

} // namespace platform
