// Real full-screen runs that cannot show their page, or cannot start their
// browser at all, under an X server of the test's own without a window
// manager: the screen is given back (no black window left mapped), the
// failure box is the topmost window with a visible cursor over it, and a key
// press on it (Return, Escape or space) ends the run with 1.
#include "GlimraProcess.h"
#include "SaverXServer.h"

#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using glimratest::GlimraProcess;
using glimratest::SaverXServer;

constexpr int kScreenW = 1024;
constexpr int kScreenH = 700;
constexpr int kBoxDeadlineMs = 45000; // browser start-up on a busy machine included
// X key codes of the test server's keyboard.
constexpr std::uint8_t kReturnKey = 36;
constexpr std::uint8_t kEscapeKey = 9;
constexpr std::uint8_t kSpaceKey = 65;

void writeFailurePage(const std::string &root, const std::string &name, const std::string &body)
{
    QDir().mkpath(QString::fromStdString(root));
    std::ofstream(root + "/" + name) << "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head>"
                                     << "<body style=\"background:#123\">" << body << "</body></html>";
}

void useFailureWebRoot(const std::string &root, const std::string &startPage)
{
    using platform::Registry;
    ASSERT_EQ(Registry::setString(platform::Hive::CurrentUser, "Software\\VXGlimra", "WebRoot", root), 0u);
    ASSERT_EQ(Registry::setString(platform::Hive::CurrentUser, "Software\\VXGlimra", "StartPage", startPage), 0u);
}

struct Stack {
    std::uint32_t top = 0;   // the topmost mapped window
    bool fullScreen = false; // some mapped window covers the whole screen
};

Stack readStack(const SaverXServer &x)
{
    Stack stack;
    for (std::uint32_t window : x.viewableTopLevels()) { // bottom to top
        int w = 0, h = 0;
        stack.fullScreen = stack.fullScreen || (x.geometry(window, w, h) && w >= kScreenW && h >= kScreenH);
        stack.top = window;
    }
    return stack;
}

// Waits until the topmost mapped window carries the saver's box title.
std::uint32_t waitForTopBox(const SaverXServer &x, GlimraProcess &saver, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && saver.running()) {
        const Stack stack = readStack(x);
        if (stack.top && x.title(stack.top) == "屏幕保护程序") {
            return stack.top;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The first log line holding `marker`, empty when there is none.
QString loggedLine(const QString &log, const QString &marker)
{
    for (const QString &line : log.split(QStringLiteral("\r\n"))) {
        if (line.contains(marker)) {
            return line;
        }
    }
    return QString();
}

class GlimraFailureRunTest : public dvtest::TempEnvTest {
protected:
    std::string logPath() { return env().path("saver.log"); }
};

TEST_F(GlimraFailureRunTest, AFailedRunGivesTheScreenBackToItsBoxAndAKeyEndsIt)
{
    const struct {
        const char *name;
        std::function<void(dvtest::TestEnv &)> arrange;
        const char *logged; // the failure as the log names it
        const char *page;    // the end of the page the failure names, if any
        std::uint8_t key;    // the key that closes the box
    } cases[] = {
        {"page-is-a-folder",
         [](dvtest::TestEnv &e) {
             QDir().mkpath(QString::fromStdString(e.path("preset/index.html/inner")));
             useFailureWebRoot(e.path("preset"), "index.html");
         },
         "OnPageFailed page=", "/preset/index.html", kReturnKey},
        {"built-in-pages-cannot-be-written",
         [](dvtest::TestEnv &e) {
             // No preset: the built-in folder is used, and a file stands where it should be.
             dvtest::writeFile(e.dataHome() + "/VXGlimra/web", "x");
         },
         "OnPageFailed page=", "/VXGlimra/web/index.html", kEscapeKey},
        {"environment-data-folder-is-a-file",
         [](dvtest::TestEnv &e) {
             dvtest::writeFile(e.path("blocker"), "x");
             e.setVar("VX_SAVER_USERDATA", e.path("blocker") + "/storage");
         },
         "OnEnvironmentReady hr=0x80070005", nullptr, kSpaceKey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dvtest::TestEnv caseEnv; // each case its own data folder, registry and settings
        c.arrange(caseEnv);
        const std::string log = caseEnv.path("saver.log");
        SaverXServer x(kScreenW, kScreenH);
        ASSERT_TRUE(x.ok());
        GlimraProcess saver(x.display(), log);
        saver.start({QStringLiteral("/s")});

        const std::uint32_t box = waitForTopBox(x, saver, kBoxDeadlineMs);
        ASSERT_NE(box, 0u) << saver.log().toStdString();
        const QString failure = loggedLine(saver.log(), QString::fromUtf8(c.logged));
        EXPECT_FALSE(failure.isEmpty()) << saver.log().toStdString();
        if (c.page) {
            EXPECT_TRUE(failure.endsWith(QString::fromUtf8(c.page))) << failure.toStdString();
        }
        // Nothing black stays over the desktop, under or over the box.
        EXPECT_FALSE(readStack(x).fullScreen);

        // The pointer over the box shows a cursor.
        int bx = 0, by = 0, bw = 0, bh = 0;
        ASSERT_TRUE(x.rootPosition(box, bx, by) && x.geometry(box, bw, bh));
        x.movePointer(bx + bw / 2, by + bh / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // several rounds of keeping windows in front
        EXPECT_TRUE(x.cursorVisible());
        EXPECT_EQ(readStack(x).top, box); // still the topmost window
        EXPECT_TRUE(x.screenshot(std::string("glimra-failure-") + c.name));

        x.pressKey(c.key); // the box holds the focus: its only button takes the key
        EXPECT_EQ(saver.waitExit(60000), 1);
    }
}

TEST_F(GlimraFailureRunTest, AFailedLoadThatLeavesAPageWithItsExitButtonIsNoFailure)
{
    const struct {
        const char *name;
        const char *startPage;
        const char *marker; // logged once the failed load, if any, is behind
    } cases[] = {
        // Moves on while its own document is still loading.
        {"page-replaces-itself-while-loading", "hop.html", "\"type\":\"landed\""},
        // Tries to move to a missing page: the failed move leaves this page on screen.
        {"page-moves-to-a-missing-page", "leave.html", "page load failed: glimra://saver.glimra/gone.html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dvtest::TestEnv caseEnv;
        const std::string root = caseEnv.path("preset");
        writeFailurePage(root, "hop.html", "<script>location.replace('landed.html');</script><img src=\"slow.png\">");
        writeFailurePage(root, "landed.html",
                         "<script>window.addEventListener('load', function () { window.chrome.webview.postMessage("
                         "{type: 'landed'}); });</script>");
        writeFailurePage(root, "leave.html",
                         "<script>window.addEventListener('load', function () { setTimeout(function () "
                         "{ location.href = 'gone.html'; }, 300); });</script>");
        useFailureWebRoot(root, c.startPage);
        SaverXServer x(kScreenW, kScreenH);
        ASSERT_TRUE(x.ok());
        GlimraProcess saver(x.display(), caseEnv.path("saver.log"));
        saver.start({QStringLiteral("/s")});
        ASSERT_TRUE(saver.waitForLog(QString::fromUtf8(c.marker), kBoxDeadlineMs)) << saver.log().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(3000)); // twice the settling time of a failed load
        EXPECT_TRUE(saver.running());
        EXPECT_FALSE(saver.log().contains(QStringLiteral("OnPageFailed"))) << saver.log().toStdString();
        EXPECT_TRUE(readStack(x).fullScreen);
        EXPECT_TRUE(x.screenshot(std::string("glimra-no-failure-") + c.name));
    }
}

} // namespace
