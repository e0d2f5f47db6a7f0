// How the desktop program ends, as a real process: cleanly after a click that
// left the keyboard focus in a box's tab bar, with no child of its own left
// running and no report lost, and only at the word of its own user's
// updater.
#include "RunningProgram.h"
#include "XUserInput.h"

#include "platform/process/ProcessMark.h"
#include "support/HttpServer.h"
#include "support/PrivateXServer.h"
#include "support/RootGrab.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using dvtest::RunningProgram;

// Fields of /proc/PID/stat after the command: state, parent, group.
struct ProcStat {
    bool exists = false;
    char state = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
};

ProcStat procStat(pid_t pid)
{
    ProcStat out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return out;
    }
    std::istringstream rest(text.substr(close + 2));
    rest >> out.state >> out.ppid >> out.pgrp;
    out.exists = bool(rest);
    return out;
}

// A process that still runs (a zombie waiting for its parent does not).
bool running(pid_t pid)
{
    const ProcStat st = procStat(pid);
    return st.exists && st.state != 'Z' && st.state != 'X';
}

std::vector<pid_t> allPids()
{
    std::vector<pid_t> pids;
    if (DIR *dir = ::opendir("/proc")) {
        while (dirent *entry = ::readdir(dir)) {
            const pid_t pid = pid_t(std::atoi(entry->d_name));
            if (pid > 0) {
                pids.push_back(pid);
            }
        }
        ::closedir(dir);
    }
    return pids;
}

// The running children of `parent`, with every process of the groups they lead.
std::vector<pid_t> childrenAndTheirGroups(pid_t parent)
{
    std::vector<pid_t> children;
    for (const pid_t pid : allPids()) {
        if (procStat(pid).ppid == parent && running(pid)) {
            children.push_back(pid);
        }
    }
    std::vector<pid_t> out = children;
    for (const pid_t pid : allPids()) {
        const ProcStat st = procStat(pid);
        if (std::find(children.begin(), children.end(), st.pgrp) != children.end() &&
            std::find(out.begin(), out.end(), pid) == out.end()) {
            out.push_back(pid);
        }
    }
    return out;
}

std::string commandLine(pid_t pid)
{
    std::string text = dvtest::readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

class ShutdownProcessTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(root()));
    }
    QString root() { return QString::fromStdString(env().dataHome()) + QStringLiteral("/Dovrel"); }
    std::string rootPath() { return root().toStdString(); }
    std::string appLog() { return dvtest::readFile(rootPath() + "/diag/app.log"); }
    std::string dpiLog() { return dvtest::readFile(rootPath() + "/diag/dpi.log"); }
    std::string out(const char *name) { return env().path(name); }

    void setSetting(const char *key, const QVariant &value)
    {
        QSettings config(root() + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat);
        config.setValue(QLatin1String(key), value);
    }
    bool ready(RunningProgram &program)
    {
        return program.waitReady();
    }
    // The names of the crash reports in the data folder ("" for none).
    std::string crashReports()
    {
        return QDir(root() + QStringLiteral("/Dump"))
            .entryList(QDir::Files | QDir::NoDotAndDotDot)
            .join(QStringLiteral(", "))
            .toStdString();
    }
    QJsonObject layoutDocument(const char *prefix)
    {
        const QDir data(root() + QStringLiteral("/data"));
        const QStringList names = data.entryList({QLatin1String(prefix) + QStringLiteral("*.json")}, QDir::Files);
        QFile file(data.filePath(names.value(0)));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
};

// The "x,y,w,h" of the first box in the box position document.
bool firstBoxPlace(const QJsonObject &positions, int &x, int &y, int &w, int &h)
{
    const QJsonArray boxes = positions.value(QStringLiteral("data")).toObject().value(QStringLiteral("boxes")).toArray();
    const QStringList parts = boxes.at(0).toObject().value(QStringLiteral("geo")).toString().split(QLatin1Char(','));
    if (parts.size() != 4) {
        return false;
    }
    x = parts[0].toInt();
    y = parts[1].toInt();
    w = parts[2].toInt();
    h = parts[3].toInt();
    return w > 0 && h > 0;
}

// How many tabs the box content document holds in all.
int tabsInBoxes(const QJsonObject &content)
{
    int tabs = 0;
    const QJsonArray boxes = content.value(QStringLiteral("data")).toObject().value(QStringLiteral("boxes")).toArray();
    for (const QJsonValue &box : boxes) {
        tabs += box.toObject().value(QStringLiteral("list")).toArray().size();
    }
    return tabs;
}

