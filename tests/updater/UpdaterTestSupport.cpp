#include "UpdaterTestSupport.h"

#include "shared/update/ManifestSignature.h"
#include "updater/MainProgramLaunch.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace updatertest {

bool copyUpdaterWithKey(const std::string &path, const dvtest::TestKey &key)
{
    std::string binary = dvtest::readFile(dvtest::builtProgram("dvupdate"));
    const update_engine::ManifestKeySlot &current = update_engine::builtInManifestKeys()[0];
    const std::string builtIn(reinterpret_cast<const char *>(current.blob), current.length);
    const std::size_t at = binary.find(builtIn);
    if (at == std::string::npos || binary.find(builtIn, at + 1) != std::string::npos)
        return false;
    const std::vector<std::uint8_t> blob = key.publicBlob();
    if (blob.size() != builtIn.size())
        return false;
    binary.replace(at, blob.size(), reinterpret_cast<const char *>(blob.data()), blob.size());
    return dvtest::writeFile(path, binary) && ::chmod(path.c_str(), 0755) == 0;
}

bool copyFakeDesktop(const std::string &path, const std::string &tail)
{
    const std::string binary = dvtest::readFile(DV_FAKE_DESKTOP);
    return !binary.empty() && dvtest::writeFile(path, binary + tail) && ::chmod(path.c_str(), 0755) == 0;
}

std::string waitForLines(const std::string &path, int lines, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    for (;;) {
        text = dvtest::readFile(path);
        int count = 0;
        for (const char c : text)
            count += c == '\n';
        if (count >= lines || std::chrono::steady_clock::now() >= deadline)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

pid_t findImage(const std::string &path)
{
    return updater::findProcessByImage(path);
}

void killAndWait(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 250 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace updatertest
