#include "platform/Sound.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "platform/shell/ShellLaunch.h"

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string soundPlayer()
{
    const char *configured = std::getenv("DOVREL_SOUND_COMMAND");
    if (configured && *configured) {
        return configured;
    }
    for (const char *name : {"paplay", "aplay"}) {
        const std::string found = findProgram(name, currentEnvironment());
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