// Where the "+" of a box's tab bar lies in a box at (x, y) of a fresh profile
// at 100 %: right of the one 200-pixel tab, below the title bar.
const int kPlusFromBoxLeft = 220;
const int kPlusFromBoxTop = 46;

TEST_F(ShutdownProcessTest, EndsCleanlyWhileTheBoxTabBarsPlusHoldsTheFocus)
{
    const char *const ends[] = {"SIGTERM", "the updater's flag"};
    for (const char *end : ends) {
        SCOPED_TRACE(end);
        dvtest::PrivateXServer server("1280x800x24");
        if (!server.ok()) {
            GTEST_SKIP() << "no Xvfb";
        }
        const std::map<std::string, std::string> vars = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display()}};
        // A first start places the fresh profile's box; its place is read back.
        {
            RunningProgram first;
            ASSERT_TRUE(first.start({}, out("first.out"), vars) && ready(first)) << dvtest::readFile(out("first.out"));
            ASSERT_TRUE(first.signal(SIGTERM));
            ASSERT_EQ(first.waitExit(60000), 0) << dvtest::readFile(out("first.out"));
        }
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(firstBoxPlace(layoutDocument("userv1-box-pos-"), x, y, w, h));
        const int tabsBefore = tabsInBoxes(layoutDocument("userv1-box-public"));

        RunningProgram program;
        ASSERT_TRUE(program.start({}, out("program.out"), vars) && ready(program)) << dvtest::readFile(out("program.out"));
        // Where the new tab will show: right of the "+" (clear of its hover).
        const QRect newTab(x + kPlusFromBoxLeft + 25, y + kPlusFromBoxTop - 10, 150, 20);
        const QImage before = dvtest::grabRootWindow(server.display(), newTab);
        ASSERT_FALSE(before.isNull());
        ASSERT_TRUE(dvtest::xClick(server.display(), QPoint(x + kPlusFromBoxLeft, y + kPlusFromBoxTop)));
        EXPECT_TRUE(dvtest::waitSleeping([&] { return dvtest::grabRootWindow(server.display(), newTab) != before; }, 60000))
            << "the click on the + shows a new tab";
        if (std::string(end) == "SIGTERM") {
            ASSERT_TRUE(program.signal(SIGTERM));
        } else {
            platform::ProcessMark mark;
            ASSERT_TRUE(platform::markOfProcess(program.pid(), mark));
            ASSERT_TRUE(dvtest::writeFileWhole(rootPath() + "/update_closing.flag",
                                          "closing " + platform::formatProcessMark(mark)));
        }
        EXPECT_EQ(program.waitExit(60000), 0) << dvtest::readFile(out("program.out"));
        EXPECT_EQ(crashReports(), "") << "no crash report";
        EXPECT_EQ(tabsInBoxes(layoutDocument("userv1-box-public")), tabsBefore + 1) << "the click on the + made a tab";
        ASSERT_TRUE(QDir(root()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root()));
    }
}

