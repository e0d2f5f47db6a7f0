// Every program starts its children one way: through the fork paths of
// platform/process (and the desktop's GuardedRun over the run guard), whose
// child waits on nothing before it takes its parent's death signal or runs
// its program. A start through QProcess (whose child waits for its parent
// after the fork), QProcess::startDetached or the toolkit's opener (whose
// children look programs up, allocate and may log between fork and exec),
// system or popen would bring back a copy of the program that can outlive it
// stuck before its exec. This reads the sources and names each such start
// (a member or another namespace's function of the same name, such as
// QLocale::system(), is not one).
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The code of a line, without what follows "//".
std::string codeOf(const std::string &line)
{
    const std::size_t comment = line.find("//");
    return comment == std::string::npos ? line : line.substr(0, comment);
}

struct Rule {
    const char *what;
    std::vector<std::string> hints; // a line holds one of them before the pattern is tried
    std::regex pattern;
    std::vector<std::string> allowedIn; // source files (relative to src/) that may do it
};

std::vector<std::string> startsOutsideTheForkPaths(const std::string &srcDir, const std::vector<Rule> &rules)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(srcDir)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) {
            continue;
        }
        const std::string relative = fs::relative(entry.path(), srcDir).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            const std::string code = codeOf(line);
            for (const Rule &rule : rules) {
                bool allowed = false;
                for (const std::string &file : rule.allowedIn) {
                    allowed = allowed || relative == file;
                }
                bool hinted = false;
                for (const std::string &hint : rule.hints) {
                    hinted = hinted || code.find(hint) != std::string::npos;
                }
                if (!allowed && hinted && std::regex_search(code, rule.pattern)) {
                    found.push_back(relative + ":" + std::to_string(number) + ": " + rule.what + ": " + line);
                }
            }
        }
    }
    return found;
}

} // namespace

TEST(ChildStarts, EveryChildStartsThroughOurOwnForkPaths)
{
    const std::string src = dvtest::sourceDir() + "/src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::vector<Rule> rules = {
        {"a QProcess run", {"QProcess"}, std::regex(R"(\bQProcess\b(?!>)(?!::(ExitStatus|ProcessError|ProcessState|NotRunning|Starting|Running|NormalExit|CrashExit|FailedToStart|Crashed|Timedout|UnknownError|splitCommand)\b)(?!Environment))"),
         {"dovrel/core/base/GuardedRun.h"}},
        {"a start by the toolkit's opener", {"QDesktopServices"}, std::regex(R"(QDesktopServices::openUrl)"),
         {"dovrel/core/base/OutsideOpener.cpp"}},
        {"a fork", {"fork", "spawn", "clone"}, std::regex(R"((^|[^\w.>:]|(^|[^\w:])::)(v?fork|posix_spawnp?|clone3?)\s*\()"),
         {"platform/process/Process.cpp", "platform/process/RunGuard.cpp", "platform/process/RunOrphans.cpp",
          "platform/process/TiedChild.cpp",
          "platform/process/WatchedChild.cpp", "dovrel/core/base/GuardedRun.cpp", "updater/run/SelfCopy.cpp"}},
        {"a shell start", {"system", "popen"}, std::regex(R"((^|[^\w.>:]|(^|[^\w:])::)(system|popen)\s*\()"), {}},
    };
    const std::vector<std::string> found = startsOutsideTheForkPaths(src, rules);
    std::string list;
    for (const std::string &line : found) {
        list += line + "\n";
    }
    EXPECT_TRUE(found.empty()) << list;
}
