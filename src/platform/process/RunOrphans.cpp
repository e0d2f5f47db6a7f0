#include "platform/process/RunOrphans.h"

#include "platform/process/ShutdownList.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

const char kTagName[] = "DOVREL_RUN_TAG=";
constexpr auto kPassEvery = std::chrono::seconds(1);
constexpr int kEndWaitMs = 2000; // the program's end waits this long for killed orphans

struct Reaper {
    std::shared_mutex forks;   // held shared by every fork of an own child, exclusively by a pass
    std::mutex ownMutex;
    std::set<pid_t> own;       // children forked here and not yet waited for
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool kicked = false;
    bool stopping = false;
    std::thread thread;
    std::atomic<bool> started{false};
};

Reaper &reaper()
{
    static Reaper *r = new Reaper; // never destroyed: forks may come while the program ends
    return *r;
}

std::string ownTag()
{
    return std::string(kTagName) + std::to_string(::getpid());
}

bool readSmallFile(const std::string &path, std::string &out, std::size_t limit)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.append(buf, std::size_t(n));
        if (out.size() > limit) {
            break;
        }
    }
    ::close(fd);
    return true;
}

// The children of this process, whichever of its threads they came to.
std::vector<pid_t> childrenOfThisProcess()
{
    std::set<pid_t> found;
    if (DIR *tasks = ::opendir("/proc/self/task")) {
        while (dirent *task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') {
                continue;
            }
            std::string text;
            readSmallFile(std::string("/proc/self/task/") + task->d_name + "/children", text, 1 << 20);
            std::size_t at = 0;
            while (at < text.size()) {
                const std::size_t end = text.find(' ', at);
                const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                if (!word.empty()) {
                    found.insert(pid_t(std::strtol(word.c_str(), nullptr, 10)));
                }
                at = end == std::string::npos ? text.size() : end + 1;
            }
        }
        ::closedir(tasks);
    }
    return std::vector<pid_t>(found.begin(), found.end());
}

// The state letter of `pid` (field 3 of /proc/PID/stat), 0 when gone.
char stateOf(pid_t pid)
{
    std::string stat;
    if (!readSmallFile("/proc/" + std::to_string(pid) + "/stat", stat, 4096)) {
        return 0;
    }
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// True when the environment `pid` started its program with holds this
// process's run tag.
bool carriesOwnTag(pid_t pid)
{
    std::string env;
    return readSmallFile("/proc/" + std::to_string(pid) + "/environ", env, 1 << 20) &&
           orphans_detail::environHolds(env, ownTag());
}

bool isOwn(pid_t pid)
{
    Reaper &r = reaper();
    std::lock_guard<std::mutex> lock(r.ownMutex);
    return r.own.count(pid) > 0;
}

// One pass: reaps the adopted children that ended and kills the tagged
// orphans, waiting a moment for each to go and reaping it.
int pass()
{
    Reaper &r = reaper();
    int killed = 0;
    std::vector<pid_t> waitFor;
    {
        std::unique_lock<std::shared_mutex> noFork(r.forks);
        for (const pid_t pid : childrenOfThisProcess()) {
            if (pid <= 0 || isOwn(pid)) {
                continue; // its own waiter reaps it
            }
            if (stateOf(pid) == 'Z') {
                ::waitpid(pid, nullptr, WNOHANG);
                continue;
            }
            if (carriesOwnTag(pid) && ::kill(pid, SIGKILL) == 0) {
                ++killed;
                waitFor.push_back(pid);
            }
        }
    }
    // The killed ones are reaped as they go (a killed process goes at once);
    // what they leave comes back to this process and goes in the next pass.
    for (const pid_t pid : waitFor) {
        for (int tries = 0; tries < 200; ++tries) {
            const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
            if (done == pid || (done < 0 && errno == ECHILD)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return killed;
}

void loop()
{
    Reaper &r = reaper();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(r.wakeMutex);
            r.wake.wait_for(lock, kPassEvery, [&r] { return r.kicked || r.stopping; });
            if (r.stopping) {
                return;
            }
            r.kicked = false;
        }
        // What the killed ones leave comes back at once: passes follow one
        // another while there is anything to kill.
        for (int round = 0; round < 50 && pass() > 0; ++round) {
        }
    }
}

bool stopReaper(int boundMs)
{
    Reaper &r = reaper();
    {
        std::lock_guard<std::mutex> lock(r.wakeMutex);
        r.stopping = true;
    }
    r.wake.notify_all();
    if (r.thread.joinable()) {
        r.thread.join();
        workerJoined("run orphan reaper");
    }
    // The program ends: every tagged orphan left goes with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(boundMs, kEndWaitMs));
    while (pass() > 0 && std::chrono::steady_clock::now() < deadline) {
    }
    return true;
}

} // namespace

void startRunOrphanReaper()
{
    Reaper &r = reaper();
    if (r.started.exchange(true)) {
        return;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    workerStarted("run orphan reaper");
    r.thread = std::thread(&loop);
    addShutdownStep("run orphan reaper", [](int boundMs) { return stopReaper(boundMs); });
}

void stopRunOrphanReaper(int boundMs)
{
    if (reaper().started.load()) {
        stopReaper(boundMs);
    }
}

std::string runTagEntry()
{
    return ownTag();
}

void runGuardReaped()
{
    Reaper &r = reaper();
    {
        std::lock_guard<std::mutex> lock(r.wakeMutex);
        r.kicked = true;
    }
    r.wake.notify_all();
}

pid_t forkOwnChild()
{
    Reaper &r = reaper();
    std::shared_lock<std::shared_mutex> lock(r.forks);
    const pid_t pid = ::fork();
    if (pid > 0) {
        std::lock_guard<std::mutex> own(r.ownMutex);
        r.own.insert(pid);
    }
    return pid;
}

OwnChildStart::OwnChildStart()
{
    reaper().forks.lock_shared();
}

OwnChildStart::~OwnChildStart()
{
    reaper().forks.unlock_shared();
}

void OwnChildStart::started(pid_t pid)
{
    if (pid > 0) {
        Reaper &r = reaper();
        std::lock_guard<std::mutex> own(r.ownMutex);
        r.own.insert(pid);
    }
}

void ownChildReaped(pid_t pid)
{
    Reaper &r = reaper();
    std::lock_guard<std::mutex> lock(r.ownMutex);
    r.own.erase(pid);
}

namespace orphans_detail {

bool environHolds(const std::string &environ, const std::string &entry)
{
    std::size_t at = 0;
    while (at < environ.size()) {
        const std::size_t end = environ.find('\0', at);
        const std::size_t stop = end == std::string::npos ? environ.size() : end;
        if (stop - at == entry.size() && environ.compare(at, stop - at, entry) == 0) {
            return true;
        }
        at = stop + 1;
    }
    return false;
}

} // namespace orphans_detail

int reapRunOrphansNow()
{
    int killed = 0;
    for (int round = 0; round < 50; ++round) {
        const int now = pass();
        killed += now;
        if (now == 0) {
            break;
        }
    }
    return killed;
}

} // namespace platform