// A report in the pending folder, a relay that takes the post and never
// answers: the run is going when the program is told to end. The run ends
// with the program; the report, which no run said was taken, is pending
// again and the next start's pass sends it.
TEST_F(ShutdownProcessTest, AFeedbackRunEndsWithTheProgramAndItsReportIsSentByTheNextStart)
{
    std::atomic<bool> hold{true};
    dvtest::HttpServer relay([&](const dvtest::HttpRequest &) {
        for (int i = 0; i < 1200 && hold; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        dvtest::HttpResponse r;
        r.body = "ok";
        return r;
    });
    const std::string pending = rootPath() + "/feedback/pending/feedback_20260101_000000_000_001.json";
    ASSERT_TRUE(dvtest::writeFile(pending, R"({"description":"图标不见了"})"));
    ::chmod(pending.c_str(), 0600);
    setSetting("feedback/url", QString::fromStdString(relay.url("/feedback")));
    setSetting("feedback/last-attempt", 1); // the daily pass is due at once
    const std::map<std::string, std::string> vars = {{"DOVREL_DIAG_FEEDBACK_RETRY_MS", "100"},
                                                     {"DOVREL_DPI_DIAG", "1"}};

    const char *const ends[] = {"SIGTERM"};
    for (const char *end : ends) {
        SCOPED_TRACE(end);
        RunningProgram program;
        ASSERT_TRUE(program.start({}, out("program.out"), vars));
        ASSERT_TRUE(dvtest::waitSleeping([&] { return relay.requests().size() == 1; }, 60000))
            << dpiLog() << dvtest::readFile(out("program.out"));
        // The run that posts it, and all it started.
        const std::vector<pid_t> children = childrenAndTheirGroups(program.pid());
        const bool feedbackRun = std::any_of(children.begin(), children.end(), [](pid_t pid) {
            return commandLine(pid).find("--feedback") != std::string::npos;
        });
        ASSERT_TRUE(feedbackRun) << "the updater's feedback run is going";
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0) << dvtest::readFile(out("program.out"));
        for (const pid_t pid : children) {
            EXPECT_TRUE(dvtest::waitSleeping([&] { return !running(pid); }, 10000)) << "still running: " << commandLine(pid);
        }
    }
    hold = false;
    EXPECT_EQ(QDir(root() + QStringLiteral("/feedback"))
                  .entryList({QStringLiteral("payload-*")}, QDir::Files)
                  .join(QStringLiteral(", "))
                  .toStdString(),
              "")
        << "no payload file is left";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(pending))) << "the report is pending again";
    EXPECT_TRUE(QDir(root() + QStringLiteral("/feedback/sending")).entryList(QDir::Files).isEmpty())
        << "nothing is left on its way";

    // A day later the next start's pass sends it, the relay takes it, and
    // only then it leaves the queue.
    setSetting("feedback/last-attempt", 1);
    RunningProgram next;
    ASSERT_TRUE(next.start({}, out("next.out"), vars));
    ASSERT_TRUE(dvtest::waitSleeping([&] { return dpiLog().find("FEEDBACK submit done ok=1") != std::string::npos; }, 60000))
        << dpiLog();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pending)));
    ASSERT_TRUE(next.signal(SIGTERM));
    EXPECT_EQ(next.waitExit(60000), 0);
    ASSERT_EQ(relay.requests().size(), 2u) << "sent again by the next start";
    EXPECT_EQ(relay.requests().back().body, R"({"description":"图标不见了"})");
}

// The updater's flag in a data folder others may write (a shared 1777 root):
// only the user's own file ends the run.
TEST_F(ShutdownProcessTest, OnlyTheUsersOwnUpdateFlagEndsTheProgram)
{
    ASSERT_EQ(::chmod(rootPath().c_str(), 01777), 0);
    RunningProgram program;
    ASSERT_TRUE(program.start({}, out("program.out")) && ready(program)) << dvtest::readFile(out("program.out"));
    platform::ProcessMark mark;
    ASSERT_TRUE(platform::markOfProcess(program.pid(), mark));
    const std::string text = "closing " + platform::formatProcessMark(mark);
    const std::string flag = rootPath() + "/update_closing.flag";

    // Another user's flag naming this very run (made aside and moved in whole,
    // so that no poll sees it before it is the stranger's).
    if (::geteuid() == 0) {
        const std::string made = env().path("staging/update_closing.flag");
        ASSERT_TRUE(dvtest::writeFile(made, text));
        ASSERT_EQ(::chown(made.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::rename(made.c_str(), flag.c_str()), 0);
        ASSERT_TRUE(dvtest::waitSleeping([&] { return appLog().find("belongs to another user") != std::string::npos; }, 60000))
            << appLog();
        EXPECT_EQ(program.waitEndSignal(2000), -1) << "a stranger's flag ended the program";
        ASSERT_EQ(::unlink(flag.c_str()), 0);
    }
    // A link to a flag of the user's own.
    const std::string target = env().path("elsewhere/flag");
    ASSERT_TRUE(dvtest::writeFile(target, text));
    ASSERT_EQ(::symlink(target.c_str(), flag.c_str()), 0);
    ASSERT_TRUE(dvtest::waitSleeping([&] { return appLog().find("is a symbolic link") != std::string::npos; }, 60000)) << appLog();
    EXPECT_EQ(program.waitEndSignal(2000), -1) << "a link ended the program";
    ASSERT_EQ(::unlink(flag.c_str()), 0);

    // The user's own flag still does.
    ASSERT_TRUE(dvtest::writeFileWhole(flag, text));
    EXPECT_EQ(program.waitExit(60000), 0) << appLog();
    const std::string log = appLog();
    const std::string said = "can be written by other users";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said once";
}

} // namespace
