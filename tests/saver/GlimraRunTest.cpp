// Real runs of the Glimra program under an X server of the test's own, with
// fixture web roots whose pages report what they see through the bridge.
#include "GlimraProcess.h"
#include "SaverXServer.h"

#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using glimratest::GlimraProcess;
using glimratest::SaverXServer;

// Allows for a slow browser start; the waits return as soon as their line is logged, so a fast
// machine does not pay for it.
constexpr int kRunStartMs = 60000;

// Posts {type:'probe', ...} once the page has loaded (after the host's own
// DOMContentLoaded work), with what the page sees.
const char *const kGlimraRunProbeScript = R"JS(
<script>
function probe(extra) {
  var b = document.getElementById('btnExit');
  var r = b ? b.getBoundingClientRect() : {left: 0, top: 0, width: 0, height: 0};
  var msg = {type: 'probe', mode: window.__SAVER_MODE__, count: document.querySelectorAll('#btnExit').length,
             cls: b ? b.className : '', text: b ? b.textContent.trim() : '',
             x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
  for (var k in extra) msg[k] = extra[k];
  window.chrome.webview.postMessage(msg);
}
document.addEventListener('keydown', function (e) { window.chrome.webview.postMessage({type: 'key', key: e.key}); });
</script>
)JS";

// The probe script goes into the head, so scripts in the body can call probe() as soon as they
// run.
void writeGlimraRunPage(const std::string &root, const std::string &name, const std::string &body)
{
    QDir().mkpath(QString::fromStdString(root));
    std::ofstream(root + "/" + name) << "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">" << kGlimraRunProbeScript
                                     << "</head><body style=\"background:#123\">" << body << "</body></html>";
}

// The JSON of the n-th logged page message holding `marker`.
QJsonObject loggedMessage(const QString &log, const QString &marker, int n = 0)
{
    const QStringList lines = log.split(QStringLiteral("\r\n"));
    int seen = 0;
    for (const QString &line : lines) {
        // The JSON starts right after this prefix, which is 13 characters long; hence the 13 added
        // below.
        const int at = line.indexOf(QStringLiteral("web message: "));
        // The counter moves only on lines that pass both tests before it, so n counts matching
        // messages from 0, not log lines.
        if (at >= 0 && line.contains(marker) && seen++ == n) {
            return QJsonDocument::fromJson(line.mid(at + 13).toUtf8()).object();
        }
    }
    // An empty object makes later lookups give "" and 0, so a missing message shows up as failed
    // expectations, not as a crash.
    return QJsonObject();
}

class GlimraRunTest : public dvtest::TempEnvTest {
protected:
    // Returns void because ASSERT_EQ needs that. The tests call it before they start the saver, so
    // that the program finds both values when it reads its settings.
    void useWebRoot(const std::string &root, const std::string &startPage)
    {
        using platform::Registry;
        ASSERT_EQ(Registry::setString(platform::Hive::CurrentUser, "Software\\VXGlimra", "WebRoot", root), 0u);
        ASSERT_EQ(Registry::setString(platform::Hive::CurrentUser, "Software\\VXGlimra", "StartPage", startPage), 0u);
    }
    std::string logPath() { return env().path("saver.log"); }
};

