/*
 * Gathers facts about the running process, mostly from /proc, and turns them into text for the
 * start-up trace and its hang report. The two file helpers give an empty string when a read fails,
 * and the callers build on that, falling back to "(unknown)" or "?" instead of failing. No state
 * is kept between calls, so the functions need no set order.
 */
#include "dovrel/core/diag/StartupTraceInfo.h"

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace traceinfo {

namespace {

constexpr unsigned kHighIntegrity = 0x3000;
constexpr unsigned kMediumIntegrity = 0x2000;

std::string readLink(const std::string &path)
{
    std::vector<char> buffer(256);
    for (;;) {
        // readlink neither ends the text with a null nor reports truncation, so a completely
        // filled buffer may hold a cut path. It is doubled and read again: a target of 300 bytes
        // fills 256, then fits in 512.
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string readSmallFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Reads to the end of the stream without asking for a size, since /proc files commonly report
    // a size of 0.
    out << in.rdbuf();
    return out.str();
}

std::string trimLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// One line per thread: "tid name state".
std::vector<std::string> listThreads()
{
    std::vector<std::string> lines;
    DIR *dir = ::opendir("/proc/self/task");
    if (!dir) {
        return lines;
    }
    while (const dirent *entry = ::readdir(dir)) {
        // Skips "." and ".."; thread entries are numeric.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        const std::string stat = readSmallFile(base + "/stat");
        // The thread name stands in parentheses and may itself contain ")" or spaces, so the last
        // ")" is the sure mark. In "12 (a) b) S 1" the state is the "S" two characters after it. A
        // thread that ended since the listing reads as empty and gets "?".
        const std::size_t close = stat.rfind(')');
        const std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
        lines.push_back(std::string(entry->d_name) + " " + trimLineEnd(readSmallFile(base + "/comm")) + " " + state);
    }
    ::closedir(dir);
    return lines;
}

} // namespace

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ownExePath()
{
    return readLink("/proc/self/exe");
}

std::string commandLine()
{
    const std::string raw = readSmallFile("/proc/self/cmdline");
    std::string line;
    std::size_t start = 0;
    while (start < raw.size()) {
        // Arguments are separated by null bytes, which would cut the line short if kept. Arguments
        // "app", "-x" and "a b" come out as: app -x "a b".
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        const std::string arg = raw.substr(start, end - start);
        if (!line.empty()) {
            line += ' ';
        }
        // An empty argument is shown as a pair of quotes, or it would vanish from the line.
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + arg + "\"" : arg;
        start = end + 1;
    }
    return line;
}

std::string currentDir()
{
    return readLink("/proc/self/cwd");
}

std::string parentDescription()
{
    struct stat info {};
    // Tells a /proc that cannot be read from a parent that cannot be identified.
    if (::stat("/proc/self", &info) != 0) {
        return "(unavailable)";
    }
    const pid_t parent = ::getppid();
    const std::string base = "/proc/" + std::to_string(parent);
    std::string image;
    if (::stat(base.c_str(), &info) == 0) {
        image = baseName(readLink(base + "/exe"));
        if (image.empty()) { // another user's process: its short name is still readable
            image = trimLineEnd(readSmallFile(base + "/comm"));
        }
    }
    if (image.empty()) {
        image = "(unknown)";
    }
    return "pid=" + std::to_string(static_cast<unsigned long>(parent)) + " image=" + image;
}

std::string processDescription()
{
    // The level follows from the effective user id alone: root gives "il=0x3000 elevated=1", any
    // other user "il=0x2000 elevated=0".
    const bool elevated = ::geteuid() == 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "il=0x%x elevated=%d", elevated ? kHighIntegrity : kMediumIntegrity,
                  elevated ? 1 : 0);
    return buffer;
}

std::string formatHangReport(const HangReport &report)
{
    std::ostringstream out;
    const std::time_t now = std::time(nullptr);
    char stamp[64] = "";
    std::tm local {};
    // If the conversion fails, the stamp stays empty and the report is still made.
    if (::localtime_r(&now, &local)) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    }
    out << "=== Dovrel startup hang report ===\n";
    out << "pid=" << ::getpid() << " time=" << stamp << " elapsed_ms=" << report.elapsedMs << "\n";
    out << "path=" << ownExePath() << "\n";
    out << "last_phase=" << report.lastPhase << "\n";
    out << "main_thread tid=" << report.mainTid << " " << report.mainThread << "\n";
    out << "backtrace:\n";
    for (std::size_t i = 0; i < report.backtrace.size(); ++i) {
        out << "  #" << i << " " << report.backtrace[i] << "\n";
    }
    out << "threads:\n";
    // Threads are listed now, while the backtrace was passed in by the caller, so the two may show
    // slightly different moments.
    for (const std::string &thread : listThreads()) {
        out << "  " << thread << "\n";
    }
    out << "modules:\n";
    for (const std::string &module : report.modules) {
        out << "  " << module << "\n";
    }
    return out.str();
}

} // namespace traceinfo
