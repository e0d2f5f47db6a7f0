// The time from SIGTERM to the exit of a real `dovrel_svc run` while one
// client stays connected after a ping and another waits for a
// component-store analysis whose tool (a script at the emulated Windows
// folder's System32/Dism) would run 60 s. RUNS stops are timed; the slowest
// is compared with the 4 s the stop may take.
//
// Usage: bench_service_stop DOVREL_SVC [RUNS=5]
// Exit 0 when every stop ended within 4 s and left no tool running.
#include "BenchResult.h"
#include "platform/Clock.h"
#include "platform/fs/Paths.h"
#include "platform/pipe/PipeClient.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "service/ipc/ClientCheck.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

constexpr double kStopBoundMs = 4000;

bool writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        return false;
    }
    // A short write still reaches the fclose below, and fclose counts too because buffered bytes
    // may fail only when they are flushed.
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

pid_t pidIn(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        return 0;
    }
    // A missing, empty or unreadable file gives 0, which callers take as "no process yet", so a
    // file the script has created but not filled just means another poll.
    int pid = 0;
    if (std::fscanf(f, "%d", &pid) != 1) {
        pid = 0;
    }
    std::fclose(f);
    return pid_t(pid);
}

// Polls every 10 ms and checks once more at the end. Only the sleeps count towards `ms`: 10000
// means 1000 sleeps, and the time spent inside the condition comes on top.
bool waitUntil(int ms, bool (*condition)(const std::string &), const std::string &arg)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (condition(arg)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition(arg);
}

// The unused argument gives this the signature waitUntil takes.
bool serviceAccepts(const std::string &)
{
    platform::PipeConnection probe;
    return platform::PipeClient::connect(kServicePipeName, 50, probe) == platform::kOk;
}

bool toolRuns(const std::string &dir)
{
    return pidIn(dir + "/sleep.pid") > 0;
}

// One stop: the time from SIGTERM to the exit in ms, -1 when something failed.
double timeOneStop(const std::string &service, const std::string &dir, bool &toolLeft)
{
    // Ids left from the previous run would make toolRuns true at once, and SIGTERM would go out
    // before this run's tool had started.
    std::remove((dir + "/dism.pid").c_str());
    std::remove((dir + "/sleep.pid").c_str());
    pid_t svc = -1;
    std::string program = service, verb = "run";
    char *argv[] = {program.data(), verb.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&svc, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0 || !waitUntil(10000, serviceAccepts, std::string())) {
        std::fprintf(stderr, "the service did not come up\n");
        // Without a successful spawn `svc` is still -1, and kill(-1) would signal every process
        // this user may signal.
        if (rc == 0) {
            ::kill(svc, SIGKILL);
            ::waitpid(svc, nullptr, 0);
        }
        return -1;
    }
    // Both connections live until the function returns, so they are still open on this side while
    // the service stops.
    platform::PipeConnection idle, busy;
    std::string reply;
    platform::PipeClient::connect(kServicePipeName, 1000, idle);
    writeServiceFrame(&idle, MakeServiceRequest("ping"));
    // Waiting for the reply means the service has already served this client before it goes idle.
    readServiceFrame(&idle, reply, 5000);
    platform::PipeClient::connect(kServicePipeName, 1000, busy);
    // The reply is not read, so the request is still pending when SIGTERM arrives.
    writeServiceFrame(&busy, MakeServiceRequest("clean.winsxs.analyze"));
    if (!waitUntil(10000, toolRuns, dir)) {
        std::fprintf(stderr, "the tool did not start\n");
    }
    const std::int64_t start = platform::monotonicMs();
    ::kill(svc, SIGTERM);
    // A signal can interrupt the wait; without the retry the clock would stop before the service
    // had exited.
    while (::waitpid(svc, nullptr, 0) < 0 && errno == EINTR) {
    }
    const double took = double(platform::monotonicMs() - start);
    const pid_t tool = pidIn(dir + "/dism.pid");
    const pid_t sleeper = pidIn(dir + "/sleep.pid");
    // A killed process may take a moment to be gone.
    for (int waited = 0; waited <= 2000; waited += 10) {
        // The shell and its sleep are checked separately, since ending the shell alone leaves the
        // sleep running. This grace of about 2 s is not part of `took`.
        toolLeft = (tool > 0 && platform::processExists(tool)) || (sleeper > 0 && platform::processExists(sleeper));
        if (!toolLeft) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An id of 0 must be skipped: kill(0) would signal the bench's own process group.
    if (tool > 0) {
        ::kill(tool, SIGKILL);
    }
    if (sleeper > 0) {
        ::kill(sleeper, SIGKILL);
    }
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DOVREL_SVC [RUNS=5]\n", argv[0]);
        return 2;
    }
    const std::string service = argv[1];
    // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all fall back to 5 runs.
    const int runs = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 5;

    char work[] = "/tmp/dv-service-stop-XXXXXX";
    if (!::mkdtemp(work)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = work;
    ::setenv("DOVREL_PIPE_DIR", (dir + "/pipe").c_str(), 1);
    ::setenv("DOVREL_MACHINE_PIPE_DIR", (dir + "/pipe").c_str(), 1);
    ::setenv("DOVREL_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    ::setenv("DOVREL_FIREWALL_FILE", (dir + "/firewall/firewall.json").c_str(), 1);
    ::setenv("ProgramData", (dir + "/programdata").c_str(), 1);
    ::setenv("SystemRoot", (dir + "/windows").c_str(), 1);
    ::setenv("DOVREL_RUN_DIR", (dir + "/run").c_str(), 1);
    platform::makeDirs(dir + "/windows/System32");
    const std::string tool = dir + "/windows/System32/Dism";
    // sleep.pid is written last, so once toolRuns sees it dism.pid is there as well. The final
    // wait keeps the shell alive as long as its sleep.
    if (!writeText(tool, "#!/bin/sh\necho $$ > '" + dir + "/dism.pid'\nsleep 60 &\necho $! > '" + dir +
                             "/sleep.pid'\nwait\n") ||
        ::chmod(tool.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot write the tool\n");
        return 1;
    }
    if (::geteuid() != 0) {
        // The service runs as this user and serves this program by its path.
        platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kClientPathValue,
                                      platform::ownExecutablePath(), platform::RegView::View64);
    }
    double slowest = 0;
    double total = 0;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        bool toolLeft = false;
        const double took = timeOneStop(service, dir, toolLeft);
        if (took < 0 || toolLeft) {
            std::fprintf(stderr, "run %d: %s\n", i + 1, took < 0 ? "failed" : "the tool outlived the service");
            ok = false;
            continue;
        }
        std::printf("run %d: stopped in %.0f ms\n", i + 1, took);
        slowest = took > slowest ? took : slowest;
        total += took;
    }
    std::printf("mean %.0f ms, slowest %.0f ms over %d runs\n", runs ? total / runs : 0.0, slowest, runs);
    // The report comes before `ok` in the condition, so its line is printed even after a failed
    // run.
    ok = dvbench::reportMs("dovrel_svc stop (idle client + 60 s tool), slowest of runs vs the 4 s bound", slowest,
                           kStopBoundMs, 1.0) &&
         ok;
    const std::string rm = "rm -rf '" + dir + "'";
    [[maybe_unused]] int ignored = std::system(rm.c_str());
    return ok ? 0 : 1;
}