// One run is followed from start to exit: two pages report what they see, then pointer moves, keys
// and a click are sent through the X server. The order matters, since the click ends the run and
// everything that needs a live window must come before it.
TEST_F(GlimraRunTest, FullScreenRunShowsPagesWithModeButtonAndCursorRulesAndEndsOnARealClick)
{
    SaverXServer x(1024, 700);
    ASSERT_TRUE(x.ok());
    const std::string root = env().path("preset");
    // A page with its own exit button that moves on to a page without one.
    writeGlimraRunPage(root, "own.html",
                       "<button id=\"btnExit\" class=\"mine\">mine</button><script>window.addEventListener('load', "
                       "function () { setTimeout(function () { probe({page: 'own'}); location.href = 'plain.html'; }, 50); "
                       "});</script>");
    // This page has no button of its own, so the one it reports must have been put there by the
    // host. The 50 ms delay after load leaves time for that.
    writeGlimraRunPage(root, "plain.html",
                       "<script>window.addEventListener('load', function () { setTimeout(function () "
                       "{ probe({page: 'plain'}); }, 50); });</script>");
    useWebRoot(root, "own.html");
    // A threshold of 40 allows whole-number moves that land just below it and exactly on it.
    ASSERT_EQ(platform::Registry::setDword(platform::Hive::CurrentUser, "Software\\VXGlimra", "MouseThreshold", 40), 0u);

    int startX = 0, startY = 0;
    // Read before the saver starts, because the moves further down are offsets from where the
    // pointer stood at the start.
    x.pointer(startX, startY);
    GlimraProcess saver(x.display(), logPath());
    saver.start({QStringLiteral("/s")});
    // The plain page comes second, so once its probe is logged the copy of the log taken next
    // holds the messages of both pages.
    ASSERT_TRUE(saver.waitForLog(QStringLiteral("\"page\":\"plain\""), kRunStartMs)) << saver.log().toStdString();
    const QString log = saver.log();
    EXPECT_TRUE(log.contains(QStringLiteral("RunFull: windows=1 ")));

    const QJsonObject own = loggedMessage(log, QStringLiteral("\"page\":\"own\""));
    EXPECT_EQ(own.value("mode").toString(), QStringLiteral("full"));
    EXPECT_EQ(own.value("count").toInt(), 1); // no second button next to the page's own
    EXPECT_EQ(own.value("cls").toString(), QStringLiteral("mine"));
    const QJsonObject plain = loggedMessage(log, QStringLiteral("\"page\":\"plain\""));
    EXPECT_EQ(plain.value("mode").toString(), QStringLiteral("full"));
    EXPECT_EQ(plain.value("count").toInt(), 1);
    EXPECT_EQ(plain.value("text").toString(), QStringLiteral("退出屏保"));
    // Page coordinates serve as screen coordinates for the click below, because the single window
    // covers the screen from its top left corner.
    const int buttonX = plain.value("x").toInt();
    const int buttonY = plain.value("y").toInt();
    EXPECT_GT(buttonX, 1024 - 200); // top right
    EXPECT_LT(buttonY, 100);

    // 24/31 is a straight distance of 39.2: below the threshold of 40; 24/32 is exactly 40.
    x.movePointer(startX + 24, startY + 31);
    // The absence of a line can only be checked after a pause that gives the program time to write
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(saver.log().contains(QStringLiteral("cursor revealed")));
    // 24² + 32² = 576 + 1024 = 1600 = 40². The move before gave 1537. Adding the two axes would
    // have made that one 55 and shown the cursor too early, while taking the longer axis would
    // give 32 here and never show it.
    x.movePointer(startX + 24, startY + 32);
    EXPECT_TRUE(saver.waitForLog(QStringLiteral("cursor revealed dx=24 dy=32"), 60000));

    EXPECT_TRUE(x.screenshot("glimra-full-screen"));

    // Keys reach the page but never end the run (36 Return, 65 space).
    x.pressKey(36);
    x.pressKey(65);
    // Waiting for the page's own report proves that a key arrived; without it, the check that no
    // exit was asked for would also pass if the keys were lost.
    EXPECT_TRUE(saver.waitForLog(QStringLiteral("\"type\":\"key\""), 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(saver.running());
    EXPECT_FALSE(saver.log().contains(QStringLiteral("RequestExit")));

    // The click goes to the place the page reported, so it also proves that the button can be
    // reached on the real screen and is not covered by another window.
    x.click(buttonX, buttonY);
    EXPECT_EQ(saver.waitExit(60000), 0);
    EXPECT_TRUE(saver.log().contains(QStringLiteral("web: exit requested by button")));
}

TEST_F(GlimraRunTest, PreviewFollowsItsParentAndEndsWhenTheParentGoes)
{
    SaverXServer x(800, 600);
    ASSERT_TRUE(x.ok());
    const std::string root = env().path("preset");
    writeGlimraRunPage(root, "plain.html",
                       "<script>window.addEventListener('load', function () { setTimeout(function () "
                       "{ probe({page: 'preview'}); }, 50); });</script>");
    useWebRoot(root, "plain.html");

    // A plain window of the test plays the part of the host's preview area; its id is handed over
    // as a decimal number, the form QString::number gives.
    const std::uint32_t parent = x.createWindow(320, 240);
    GlimraProcess saver(x.display(), logPath());
    saver.start({QStringLiteral("/p"), QString::number(parent)});
    ASSERT_TRUE(saver.waitForLog(QStringLiteral("\"page\":\"preview\""), kRunStartMs)) << saver.log().toStdString();
    const QJsonObject probe = loggedMessage(saver.log(), QStringLiteral("\"page\":\"preview\""));
    EXPECT_EQ(probe.value("mode").toString(), QStringLiteral("preview"));
    EXPECT_EQ(probe.value("count").toInt(), 1);

    auto childSize = [&](int &w, int &h) {
        const std::vector<std::uint32_t> kids = x.children(parent);
        // Exactly one child is required, so a second window left in the parent fails the check
        // just as a missing one does.
        return kids.size() == 1 && x.geometry(kids.front(), w, h);
    };
    int w = 0, h = 0;
    ASSERT_TRUE(childSize(w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    x.screenshot("glimra-preview");

    x.resizeWindow(parent, 400, 300);
    // Up to 1200 rounds of 50 ms, about 60 seconds. childSize stands first in the condition
    // because it refreshes w and h before they are compared; after a timeout they hold the last
    // size seen, which the checks below then report.
    for (int i = 0; i < 1200 && !(childSize(w, h) && w == 400 && h == 300); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);

    // The saver gets no other signal to stop, so an exit code of 0 shows that it noticed the loss
    // of its parent by itself.
    x.destroyWindow(parent);
    EXPECT_EQ(saver.waitExit(60000), 0);
}

// A configured start page missing from its web root: the built-in pages are
// shown from their own first page, index.html, not from the configured name.
TEST_F(GlimraRunTest, AStartPageMissingFromItsWebRootOpensTheBuiltInFirstPage)
{
    SaverXServer x(800, 600);
    ASSERT_TRUE(x.ok());
    const std::string root = env().path("preset");
    // The folder exists and holds a page, so the fallback is caused by the missing start page
    // alone and not by a missing or empty folder.
    writeGlimraRunPage(root, "other.html", "other");
    useWebRoot(root, "mine.html");

    const std::uint32_t parent = x.createWindow(320, 240);
    GlimraProcess saver(x.display(), logPath());
    saver.start({QStringLiteral("/p"), QString::number(parent)});
    ASSERT_TRUE(saver.waitForLog(QStringLiteral("WebView.Configure navigate"), kRunStartMs)) << saver.log().toStdString();
    const QString builtin = QString::fromStdString(env().dataHome() + "/VXGlimra/web");
    QString navigated;
    for (const QString &line : saver.log().split(QStringLiteral("\r\n"))) {
        if (line.contains(QStringLiteral("WebView.Configure navigate"))) {
            // Later matches overwrite earlier ones, so the last navigation logged is the one
            // examined.
            navigated = line;
        }
    }
    // The address ends at the first blank, while the folder part runs to the last closing bracket,
    // so a path with blanks or brackets is still captured whole.
    const QRegularExpression shown(QStringLiteral("navigate (\\S+) \\(webRoot=(.*)\\)"));
    const QRegularExpressionMatch match = shown.match(navigated);
    ASSERT_TRUE(match.hasMatch()) << navigated.toStdString();
    EXPECT_TRUE(match.captured(1).endsWith(QStringLiteral("/index.html"))) << navigated.toStdString();
    EXPECT_FALSE(match.captured(1).contains(QStringLiteral("mine.html"))) << navigated.toStdString();
    // Both sides are cleaned so that a trailing or doubled slash does not count as a different
    // folder.
    EXPECT_EQ(QDir::cleanPath(match.captured(2)), QDir::cleanPath(builtin)) << navigated.toStdString();
    // The built-in first page is there and shows.
    EXPECT_TRUE(QFileInfo::exists(builtin + QStringLiteral("/index.html")));
    // A failed load is logged some time after the navigation, so the log gets two seconds before
    // its silence counts as success.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(saver.log().contains(QStringLiteral("page load failed"))) << saver.log().toStdString();
    EXPECT_FALSE(saver.log().contains(QStringLiteral("page could not be shown"))) << saver.log().toStdString();
    x.screenshot("glimra-missing-start-page");

    x.destroyWindow(parent);
    EXPECT_EQ(saver.waitExit(60000), 0);
}

TEST_F(GlimraRunTest, PreviewWithoutAUsableParentEndsWithOneAndNoWindow)
{
    SaverXServer x(640, 480);
    ASSERT_TRUE(x.ok());
    // In turn: no handle, a zero handle, text that is no number, and a well-formed number that
    // names no window. The last gets through parsing and can only be turned down by asking the X
    // server.
    const std::vector<QStringList> cases = {
        {QStringLiteral("/p")}, {QStringLiteral("/p"), QStringLiteral("0")}, {QStringLiteral("/pabc")},
        {QStringLiteral("/p:0x7ffffff")}, // no such window
    };
    for (const QStringList &args : cases) {
        // The four runs share one log, and each has ended before the next begins, so the count of
        // 4 below expects one refusal from every run.
        GlimraProcess saver(x.display(), logPath());
        saver.start(args);
        EXPECT_EQ(saver.waitExit(60000), 1) << args.join(' ').toStdString();
    }
    const QString log = glimratest::readUtf16File(logPath());
    EXPECT_EQ(log.count(QStringLiteral("valid=0")), 4) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("RunPreview: window=")));
}

TEST_F(GlimraRunTest, OneWindowPerScreenKilledRendererIsRecreatedAndTheExitMessageEndsTheRun)
{
    // The third argument adds a second screen of another size, which is why two windows are
    // expected below.
    SaverXServer x(800, 600, "640x480");
    ASSERT_TRUE(x.ok());
    const std::string root = env().path("preset");
    // Probes on every load, then asks to exit once the test drops the flag picture.
    writeGlimraRunPage(root, "crash.html",
                       "<script>window.addEventListener('load', function () { probe({page: 'crash'});"
                       " setInterval(function () { var img = new Image(); img.onload = function () {"
                       " window.chrome.webview.postMessage({type: 'exit'}); }; img.src = 'exit.png?' + Date.now(); },"
                       " 200); });</script>");
    useWebRoot(root, "crash.html");

    GlimraProcess saver(x.display(), logPath());
    saver.start({QStringLiteral("/s")});
    // Two probes are awaited, one from each screen's page, so both views are up before a renderer
    // is killed.
    ASSERT_TRUE(saver.waitForLog(QStringLiteral("\"page\":\"crash\""), kRunStartMs, 2)) << saver.log().toStdString();
    EXPECT_TRUE(saver.log().contains(QStringLiteral("RunFull: windows=2 ")));
    EXPECT_TRUE(saver.log().contains(QStringLiteral("AttachWebViews: windows=2 preview=0")));

    // The renderer: forked by a zygote the saver started, so a grandchild of the saver.
    auto parentOf = [](int pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end while /proc is being walked. Its parent then reads as 0, which has no
        // entry of its own and so never matches the saver's pid.
        if (!stat.open(QIODevice::ReadOnly)) {
            return 0;
        }
        const QByteArray text = stat.readAll();
        // The program name stands in brackets and may itself hold blanks or brackets, so splitting
        // starts two characters after the last one. From "42 (a b) S 7 1" this leaves "S 7 1",
        // where field 1 is the parent, 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields.at(1).toInt() : 0;
    };
    pid_t renderer = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (isPid && parentOf(parentOf(pid)) == saver.pid()) {
            renderer = pid;
        }
    }
    // This has to stop the test when nothing was found: kill with pid 0 would hit the test's own
    // process group.
    ASSERT_GT(renderer, 0);
    ::kill(renderer, SIGKILL);
    EXPECT_TRUE(saver.waitForLog(QStringLiteral("recreating the view"), 60000));
    // Two probes are in the log from the start, so a third can only come from a page loaded again
    // after the kill.
    EXPECT_TRUE(saver.waitForLog(QStringLiteral("\"page\":\"crash\""), 60000, 3));

    QImage flag(1, 1, QImage::Format_RGB32);
    flag.fill(Qt::white);
    // It must be a real picture, since the pages ask to exit from onload, which does not fire for
    // a file that cannot be decoded. The changing query in their request keeps an earlier miss
    // from being reused.
    ASSERT_TRUE(flag.save(QString::fromStdString(root + "/exit.png")));
    EXPECT_EQ(saver.waitExit(60000), 0);
    // Both pages ask to exit; the run ends once.
    EXPECT_EQ(saver.log().count(QStringLiteral("RequestExit")), 1);
}

} // namespace
