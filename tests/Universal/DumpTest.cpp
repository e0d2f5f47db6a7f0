#include "Universal/Dump.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ownPath()
{
    char buf[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

class DumpTest : public dvtest::TempEnvTest {};

// A store through a null pointer that reaches the processor also in a build
// with the address and undefined-behaviour checks, which would otherwise end
// the program with their own report before the signal the filter handles.
__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void storeThroughNullPointer()
{
    volatile int *volatile nothing = nullptr;
    *nothing = 1;
}

} // namespace

// Runs only as the child of the crash tests below: sets up the dump filter
// and then crashes in the way DV_DUMP_CHILD names.
TEST(DumpChild, Crash)
{
    const char *mode = std::getenv("DV_DUMP_CHILD");
    if (!mode) {
        GTEST_SKIP() << "runs only as a child of the crash tests";
    }
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (const char *folder = std::getenv("DV_DUMP_FOLDER")) {
        universal::Dump::SetFolder(folder);
    }
    ASSERT_EQ(universal::Dump::Initialize(), universal::Dump::kOk);
    if (std::string(mode) == "abort") {
        std::abort();
    }
    storeThroughNullPointer();
}

namespace {

struct CrashRun {
    dvtest::ChildResult result;
    std::vector<fs::path> dumps;
    std::time_t before = 0;
    std::time_t after = 0;
};

CrashRun crashChild(const std::string &program, const std::string &mode, const std::string &folder,
                    const std::string &dumpFolder)
{
    CrashRun run;
    dvtest::ChildOptions options;
    options.env["DV_DUMP_CHILD"] = mode;
    if (!folder.empty()) {
        options.env["DV_DUMP_FOLDER"] = folder;
    }
    run.before = std::time(nullptr);
    run.result = dvtest::runChild(program, {"--gtest_filter=DumpChild.Crash"}, options);
    run.after = std::time(nullptr);
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dumpFolder, ec)) {
        run.dumps.push_back(entry.path());
    }
    return run;
}

// The name the filter gives a dump at local time `t`.
std::string nameAt(const std::string &program, std::time_t t)
{
    std::tm local {};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "_%m-%d-%y_%H-%M-%S_", &local);
    return program + stamp + "x64.dmp";
}

void expectDumpName(const CrashRun &run, const std::string &program)
{
    ASSERT_EQ(run.dumps.size(), 1u);
    const std::string name = run.dumps[0].filename().string();
    bool matches = false;
    for (std::time_t t = run.before; t <= run.after; ++t) {
        matches = matches || name == nameAt(program, t);
    }
    EXPECT_TRUE(matches) << name;
}

} // namespace

TEST_F(DumpTest, NullPointerCrashWritesAReportIntoTheChosenFolder)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the file-name tag checked here is x64";
#endif
    const std::string folder = env().path("data/Dump");
    const CrashRun run = crashChild(ownPath(), "segv", folder + "/", folder);
    EXPECT_EQ(run.result.signal, SIGSEGV);
    expectDumpName(run, fs::path(ownPath()).filename().string());
    ASSERT_FALSE(run.dumps.empty());
    const std::string report = dvtest::readFile(run.dumps[0].string());
    EXPECT_NE(report.find("signal: 11 SIGSEGV\n"), std::string::npos) << report.substr(0, 400);
    EXPECT_NE(report.find("address: 0x0000000000000000\n"), std::string::npos);
    EXPECT_NE(report.find("\nbacktrace:\n"), std::string::npos);
    const std::size_t modules = report.find("\nmodules:\n");
    ASSERT_NE(modules, std::string::npos);
    // The module map lists the crashed program itself.
    EXPECT_NE(report.find(ownPath(), modules), std::string::npos);
    // The backtrace has frames between its heading and the module map.
    const std::size_t trace = report.find("\nbacktrace:\n");
    EXPECT_GT(modules - trace, std::size_t(40));
}

TEST_F(DumpTest, AbortWithoutAChosenFolderWritesBesideTheProgram)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the file-name tag checked here is x64";
#endif
    // A copy of this test program in a private folder, so that "Dump/" lands there.
    const std::string copy = env().path("prog/dumpchild");
    fs::copy_file(ownPath(), copy);
    fs::permissions(copy, fs::perms::owner_all);
    const CrashRun run = crashChild(copy, "abort", "", env().root() + "/prog/Dump");
    EXPECT_EQ(run.result.signal, SIGABRT);
    expectDumpName(run, "dumpchild");
    ASSERT_FALSE(run.dumps.empty());
    EXPECT_NE(dvtest::readFile(run.dumps[0].string()).find("signal: 6 SIGABRT\n"), std::string::npos);
}

TEST(DumpReportPath, JoinsFolderAndNameWithOneSeparator)
{
    platform::CrashTime t;
    t.year = 2026;
    t.month = 11;
    t.day = 25;
    t.hour = 0;
    t.minute = 23;
    t.second = 8;
    const std::string program = fs::path(ownPath()).filename().string();
    char path[512];
    for (const char *folder : {"/data/Dump/", "/data/Dump"}) {
        universal::Dump::SetFolder(folder);
        ASSERT_TRUE(universal::Dump::ReportPath(t, path, sizeof path));
#if defined(__x86_64__)
        EXPECT_EQ(std::string(path), "/data/Dump/" + program + "_11-25-26_00-23-08_x64.dmp");
#endif
    }
    EXPECT_FALSE(universal::Dump::ReportPath(t, path, 10)); // does not fit
}

TEST(CrashTime, AgreesWithTheCLibrarysLocalTime)
{
    platform::CrashDump::install(nullptr); // takes the time-zone offset
    platform::CrashDump::uninstall();
    // The clock localNow reads: time() reads a coarser one, which may still
    // show the last second when this one has passed to the next.
    const auto realNow = [] {
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return std::time_t(ts.tv_sec);
    };
    const std::time_t before = realNow();
    platform::CrashTime t;
    platform::CrashDump::localNow(t);
    const std::time_t after = realNow();
    bool matches = false;
    for (std::time_t s = before; s <= after; ++s) {
        std::tm local {};
        localtime_r(&s, &local);
        matches = matches || (t.year == local.tm_year + 1900 && t.month == local.tm_mon + 1 &&
                              t.day == local.tm_mday && t.hour == local.tm_hour &&
                              t.minute == local.tm_min && t.second == local.tm_sec);
    }
    EXPECT_TRUE(matches) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
}
