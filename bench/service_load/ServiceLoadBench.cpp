// A crowd of clients against a real `dovrel_svc run`: CLIENTS threads each
// send REQUESTS pings, one connection per request, through the updater's
// service client (which tries a busy service again after a short pause).
// Prints how many were answered and how many refused, the time taken and
// the slowest request. Goal: every request answered.
//
// Run as root, a flood of connects from uid 65534 (a program the service
// does not serve) runs alongside with --flood. The service's stores, socket
// and log live in a temporary folder.
//
// Usage: bench_service_load DOVREL_SVC [CLIENTS=16] [REQUESTS=250] [--flood]
// Exit 0 when every request was answered.
//
// With --user-loop [PROCESSES=48] (as root) it measures instead how long
// root's ping takes (connect, one request, close), first alone and then
// while a logged-on user (uid 65534 with a runtime folder of its own) holds
// its 3 slots, root holds 3, and PROCESSES processes of that user connect,
// ping and close in a loop. Goal: root's p99 under 100 ms, no busy reply.
//
// With --root-crowd [CLIENTS=16] [REQUESTS=250] (as root) root's CLIENTS
// threads each send REQUESTS mixed requests (reads, a registry value, a
// firewall rule), one connection per request and no retry, first alone and
// then beside a logged-on user that holds its 3 slots while 16 of its
// processes connect, ping and close in a loop. Goal: none of root's
// requests told busy, none left without a reply; p99 of both runs reported.
#include "platform/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeSocket.h"
#include "platform/pipe/PipeClient.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "service/ipc/ClientCheck.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "shared/pipe/ServiceBusy.h"
#include "updater/run/ServiceClient.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Connects in a tight loop as uid 65534, holding up to 200 connections.
[[noreturn]] void flood(const std::string &socketPath)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        _exit(1);
    }
    sockaddr_un addr {};
    unsigned len = 0;
    platform::pipesocket::makeAddress(socketPath, &addr, len);
    std::vector<int> held;
    for (;;) {
        const int fd = platform::pipesocket::openSocket(true);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0) {
            held.push_back(fd);
        } else {
            if (fd >= 0) {
                ::close(fd);
            }
            ::usleep(1000);
        }
        if (held.size() >= 200) {
            for (const int h : held) {
                ::close(h);
            }
            held.clear();
        }
    }
}

const char kPing[] = R"({"id":1,"op":"ping"})";

// One ping on a fresh connection of this process; true when answered, with
// the busy reply counted apart.
bool rawPing(int fd, bool &busy)
{
    std::string frame = "DVDS";
    const std::uint32_t length = sizeof kPing - 1;
    for (int i = 0; i < 4; ++i) {
        frame += char((length >> (8 * i)) & 0xff);
    }
    frame += kPing;
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) {
        return false;
    }
    char reply[4096];
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    busy = got > 8 && std::string(reply + 8, std::size_t(got) - 8).find("service busy") != std::string::npos;
    return got > 8 && !busy;
}

int rawConnect(const std::string &socketPath)
{
    sockaddr_un addr {};
    unsigned len = 0;
    platform::pipesocket::makeAddress(socketPath, &addr, len);
    const int fd = platform::pipesocket::openSocket(false);
    if (fd < 0) {
        return -1;
    }
    timeval tv {5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void becomeUser()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        _exit(1);
    }
}

// The user's connect loop: connect, ping, close, without end.
[[noreturn]] void userLoop(const std::string &socketPath)
{
    becomeUser();
    for (;;) {
        const int fd = rawConnect(socketPath);
        if (fd >= 0) {
            bool busy = false;
            rawPing(fd, busy);
            ::close(fd);
        } else {
            ::usleep(1000);
        }
    }
}

// The user's 3 held connections, each pinged every 5 s to stay open.
[[noreturn]] void userHolder(const std::string &socketPath)
{
    becomeUser();
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        const int fd = rawConnect(socketPath);
        bool busy = false;
        if (fd >= 0 && rawPing(fd, busy)) {
            held.push_back(fd);
        }
    }
    for (;;) {
        ::sleep(5);
        for (const int fd : held) {
            bool busy = false;
            rawPing(fd, busy);
        }
    }
}

