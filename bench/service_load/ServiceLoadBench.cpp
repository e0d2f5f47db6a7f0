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
#include "platform/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeSocket.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "service/ipc/ClientCheck.h"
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DOVREL_SVC [CLIENTS=16] [REQUESTS=250] [--flood]\n", argv[0]);
        return 2;
    }
    const std::string service = argv[1];
    int clients = 16, requests = 250;
    bool withFlood = false;
    std::vector<int> numbers;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--flood") {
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
    if (withFlood && !root) {
        std::fprintf(stderr, "--flood needs root (the flood runs as uid 65534)\n");
        return 2;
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
    ::setenv("DOVREL_PKCHECK", (dir + "/no-pkcheck").c_str(), 1);
    // Not root: the service runs as this user and serves this program by its path.
    if (!root) {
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
