// Web roots and built-in pages, the virtual host's file rule, the command
// line, the cursor threshold, the restart budget and the debugging port.
#include "saver/view/BrowserKeyFilter.h"
#include "saver/SaverApp.h"
#include "saver/settings/SaverCommandLine.h"
#include "saver/settings/SaverSettings.h"
#include "saver/view/SaverWebPage.h"
#include "saver/view/ViewRestartBudget.h"
#include "saver/view/WebEnvironment.h"
#include "saver/view/WebRoot.h"
#include "saver/view/WebRootSchemeHandler.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QKeyEvent>
#include <QWheelEvent>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using SaverWebRootTest = dvtest::TempEnvTest;

// A missing resource gives an empty array. Callers that compare with it should first check that it
// is not empty, or two missing files would count as equal.
QByteArray saverCoreResource(const std::string &name)
{
    QFile f(QStringLiteral(":/glimra/web/") + QString::fromStdString(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(SaverWebRootTest, BuiltinPagesAreWrittenByteForByteAndRepaired)
{
    // The call both writes the pages and returns their folder, so the files can be read straight
    // afterwards.
    const std::string folder = vx::BuiltinWebRoot();
    EXPECT_EQ(folder, env().dataHome() + "/VXGlimra/web");
    for (const std::string &name : vx::BuiltinPageNames()) {
        const QByteArray expected = saverCoreResource(name);
        ASSERT_FALSE(expected.isEmpty()) << name;
        EXPECT_EQ(QByteArray::fromStdString(dvtest::readFile(folder + "/" + name)), expected) << name;
    }
    // One page is deleted and another altered, so the second call has to notice wrong content as
    // well as a missing file.
    fs::remove(folder + "/app.js");
    dvtest::writeFile(folder + "/settings.css", "edited");
    vx::BuiltinWebRoot();
    EXPECT_EQ(QByteArray::fromStdString(dvtest::readFile(folder + "/app.js")), saverCoreResource("app.js"));
    EXPECT_EQ(QByteArray::fromStdString(dvtest::readFile(folder + "/settings.css")), saverCoreResource("settings.css"));
    // No temporary files are left beside the pages.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
}

TEST_F(SaverWebRootTest, WebRootSettingIsUsedOnlyWhenItHoldsTheStartPage)
{
    const std::string preset = env().path("preset");
    fs::create_directories(preset + "/sub");
    dvtest::writeFile(preset + "/sub/start.html", "x");

    vx::SaverSettings s;
    s.webRoot = preset;
    // The setting uses a backslash as on Windows; the lookup must still find sub/start.html, and
    // the resolved name comes back with a forward slash.
    s.startPage = "sub\\start.html";
    EXPECT_EQ(vx::ResolveWebRoot(s), preset); // no index.html needed
    EXPECT_EQ(vx::ResolveStartPage(s, preset), "sub/start.html");

    // The preset lost its start page: the built-in pages, opened at index.html.
    fs::remove(preset + "/sub/start.html");
    const std::string builtin = env().dataHome() + "/VXGlimra/web";
    // The same settings object gives another answer now, so the folder is looked at on each call
    // and not remembered.
    EXPECT_EQ(vx::ResolveWebRoot(s), builtin);
    EXPECT_EQ(vx::ResolveStartPage(s, builtin), "index.html");

    // An empty web root setting goes the same way.
    s.webRoot.clear();
    EXPECT_EQ(vx::ResolveWebRoot(s), builtin);
}

TEST_F(SaverWebRootTest, StartPageLeavingItsRootIsNotTaken)
{
    // The preset lies one level down so that ../outside.html really exists. The refusal is then
    // due to leaving the root, not to a missing file.
    const std::string preset = env().path("presets/a");
    fs::create_directories(preset);
    dvtest::writeFile(env().path("presets/outside.html"), "x");
    vx::SaverSettings s;
    s.webRoot = preset;
    s.startPage = "../outside.html";
    const std::string root = vx::ResolveWebRoot(s);
    EXPECT_EQ(root, env().dataHome() + "/VXGlimra/web");
    // The preset itself is passed here, not the root resolved above, so this checks that
    // ResolveStartPage refuses the path on its own.
    EXPECT_EQ(vx::ResolveStartPage(s, preset), "index.html");
}

TEST(SaverPageRulesTest, OnlyTheVirtualHostAndTheWebAreNavigable)
{
    // The upper-case entry shows that case does not matter.
    for (const char *ok : {"glimra", "https", "http", "HTTPS", "about", "data", "blob"}) {
        EXPECT_TRUE(vx::SaverWebPage::isAllowedScheme(QString::fromLatin1(ok))) << ok;
    }
    // The empty string stands for an address without a scheme, which is refused like an unknown
    // one.
    for (const char *no : {"file", "javascript", "ftp", "qrc", "chrome", "view-source", ""}) {
        EXPECT_FALSE(vx::SaverWebPage::isAllowedScheme(QString::fromLatin1(no))) << no;
    }
}

TEST(SaverPageRulesTest, BrowserZoomAndNavigationKeysAreRecognised)
{
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        bool browser;
    } cases[] = {
        {Qt::Key_Plus, Qt::ControlModifier, true},  {Qt::Key_Minus, Qt::ControlModifier, true},
        {Qt::Key_0, Qt::ControlModifier, true},     {Qt::Key_R, Qt::ControlModifier, true},
        {Qt::Key_Left, Qt::AltModifier, true},      {Qt::Key_F5, Qt::NoModifier, true},
        {Qt::Key_Back, Qt::NoModifier, true},       {Qt::Key_Left, Qt::NoModifier, false},
        {Qt::Key_0, Qt::NoModifier, false},         {Qt::Key_Escape, Qt::NoModifier, false},
        {Qt::Key_Return, Qt::NoModifier, false},    {Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const auto &c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(vx::BrowserKeyFilter::isBrowserShortcut(&press), c.browser) << c.key;
    }
    // Both events are the same single wheel notch, 120 units; only the Ctrl modifier differs, so
    // it alone decides between zooming and scrolling.
    const QWheelEvent zoom(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                           Qt::NoScrollPhase, false);
    const QWheelEvent scroll(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
    EXPECT_TRUE(vx::BrowserKeyFilter::isBrowserShortcut(&zoom));
    EXPECT_FALSE(vx::BrowserKeyFilter::isBrowserShortcut(&scroll));
}

TEST_F(SaverWebRootTest, ConfigWebRootIgnoresThePresetAndWritesTheBuiltinPages)
{
    const std::string builtin = env().dataHome() + "/VXGlimra/web";
    EXPECT_EQ(vx::ResolveConfigWebRoot(), builtin);
    // The folder was not filled by this test, so the page can only come from the
    // ResolveConfigWebRoot call.
    EXPECT_TRUE(fs::exists(builtin + "/settings.html"));
}

TEST_F(SaverWebRootTest, VirtualHostServesOnlyRegularFilesInsideTheRoot)
{
    const QString root = QString::fromStdString(env().path("root"));
    fs::create_directories(root.toStdString() + "/css");
    dvtest::writeFile(root.toStdString() + "/index.html", "i");
    dvtest::writeFile(root.toStdString() + "/css/a.css", "a");
    // This file lies beside the root and does exist, so the paths that lead to it below are
    // refused for where they end and not because nothing is there.
    dvtest::writeFile(env().path("secret.txt"), "s");
    // One link leads out of the root and the next stays inside. Only the first may be refused, so
    // the rule has to look at a link's target and not merely at whether the file is a link.
    fs::create_symlink(env().path("secret.txt"), root.toStdString() + "/link.txt");
    fs::create_symlink(root.toStdString() + "/css/a.css", root.toStdString() + "/inside-link.css");

    const struct {
        const char *path;
        bool served;
    } cases[] = {
        {"/index.html", true}, {"/", true}, {"/css/a.css", true}, {"/css/../index.html", true},
        {"/../secret.txt", false}, {"/css/../../secret.txt", false}, {"/link.txt", false},
        {"/inside-link.css", true}, {"/css", false}, {"/missing.html", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(!vx::WebRootSchemeHandler::resolve(root, QString::fromUtf8(c.path)).isEmpty(), c.served) << c.path;
    }
    // Without a root nothing is served; an empty prefix must not turn the request into an absolute
    // path on the disk.
    EXPECT_TRUE(vx::WebRootSchemeHandler::resolve(QString(), QStringLiteral("/index.html")).isEmpty());
}

// A path that passed resolve can be replaced before it is opened, so openServed has to judge the
// file again. The test makes that swap by hand between the two calls.
TEST_F(SaverWebRootTest, ServedFileIsCheckedAgainAfterItWasOpened)
{
    const QString root = QString::fromStdString(env().path("root"));
    fs::create_directories(root.toStdString());
    dvtest::writeFile(root.toStdString() + "/index.html", "i");
    dvtest::writeFile(env().path("secret.txt"), "s");
    const QString swapped = root + QStringLiteral("/page.html");
    dvtest::writeFile(swapped.toStdString(), "p");
    // Establishes that the path was acceptable at first, so the refusals below come from the
    // second check.
    ASSERT_EQ(vx::WebRootSchemeHandler::resolve(root, QStringLiteral("/page.html")), swapped);
    // Between the look and the open, the page became a link out of the root,
    // then a named pipe.
    fs::remove(swapped.toStdString());
    fs::create_symlink(env().path("secret.txt"), swapped.toStdString());
    EXPECT_EQ(vx::WebRootSchemeHandler::openServed(root, swapped, nullptr), nullptr);
    fs::remove(swapped.toStdString());
    // Opening a pipe for reading normally waits for a writer, and there is none here, so this also
    // shows that the call returns without hanging.
    ASSERT_EQ(::mkfifo(swapped.toStdString().c_str(), 0600), 0);
    EXPECT_EQ(vx::WebRootSchemeHandler::openServed(root, swapped, nullptr), nullptr);

    // An ordinary file must still get through, or a function that refused everything would pass.
    // It comes back already open, since it is read without another open.
    QFile *file = vx::WebRootSchemeHandler::openServed(root, root + QStringLiteral("/index.html"), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->readAll(), QByteArray("i"));
    // No owner was passed in, so the test has to delete the file.
    delete file;
}

// One command line with all three results expected from it. A window of 0 means that no usable
// handle was given, and hide is true only for a lock switch whose value is 1.
struct SaverCommandCase {
    const char *tail;
    vx::SaverMode mode;
    std::uint64_t window;
    bool hide;
};

TEST(SaverCommandLineTest, FirstMatchWinsForEverySwitchAndHandleForm)
{
    using M = vx::SaverMode;
    // Handles follow C number rules: 0x1A is 26, 010 is octal 8, and 77abc stops at the first
    // character that does not fit, giving 77. An unknown switch means Config and its number is
    // dropped, so "/x 5" gives 0. Only the first switch counts, so "/s /nolock:1" stays full
    // screen, and /nolock without a colon is no lock switch.
    const SaverCommandCase cases[] = {
        {"/s", M::FullScreen, 0, false},
        {"-S", M::FullScreen, 0, false},
        {"  \t/s", M::FullScreen, 0, false},
        {"s", M::Config, 0, false},
        {"/p 1234", M::Preview, 1234, false},
        {"/P:0x1A", M::Preview, 0x1A, false},
        {"/p010", M::Preview, 8, false},
        {"/p  : 77abc", M::Preview, 77, false},
        {"/p", M::Preview, 0, false},
        {"/p 0", M::Preview, 0, false},
        {"/p abc", M::Preview, 0, false},
        {"/c", M::Config, 0, false},
        {"/c:0x2b", M::Config, 0x2B, false},
        {"-a 99", M::Config, 99, false},
        {"/x 5", M::Config, 0, false},
        {"/", M::Config, 0, false},
        {"", M::Config, 0, false},
        {"/nolock:1", M::LockSwitch, 0, true},
        {"-NOLOCK:1", M::LockSwitch, 0, true},
        {"  /NoLock:1 extra", M::LockSwitch, 0, true},
        {"/nolock:0", M::LockSwitch, 0, false},
        {"/nolock:", M::LockSwitch, 0, false},
        {"/nolock:yes", M::LockSwitch, 0, false},
        {"/s /nolock:1", M::FullScreen, 0, false},
        {"/nolock", M::Config, 0, false},
    };
    for (const SaverCommandCase &c : cases) {
        const vx::SaverCommand cmd = vx::ParseSaverCommandLine(c.tail);
        // The mode is compared as a number so that a failure prints a readable value.
        EXPECT_EQ(int(cmd.mode), int(c.mode)) << "'" << c.tail << "'";
        EXPECT_EQ(cmd.window, c.window) << "'" << c.tail << "'";
        EXPECT_EQ(cmd.hideLockScreen, c.hide) << "'" << c.tail << "'";
    }
    EXPECT_EQ(int(vx::ParseSaverCommandLine("", false).mode), int(M::Config));
}

TEST(SaverCursorTest, CursorShowsAtTheThresholdDistanceNotBelow)
{
    // A pointer that has not moved must never count, however the distance is worked out.
    EXPECT_FALSE(vx::CSaverApp::MovedBeyondThreshold(0, 0, 10));
    // 36 + 49 = 85 is below 10² = 100, while 6 and 8 in the next line give exactly 100, which
    // already counts.
    EXPECT_FALSE(vx::CSaverApp::MovedBeyondThreshold(6, 7, 10)); // 9.2
    EXPECT_TRUE(vx::CSaverApp::MovedBeyondThreshold(6, 8, 10));  // exactly 10
    EXPECT_TRUE(vx::CSaverApp::MovedBeyondThreshold(-10, 0, 10));
    EXPECT_TRUE(vx::CSaverApp::MovedBeyondThreshold(0, 2, 2));
    // Each square is 3,600,000,000, more than a signed 32-bit number can hold, so the sum needs a
    // wider type.
    EXPECT_TRUE(vx::CSaverApp::MovedBeyondThreshold(60000, 60000, 10)); // no overflow into a small number
}

// Times are passed in as milliseconds, so the test can cross a whole minute without waiting.
TEST(SaverRestartBudgetTest, ThreeRestartsAMinuteThenNone)
{
    vx::ViewRestartBudget budget;
    EXPECT_TRUE(budget.TryTake(0));
    EXPECT_TRUE(budget.TryTake(1000));
    EXPECT_TRUE(budget.TryTake(2000));
    EXPECT_FALSE(budget.TryTake(3000));
    // The restart at 0 is 59999 ms old and still counts, so three are in use.
    EXPECT_FALSE(budget.TryTake(59999));
    // The refused tries at 3000 and 59999 must not have been recorded; otherwise four entries
    // would lie within the last minute and this one would be refused too.
    EXPECT_TRUE(budget.TryTake(60000)); // the first one has left the minute
    // The restarts at 1000, 2000 and 60000 now fill the budget again.
    EXPECT_FALSE(budget.TryTake(60001));
}

TEST(SaverDebugPortTest, OnlyADecimalPortOnLoopbackIsTakenUp)
{
    EXPECT_EQ(vx::RemoteDebuggingAddress("9222"), "127.0.0.1:9222");
    EXPECT_EQ(vx::RemoteDebuggingAddress("65535"), "127.0.0.1:65535");
    EXPECT_EQ(vx::RemoteDebuggingAddress(""), "");
    // A null pointer is what getenv returns for an unset variable; it is treated like an empty
    // text.
    EXPECT_EQ(vx::RemoteDebuggingAddress(nullptr), "");
    EXPECT_EQ(vx::RemoteDebuggingAddress("0"), "");
    // One above the highest port number, the partner of the accepted 65535 above.
    EXPECT_EQ(vx::RemoteDebuggingAddress("65536"), "");
    // A caller cannot choose the host, so the port is never opened to other machines this way.
    EXPECT_EQ(vx::RemoteDebuggingAddress("0.0.0.0:9222"), "");
    // The whole text must be a number; reading only the leading digits would accept this one.
    EXPECT_EQ(vx::RemoteDebuggingAddress("9222 --x"), "");
    EXPECT_EQ(vx::RemoteDebuggingAddress("-1"), "");
}

} // namespace