// Starts the user's holder of its 3 slots; its process id is added to
// `children`. Waits a moment for it to hold them.
void startUserHolder(const std::string &socketPath, std::vector<pid_t> &children)
{
    const pid_t holder = ::fork();
    if (holder == 0) {
        userHolder(socketPath);
    }
    children.push_back(holder);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// Starts `processes` of the user's connect loops; their process ids are
// added to `children`. Waits a moment for the loop to be under way.
void startUserLoops(const std::string &socketPath, int processes, std::vector<pid_t> &children)
{
    for (int i = 0; i < processes; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            userLoop(socketPath);
        }
        children.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void endChildren(const std::vector<pid_t> &children)
{
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

struct Latencies {
    std::vector<double> ms;
    int busy = 0;
    int failed = 0;
    double percentile(double p)
    {
        if (ms.empty()) {
            return 0;
        }
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, std::size_t(p * double(ms.size())))];
    }
};

// `count` pings of root, one connection each.
Latencies rootPings(int count, const std::vector<platform::PipeConnection *> &keepAlive)
{
    Latencies result;
    for (int i = 0; i < count; ++i) {
        if (i % 200 == 0) {
            for (platform::PipeConnection *pipe : keepAlive) {
                std::string reply;
                writeServiceFrame(pipe, kPing);
                readServiceFrame(pipe, reply, 5000);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        platform::PipeConnection pipe;
        std::string reply;
        const bool sent = platform::PipeClient::connect("dovrel.svc.v1", 10000, pipe) == platform::kOk &&
                          writeServiceFrame(&pipe, kPing) && readServiceFrame(&pipe, reply, 10000);
        pipe.close();
        result.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!sent) {
            ++result.failed;
        } else if (IsBusyReply(reply)) {
            ++result.busy;
        }
    }
    return result;
}

// Root's ping alone, then beside the logged-on user's loop.
int userLoopBench(const std::string &socketPath, int processes)
{
    Latencies alone = rootPings(1000, {});
    std::vector<pid_t> children;
    startUserHolder(socketPath, children);
    std::vector<platform::PipeConnection> rootHeld(3);
    std::vector<platform::PipeConnection *> keepAlive;
    for (platform::PipeConnection &pipe : rootHeld) {
        std::string reply;
        if (platform::PipeClient::connect("dovrel.svc.v1", 10000, pipe) == platform::kOk &&
            writeServiceFrame(&pipe, kPing) && readServiceFrame(&pipe, reply, 10000)) {
            keepAlive.push_back(&pipe);
        }
    }
    startUserLoops(socketPath, processes, children);
    Latencies loaded = rootPings(1000, keepAlive);
    endChildren(children);
    const double p99 = loaded.percentile(0.99), aloneP99 = alone.percentile(0.99);
    std::printf("root alone: p50=%.2f ms p99=%.2f ms max=%.2f ms; beside %d looping processes of a logged-on user "
                "(it holds 3, root holds %zu): p50=%.2f ms p99=%.2f ms max=%.2f ms busy=%d failed=%d\n",
                alone.percentile(0.5), aloneP99, alone.percentile(1.0), processes, keepAlive.size(),
                loaded.percentile(0.5), p99, loaded.percentile(1.0), loaded.busy, loaded.failed);
    const bool ok = p99 < 100.0 && loaded.busy == 0 && loaded.failed == 0 && keepAlive.size() == 3;
    std::printf("bench-result: root's ping p99 beside %d looping processes of a logged-on user | %.2f ms | %.2f ms "
                "alone | %.1f | < 100 ms, none busy | %s\n",
                processes, p99, aloneP99, aloneP99 > 0 ? p99 / aloneP99 : 0.0, ok ? "ok" : "FAIL");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// Root's mixed requests: reads, a machine registry value and a firewall rule.
const char *const kMixedRequests[] = {
    R"({"id":1,"op":"ping"})",
    R"({"id":2,"op":"service.status"})",
    R"({"id":3,"op":"registry.get","args":{"hive":"HKLM",)"
    R"("key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen"}})",
    R"({"id":4,"op":"registry.set","args":{"hive":"HKLM",)"
    R"("key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen",)"
    R"("type":"dword","data":1}})",
    R"({"id":5,"op":"firewall.addRule","args":{"name":"bench-load","port":"8080"}})",
};

// `clients` threads of root, each `requests` mixed requests, one connection
// per request, no retry.
Latencies rootCrowd(int clients, int requests)
{
    std::vector<Latencies> each(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&each, c, requests] {
            Latencies &mine = each[std::size_t(c)];
            for (int r = 0; r < requests; ++r) {
                const std::size_t kinds = sizeof kMixedRequests / sizeof *kMixedRequests;
                const char *request = kMixedRequests[std::size_t(c + r) % kinds];
                const auto t0 = std::chrono::steady_clock::now();
                platform::PipeConnection pipe;
                std::string reply;
                const bool answered = platform::PipeClient::connect("dovrel.svc.v1", 10000, pipe) == platform::kOk &&
                                      writeServiceFrame(&pipe, request) && readServiceFrame(&pipe, reply, 10000);
                pipe.close();
                mine.ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (!answered) {
                    ++mine.failed;
                } else if (IsBusyReply(reply)) {
                    ++mine.busy;
                }
            }
        });
    }
    Latencies all;
    for (int c = 0; c < clients; ++c) {
        threads[std::size_t(c)].join();
        const Latencies &mine = each[std::size_t(c)];
        all.ms.insert(all.ms.end(), mine.ms.begin(), mine.ms.end());
        all.busy += mine.busy;
        all.failed += mine.failed;
    }
    return all;
}

// Root's crowd alone, then beside a logged-on user holding its 3 slots while
// 16 of its processes connect in a loop.
int rootCrowdBench(const std::string &socketPath, int clients, int requests)
{
    constexpr int kUserProcesses = 16;
    Latencies alone = rootCrowd(clients, requests);
    std::vector<pid_t> children;
    startUserHolder(socketPath, children);
    startUserLoops(socketPath, kUserProcesses, children);
    Latencies loaded = rootCrowd(clients, requests);
    endChildren(children);
    const double p99 = loaded.percentile(0.99), aloneP99 = alone.percentile(0.99);
    std::printf("root's %d clients x %d mixed requests alone: p50=%.2f ms p99=%.2f ms max=%.2f ms busy=%d lost=%d; "
                "beside %d looping processes of a logged-on user holding 3 slots: p50=%.2f ms p99=%.2f ms "
                "max=%.2f ms busy=%d lost=%d\n",
                clients, requests, alone.percentile(0.5), aloneP99, alone.percentile(1.0), alone.busy, alone.failed,
                kUserProcesses, loaded.percentile(0.5), p99, loaded.percentile(1.0), loaded.busy, loaded.failed);
    const bool ok = loaded.busy == 0 && loaded.failed == 0 && alone.busy == 0 && alone.failed == 0;
    std::printf("bench-result: root's %d x %d mixed requests, p99 beside %d looping processes of a logged-on user | "
                "%.2f ms | %.2f ms alone | %.1f | none busy, none lost | %s\n",
                clients, requests, kUserProcesses, p99, aloneP99, aloneP99 > 0 ? p99 / aloneP99 : 0.0,
                ok ? "ok" : "FAIL");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DOVREL_SVC [CLIENTS=16] [REQUESTS=250] [--flood]\n", argv[0]);
        return 2;
    }
    const std::string service = argv[1];
    int clients = 16, requests = 250;
    bool withFlood = false, withUserLoop = false, withRootCrowd = false;
    std::vector<int> numbers;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--user-loop") {
            withUserLoop = true;
        } else if (std::string(argv[i]) == "--root-crowd") {
            withRootCrowd = true;
        } else if (std::string(argv[i]) == "--flood") {
            withFlood = true;
        } else {
            numbers.push_back(std::atoi(argv[i]));
        }
    }
    if (numbers.size() > 0 && numbers[0] > 0) {
        clients = numbers[0];
    }
    if (numbers.size() > 1 && numbers[1] > 0) {
        requests = numbers[1];
    }
    const bool root = ::geteuid() == 0;
    if ((withFlood || withUserLoop || withRootCrowd) && !root) {
        std::fprintf(stderr, "--flood, --user-loop and --root-crowd need root (their crowds run as uid 65534)\n");
        return withUserLoop || withRootCrowd ? 77 : 2;
    }

    // A private world for the service.
    char work[] = "/tmp/dv-service-load-XXXXXX";
    if (!::mkdtemp(work)) {
        std::perror("mkdtemp");
        return 1;
    }
    ::chmod(work, 0755);
    const std::string dir = work;
    ::setenv("DOVREL_PIPE_DIR", (dir + "/pipe").c_str(), 1);
    ::setenv("DOVREL_MACHINE_PIPE_DIR", (dir + "/pipe").c_str(), 1);
    ::setenv("DOVREL_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    ::setenv("DOVREL_FIREWALL_FILE", (dir + "/firewall/firewall.json").c_str(), 1);
    ::setenv("ProgramData", (dir + "/programdata").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    ::setenv("DOVREL_PKCHECK", (dir + "/none/pkcheck").c_str(), 1);
    // The logged-on user of --user-loop: uid 65534 with a runtime folder of its own.
    ::setenv("DOVREL_RUN_DIR", (dir + "/run").c_str(), 1);
    platform::makeDirs(dir + "/run/user/65534");
    if (root) {
        [[maybe_unused]] int owned = ::chown((dir + "/run/user/65534").c_str(), 65534, 65534);
    }
    // Not root: the service runs as this user and serves this program by its
    // path; with --user-loop the user's processes are this program too.
    if (!root || withUserLoop || withRootCrowd) {
        platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue,
                                      platform::ownExecutablePath(), platform::RegView::View64);
    }

    pid_t svc = -1;
    {
        std::string program = service, verb = "run";
        char *svcArgv[] = {program.data(), verb.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&svc, program.c_str(), &actions, nullptr, svcArgv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            std::fprintf(stderr, "cannot start %s\n", service.c_str());
            return 1;
        }
    }
    bool up = false;
    for (int i = 0; i < 500 && !up; ++i) {
        std::string error;
        updater::pingUpdateService(up, error);
        if (!up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!up) {
        std::fprintf(stderr, "the service did not answer\n");
        ::kill(svc, SIGKILL);
        ::waitpid(svc, nullptr, 0);
        return 1;
    }
    std::string socketPath;
    platform::pipeSocketPath("dovrel.svc.v1", socketPath);
    ::chmod(platform::parentPath(socketPath).c_str(), 0755);
    if (withUserLoop || withRootCrowd) {
        const int status = withRootCrowd ? rootCrowdBench(socketPath, clients, requests)
                                         : userLoopBench(socketPath, numbers.empty() || numbers[0] <= 0 ? 48 : numbers[0]);
        ::kill(svc, SIGTERM);
        ::waitpid(svc, nullptr, 0);
        const std::string rm = "rm -rf '" + dir + "'";
        [[maybe_unused]] int ignored = std::system(rm.c_str());
        return status;
    }
    pid_t flooder = -1;
    if (withFlood) {
        flooder = ::fork();
        if (flooder == 0) {
            flood(socketPath);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    std::atomic<int> answered {0}, refused {0};
    std::vector<std::int64_t> slowest(std::size_t(clients), 0);
    const std::int64_t start = platform::monotonicMs();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int r = 0; r < requests; ++r) {
                const std::int64_t t0 = platform::monotonicMs();
                Json::Value data;
                std::string error;
                if (updater::callUpdateService("ping", Json::Value(Json::objectValue), data, error, 5000)) {
                    ++answered;
                } else if (++refused == 1) {
                    std::fprintf(stderr, "first refusal: %s\n", error.c_str());
                }
                slowest[std::size_t(c)] = std::max(slowest[std::size_t(c)], platform::monotonicMs() - t0);
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    const std::int64_t elapsed = platform::monotonicMs() - start;

    if (flooder > 0) {
        ::kill(flooder, SIGKILL);
        ::waitpid(flooder, nullptr, 0);
    }
    ::kill(svc, SIGTERM);
    ::waitpid(svc, nullptr, 0);
    const std::string rm = "rm -rf '" + dir + "'";
    [[maybe_unused]] int ignored = std::system(rm.c_str());

    std::printf("clients=%d requests=%d%s answered=%d refused=%d time=%lld ms slowest=%lld ms\n", clients, requests,
                withFlood ? " flood=on" : "", answered.load(), refused.load(), static_cast<long long>(elapsed),
                static_cast<long long>(*std::max_element(slowest.begin(), slowest.end())));
    return refused.load() == 0 ? 0 : 1;
}
