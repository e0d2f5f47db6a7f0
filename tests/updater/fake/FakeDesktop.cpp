// Behaves like the desktop program as far as the updater can tell, driven by
// the environment:
//   DV_FAKE_RECORD  a file that gets one line per start and one per SIGTERM
//   DV_FAKE_MODE    any of "ignore-term" (SIGTERM does nothing), "healthy"
//                   (sets the update health event at once), "exit" (ends at once)
//   DV_FAKE_FLAG    a file whose content the SIGTERM line reports
// Start line: "start uid=<effective uid> args=<arguments, blank-separated>".
// SIGTERM line: "term flag=<content of DV_FAKE_FLAG>". Runs at most 120 s.
#include "platform/process/NamedEvent.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_term = 0;

void onTerm(int)
{
    g_term = 1;
}

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

void record(const std::string &line)
{
    const std::string path = env("DV_FAKE_RECORD");
    if (path.empty())
        return;
    if (std::FILE *f = std::fopen(path.c_str(), "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

std::string fileText(const std::string &path)
{
    std::string out;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = env("DV_FAKE_MODE");
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += (i > 1 ? " " : "") + std::string(argv[i]);
    record("start uid=" + std::to_string(::geteuid()) + " args=" + args);
    if (mode.find("exit") != std::string::npos)
        return 0;
    if (mode.find("ignore-term") != std::string::npos)
        std::signal(SIGTERM, SIG_IGN);
    else
        std::signal(SIGTERM, onTerm);
    if (mode.find("healthy") != std::string::npos) {
        platform::NamedEvent event;
        if (event.open("Local\\Dovrel.UpdateHealthy") == platform::kOk)
            event.set();
    }
    for (int i = 0; i < 1200 && !g_term; ++i)
        ::usleep(100 * 1000);
    if (g_term)
        record("term flag=" + fileText(env("DV_FAKE_FLAG")));
    return 0;
}
