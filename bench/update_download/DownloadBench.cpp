// Downloads a 512 MiB package from a loopback server with downloadPackage
// (transfer, then size and SHA-256 check) and with `curl -s -o` followed by
// `sha256sum` on the same file in the same run, best of three each. Fails
// when downloadPackage takes longer than the two commands together.
//   bench_update_download [work folder, default a new one in the temp folder]
// Needs /usr/bin/curl and /usr/bin/sha256sum.
#include "BenchResult.h"
#include "platform/fs/KnownFolders.h"
#include "shared/update/EngineFiles.h"
#include "shared/update/install/VersionCleanup.h"
#include "shared/update/package/Sha256.h"
#include "updater/check/PackageDownload.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Writes a generated package to the work folder and serves it from a thread of this process, so
// that both sides fetch the same bytes over loopback. Each round times downloadPackage first, then
// curl and sha256sum as child processes, and the quickest time of each side is kept. Both sides
// hand their result to timeIt as a bool, and the first failure ends the rounds with exit status 2.
// Otherwise reportMs decides between 0 and 1.
extern char **environ;

using namespace update_engine;

namespace {

constexpr double kLimit = 1.0;
constexpr int kRounds = 3;
constexpr std::size_t kSize = 512u * 1024u * 1024u;

// Runs a program and waits for it; true only for a normal exit with status 0, so death by a signal
// counts as failure. args[0] must be a full path, because posix_spawn does not search PATH.
bool run(const std::vector<std::string> &args)
{
    // The pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns; a null pointer ends the list.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The digest line is not wanted on the bench's own output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is dropped: the program's error messages still appear.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Serves one file to every GET on 127.0.0.1 with sendfile, one request per
// connection, so that the server costs next to nothing.
class FileServer {
public:
    // Binds with port 0, so the system picks a free port and benches running side by side do not
    // collide. The socket listens before the thread starts, so a client that connects at once
    // waits in the queue.
    explicit FileServer(const std::string &path) : path_(path)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fd_, 4);
        // addr still holds port 0 after the bind; getsockname fills in the chosen one, which url()
        // needs.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: stop_ is set before the shutdown wakes the thread, so the loop sees it,
    // and the socket is closed only after the join, when serve() can no longer use its descriptor.
    ~FileServer()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string &name) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

private:
    void serve()
    {
        while (!stop_) {
            // The wait ends after 100 ms even with no client, so that stop_ is looked at again.
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string head;
            char buf[4096];
            // The blank line that ends the request may arrive split over two reads, so the search
            // runs over all the text gathered so far. The requested path is not looked at.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                head.append(buf, std::size_t(n));
            }
            const int file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(file, &st);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(st.st_size) +
                                      "\r\nConnection: close\r\n\r\n";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            off_t offset = 0;
            // sendfile may send less than asked; it moves offset on by what it sent, and the loop
            // asks for the rest. A result of 0 or -1, as when the client has gone, ends it.
            while (offset < st.st_size && ::sendfile(client, file, &offset, std::size_t(st.st_size - offset)) > 0) {
            }
            ::close(file);
            ::close(client);
        }
    }

    std::string path_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while the server's thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Gives the time in seconds even when the job failed, so callers must look at ok before they use
// it.
double timeIt(const std::function<bool()> &job, bool &ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string work =
        argc > 1 ? argv[1] : joinPath(platform::tempDir(), "dv-download-bench-" + std::to_string(::getpid()));
    if (!createDirectories(work)) {
        std::fprintf(stderr, "cannot create %s\n", work.c_str());
        return 2;
    }
    // Incompressible bytes, as a package archive is.
    std::string data(kSize, '\0');
    unsigned seed = 5;
    // Fills four bytes at a time. kSize is a multiple of 4, so the last copy starts at 536870908
    // and ends exactly at the end of the buffer.
    for (std::size_t i = 0; i < kSize; i += 4) {
        seed = seed * 1664525u + 1013904223u;
        std::memcpy(&data[i], &seed, 4);
    }
    const std::string source = joinPath(work, "files.zip");
    std::string error;
    Sha256Digest digest{};
    // The digest is taken from the bytes in memory, not from the written file, so it states what
    // the download must contain.
    if (!writeFileBytes(source, data, error) || !sha256Bytes(data.data(), data.size(), digest, error)) {
        std::fprintf(stderr, "cannot write the package: %s\n", error.c_str());
        return 2;
    }
    // clear() alone would keep the 512 MiB allocated; shrink_to_fit() asks for them to be given
    // back before the timing.
    data.clear();
    data.shrink_to_fit();
    ManifestPackage package;
    package.id = "full";
    package.url = "files.zip";
    package.size = kSize;
    package.sha256 = digestHex(digest);

    FileServer server(source);
    // The package's url is a bare file name, so the server's address reaches downloadPackage
    // through this one. No latest.json exists: the server would answer a request for it with the
    // package.
    const std::string manifestUrl = server.url("latest.json");
    const std::string ours = joinPath(work, "ours/files.zip");
    const std::string theirs = joinPath(work, "theirs.zip");
    double oursBest = 1e9, theirsBest = 1e9;
    bool ok = true;
    // Both targets are removed before the clock starts, so no round finds an earlier round's copy
    // and the removal is not timed.
    for (int round = 0; round < kRounds && ok; ++round) {
        ::unlink(ours.c_str());
        ::unlink(theirs.c_str());
        const double a = timeIt(
            [&] {
                return updater::downloadPackage(manifestUrl, package, ours, updater::DownloadProgress(),
                                                updater::DownloadCancel(), error);
            },
            ok);
        if (!ok) {
            std::fprintf(stderr, "downloadPackage failed: %s\n", error.c_str());
            break;
        }
        const double b = timeIt(
            [&] {
                // The option --noproxy * keeps curl from taking a proxy out of the environment.
                // The digest is computed only after a successful transfer, and both commands fall
                // within the one time.
                return run({"/usr/bin/curl", "-s", "--noproxy", "*", "-o", theirs, server.url("files.zip")}) &&
                       run({"/usr/bin/sha256sum", theirs});
            },
            ok);
        if (!ok) {
            std::fprintf(stderr, "curl or sha256sum failed\n");
            break;
        }
        oursBest = std::min(oursBest, a);
        theirsBest = std::min(theirsBest, b);
    }
    // A folder named on the command line is kept, with the package and the downloads in it.
    if (argc <= 1)
        deleteDirectoryTree(work);
    if (!ok)
        return 2;
    // The ratio is only printed. The exit status comes from reportMs, which gets milliseconds: 0.8
    // s is passed as 800.
    const double ratio = oursBest / theirsBest;
    std::printf("512 MiB package   downloadPackage %.3f s   curl -o + sha256sum %.3f s   ratio %.2f (limit %.1f)\n",
                oursBest, theirsBest, ratio, kLimit);
    return dvbench::reportMs("update: download 512 MiB vs curl + sha256sum", oursBest * 1e3, theirsBest * 1e3,
                             kLimit)
        ? 0
        : 1;
}
