#include "support/PrivateXServer.h"

#include "support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dvtest {

namespace {

// Starts the server args[0] (Xvfb, Xvnc) with `args` (its display number to
// be written to the pipe's end named in them) and waits up to a minute for the number. The number, or an
// empty string with the server ended when it gave none.
std::string startOnce(std::vector<std::string> args, pid_t &pid)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::string();
    }
    // Everything the child needs is made before the fork.
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setpgid(0, 0);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return std::string();
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    bool whole = false;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!whole && std::chrono::steady_clock::now() < deadline && ::poll(&p, 1, 200) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) {
            continue;
        }
        char c = 0;
        if (::read(fds[0], &c, 1) != 1) {
            break;
        }
        whole = c == '\n';
        if (!whole) {
            number += c;
        }
    }
    ::close(fds[0]);
    if (whole && !number.empty()) {
        return number;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return std::string();
}

} // namespace

PrivateXServer::PrivateXServer(const std::string &screen, const std::string &second)
{
    std::vector<std::string> args{"Xvfb", "-screen", "0", screen};
    if (!second.empty()) {
        args.insert(args.end(), {"-screen", "1", second});
    }
    // No reset when the last client leaves: a test may connect several times.
    args.insert(args.end(), {"-nolisten", "tcp", "-noreset"});
    // A server may give up at its start while many others start and end
    // beside it (a display's lock taken and let go under its hands): it is
    // started again.
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
        const std::string number = startOnce(args, pid_);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
}

PrivateXServer::~PrivateXServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

ResizableXServer::ResizableXServer(const std::string &size)
{
    const std::vector<std::string> args{"Xvnc",        "-geometry", size,     "-depth",    "24", "-SecurityTypes",
                                        "None",        "-rfbport",  "-1",     "-nolisten", "tcp", "-noreset"};
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
        const std::string number = startOnce(args, pid_);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    // 96 dots per inch, whatever size the screen takes.
    if (ok()) {
        ChildOptions options;
        options.env["DISPLAY"] = display_;
        runChild("/usr/bin/xrandr", {"--dpi", "96"}, options);
    }
}

ResizableXServer::~ResizableXServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ResizableXServer::resize(int width, int height) const
{
    ChildOptions options;
    options.env["DISPLAY"] = display_;
    const ChildResult result =
        runChild("/usr/bin/xrandr", {"-s", std::to_string(width) + "x" + std::to_string(height)}, options);
    return result.exitCode == 0 && result.err.empty();
}

} // namespace dvtest
