/*
 * Writes a bus configuration, forks a dbus-daemon that reads it and takes the bus address from the
 * daemon's standard output through a pipe. The destructor ends and reaps that process.
 */
#include "support/PrivateBus.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace dvtest {

PrivateBus::PrivateBus(const std::string &folder)
{
    ::mkdir(folder.c_str(), 0700);
    const std::string config = folder + "/bus.conf";
    {
        // The inner scope closes the stream, so the whole file is on disk before the daemon is
        // started.
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
            << folder
            << "</listen>\n  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string configArg = "--config-file=" + config;
        ::execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--print-address=1", "--nofork",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // The 5000 ms limit applies to each byte, not to the whole line. If the daemon exits early,
    // read() returns 0 and ends the loop, which needs the parent's own write end closed
    // beforehand.
    while (::poll(&p, 1, 5000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(fds[0]);
    address_ = line;
}

PrivateBus::~PrivateBus()
{
    // pid_ is -1 when pipe() or fork() failed, and kill(-1) would signal every process the user
    // may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

} // namespace dvtest
