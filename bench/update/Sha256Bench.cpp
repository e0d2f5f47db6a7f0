// Hashes one large file with the update engine's SHA-256 and with sha256sum,
// in the same run, and fails when the engine is the slower of the two.
//   bench_update_sha256 [size in MiB, default 256]
#include "BenchResult.h"
#include "platform/fs/KnownFolders.h"
#include "shared/update/package/Sha256.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Writes a file of generated bytes to the temp folder, hashes it three times on each side, engine
// first, and compares the quickest times. The engine runs in this process, while runSha256sum
// starts the tool as a child and reads its digest through a pipe, so the tool's time includes
// starting a process. The two digests must agree before the times are judged. The exit status is 0
// for a pass, 1 for differing digests or a missed limit, and 2 when the file, the engine or the
// tool fails.
extern char **environ;

namespace {

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fixed start value gives the same bytes in every run, and one reused block keeps memory at 1
// MiB whatever the file's size.
bool makeFile(const std::string &path, std::size_t mib)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<unsigned char> block(1024 * 1024);
    unsigned int x = 12345;
    for (std::size_t i = 0; i < mib; ++i) {
        for (auto &b : block) {
            x = x * 1103515245u + 12345u;
            // Takes the top byte of the state: the low bits of such a generator repeat after short
            // cycles, the lowest one merely alternating between 0 and 1.
            b = static_cast<unsigned char>(x >> 24);
        }
        if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) {
            std::fclose(f);
            return false;
        }
    }
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(f) == 0;
}

// Runs sha256sum on the file; gives its hex digest, or "" on failure.
std::string runSha256sum(const std::string &path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string prog = "sha256sum";
    std::vector<char *> argv{prog.data(), const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buf[256];
    ssize_t got;
    // Reads to the end of the output before waiting for the child. The end comes only once no
    // write end is open, hence the parent's own close above.
    while (rc == 0 && (got = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string();
    // The output line starts with the digest, 32 bytes as 64 hex digits; the file's name after it
    // is cut off.
    return out.substr(0, 64);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const std::string path = platform::tempDir() + "/dv-sha256-bench-" + std::to_string(::getpid()) + ".bin";
    // An argument that is no number is read as 0 and refused here too.
    if (mib == 0 || !makeFile(path, mib)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 2;
    }
    double engineBest = 1e9;
    double toolBest = 1e9;
    std::string engineHex;
    std::string toolHex;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        update_engine::Sha256Digest digest{};
        std::string error;
        if (!update_engine::sha256File(path, digest, update_engine::HashProgress(), error)) {
            std::fprintf(stderr, "engine: %s\n", error.c_str());
            ::unlink(path.c_str());
            return 2;
        }
        engineBest = std::min(engineBest, seconds(start));
        engineHex = update_engine::digestHex(digest);

        start = std::chrono::steady_clock::now();
        toolHex = runSha256sum(path);
        toolBest = std::min(toolBest, seconds(start));
    }
    ::unlink(path.c_str());
    if (toolHex.empty()) {
        std::fprintf(stderr, "sha256sum did not run\n");
        return 2;
    }
    std::printf("file %zu MiB\nengine    %.3f s (%.0f MiB/s)\nsha256sum %.3f s (%.0f MiB/s)\n", mib, engineBest,
                mib / engineBest, toolBest, mib / toolBest);
    if (engineHex != toolHex) {
        std::printf("digests differ: %s vs %s\n", engineHex.c_str(), toolHex.c_str());
        return 1;
    }
    const bool ok = dvbench::reportMs("update: sha256 of a file vs sha256sum", engineBest * 1e3, toolBest * 1e3, 1.0);
    std::printf("%s\n", ok ? "PASS: engine at least as fast" : "FAIL: engine slower than sha256sum");
    return ok ? 0 : 1;
}
