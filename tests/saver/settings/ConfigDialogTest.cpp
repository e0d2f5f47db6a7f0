// The configuration window: its message formats, where it finds the desktop
// program, its size, and real runs of the program with its page.
#include "GlimraProcess.h"
#include "SaverXServer.h"

#include "saver/settings/ConfigDialog.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <QRegularExpression>

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using glimratest::GlimraProcess;
using glimratest::SaverXServer;

TEST(ConfigMessagesTest, InitAndResultMessagesEscapeTheirTexts)
{
    EXPECT_EQ(vx::FormatInitMessage(true, QStringLiteral("/opt/a \"b\"/dovrel64")),
              QStringLiteral(R"({"type":"init","centerAvailable":1,"centerPath":"/opt/a \"b\"/dovrel64"})"));
    EXPECT_EQ(vx::FormatInitMessage(false, QString()),
              QStringLiteral(R"({"type":"init","centerAvailable":0,"centerPath":""})"));
    // The text carries a line break and a %1. The break must come out as the two characters \n,
    // and the %1 must survive as it is, not be taken for a placeholder to fill.
    EXPECT_EQ(vx::FormatResultMessage(QStringLiteral("centerResult"), false, 2, QStringLiteral("没有找到\n%1")),
              QStringLiteral(R"({"type":"centerResult","ok":0,"err":2,"msg":"没有找到\n%1"})"));
    EXPECT_EQ(vx::FormatResultMessage(QStringLiteral("previewResult"), true, 0, QString()),
              QStringLiteral(R"({"type":"previewResult","ok":1,"err":0,"msg":""})"));
    // The number is the largest 32-bit value and the text is 3000 characters long, yet the message
    // as a whole stops at 1535 characters.
    EXPECT_EQ(vx::FormatResultMessage(QStringLiteral("x"), true, 4294967295u, QString(3000, QLatin1Char('a'))).size(),
              1535);
}

TEST(ConfigMessagesTest, DialogSizeShrinksToTheWorkAreaButNotBelowTheMinimum)
{
    // A large area gives the full 560x420. Otherwise 24 pixels stay free in each direction:
    // 600x400 leaves a height of 376, and 500x380 leaves 476x356, whose height is raised to the
    // minimum of 360. At 300x200 both minimums apply, so the dialog is larger than the area.
    EXPECT_EQ(vx::ConfigDialogSize(QSize(1920, 1040)), QSize(560, 420));
    EXPECT_EQ(vx::ConfigDialogSize(QSize(600, 400)), QSize(560, 376));
    EXPECT_EQ(vx::ConfigDialogSize(QSize(500, 380)), QSize(476, 360));
    EXPECT_EQ(vx::ConfigDialogSize(QSize(300, 200)), QSize(460, 360));
}

class ConfigCenterTest : public dvtest::TempEnvTest {
protected:
    // Writes a script that does nothing and sets its mode with chmod, which the umask doesn't
    // alter, so even bits like write for others arrive as given.
    std::string makeProgram(const std::string &rel, mode_t mode = 0755)
    {
        const std::string path = env().path(rel);
        dvtest::writeFile(path, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(ConfigCenterTest, DesktopProgramIsFoundBesideOrAboveInTrustedFoldersOnly)
{
    // Nothing is created at the saver's own path; the lookup works from the path alone.
    const std::string saver = env().path("a/b/app/Glimra");
    for (const char *dir : {"a", "a/b", "a/b/app"}) {
        ::chmod(env().path(dir).c_str(), 0755);
    }
    EXPECT_EQ(vx::FindCenterExeFor(saver), "");

    const std::string twoUp = makeProgram("a/dovrel64");
    // The result keeps its ".." steps unresolved, and the expected strings are spelled the same
    // way.
    EXPECT_EQ(vx::FindCenterExeFor(saver), env().root() + "/a/b/app/../../dovrel64");
    const std::string oneUp = makeProgram("a/b/dovrel64");
    // With programs one and two levels up, the nearer one wins.
    EXPECT_EQ(vx::FindCenterExeFor(saver), env().root() + "/a/b/app/../dovrel64");
    // A folder others may write to is no place to take a program from.
    ::chmod(env().path("a/b").c_str(), 0777);
    // The search goes on past the rejected folder. The path it returns still runs through a/b, so
    // what counts is the folder that holds the program, not each folder on the way.
    EXPECT_EQ(vx::FindCenterExeFor(saver), env().root() + "/a/b/app/../../dovrel64");
    ::chmod(twoUp.c_str(), 0757);
    // Mode 0757 lets others write to the file itself, which rules out the last candidate while a/b
    // is still open to all.
    EXPECT_EQ(vx::FindCenterExeFor(saver), "");
    const std::string beside = makeProgram("a/b/app/dovrel64");
    // The program beside the saver is accepted although the folder above it is still writable by
    // everyone.
    EXPECT_EQ(vx::FindCenterExeFor(saver), beside);

    // The variable wins when it names an executable file, and only then.
    const std::string elsewhere = makeProgram("elsewhere/center");
    env().setVar("VX_SAVER_CENTER", elsewhere);
    EXPECT_EQ(vx::FindCenterExeFor(saver), elsewhere);
    env().setVar("VX_SAVER_CENTER", env().path("missing"));
    // A variable that names a missing file, or below one without execute permission, is passed
    // over and the normal search decides; it doesn't turn the result into an empty string.
    EXPECT_EQ(vx::FindCenterExeFor(saver), beside);
    ::chmod(elsewhere.c_str(), 0644);
    env().setVar("VX_SAVER_CENTER", elsewhere);
    EXPECT_EQ(vx::FindCenterExeFor(saver), beside);
    (void)oneUp;
}

class ConfigRunTest : public dvtest::TempEnvTest {
protected:
    // A copy of the program in a folder of the test's own.
    std::string copySaver(const std::string &rel)
    {
        const std::string path = env().path(rel);
        // The program looks for its pages and the desktop program near its own file, so each test
        // runs a copy in a folder whose neighbours it controls.
        fs::copy_file(dvtest::builtProgram("Glimra"), path, fs::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string logPath() { return env().path("saver.log"); }
};

TEST_F(ConfigRunTest, PageOpensTheCentreStartsAPreviewAndClosesWithZero)
{
    SaverXServer x(1024, 700);
    ASSERT_TRUE(x.ok());
    const std::string saver = copySaver("app/Glimra");
    const std::string argsFile = env().path("center-args");
    const std::string stub = env().path("app/dovrel64");
    // The first echo truncates the file and writes the arguments, then pwd appends the working
    // folder, so a finished run leaves exactly two lines.
    dvtest::writeFile(stub, "#!/bin/sh\necho \"$@\" > '" + argsFile + "'\npwd >> '" + argsFile + "'\n");
    ::chmod(stub.c_str(), 0755);
    // The side folder's pages: a configuration page that walks through the
    // messages, and a saver page that asks to exit at once.
    dvtest::writeFile(env().path("app/web/settings.html"), R"(<!DOCTYPE html><html><body><script>
var wv = window.chrome.webview;
wv.addEventListener('message', function (e) {
  var d = e.data;
  if (d.type === 'init') wv.postMessage({type: 'openCenter'});
  else if (d.type === 'centerResult') wv.postMessage({type: 'preview'});
  else if (d.type === 'previewResult') setTimeout(function () { wv.postMessage({type: 'close'}); }, 300);
});
wv.postMessage({type: 'ready'});
</script></body></html>)");
    // The preview loads this page and is asked to exit as soon as it has loaded, so the run needs
    // no input to end.
    dvtest::writeFile(env().path("app/web/index.html"), R"(<!DOCTYPE html><html><body><script>
window.addEventListener('load', function () { window.chrome.webview.postMessage({type: 'exit'}); });
</script></body></html>)");

    GlimraProcess dialog(x.display(), logPath());
    // Started with no arguments at all, the program opens the configuration window.
    dialog.startProgram(QString::fromStdString(saver), {});
    // The page's own close message ends the program with 0; the window's close box, tested below,
    // gives 2.
    EXPECT_EQ(dialog.waitExit(60000), 0) << dialog.log().toStdString();
    const QString log = dialog.log();
    EXPECT_TRUE(log.contains(QStringLiteral("config: webRoot=") + QString::fromStdString(env().path("app/web"))));
    // The message is compared in pieces because the stub's path differs from run to run.
    EXPECT_TRUE(log.contains(QStringLiteral(R"(config: reply {"type":"init","centerAvailable":1,"centerPath":")") +
                             QString::fromStdString(stub) + QStringLiteral("\"}")));
    EXPECT_TRUE(log.contains(QStringLiteral(R"(config: reply {"type":"centerResult","ok":1,"err":0,"msg":""})")));
    EXPECT_TRUE(log.contains(QStringLiteral(R"(config: reply {"type":"previewResult","ok":1,"err":0,"msg":""})")));
    EXPECT_TRUE(log.contains(QStringLiteral("config: message type=close")));

    // The stub ran in its own folder with the settings-centre switch.
    for (int i = 0; i < 100 && dvtest::readFile(argsFile).find('\n') == dvtest::readFile(argsFile).rfind('\n'); ++i) {
        // The stub is a separate process and may still be writing. The first and last line break
        // coincide while the file is empty or holds one line, so the wait ends at two lines, or
        // after 100 rounds of 50 ms, about 5 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(dvtest::readFile(argsFile), "--open-settings=glimra\n" + env().path("app") + "\n");

    // The preview is a full-screen run of its own that ends on its page's exit request.
    EXPECT_TRUE(dialog.waitForLogAfterExit(QStringLiteral("RequestExit"), 60000)) << dialog.log().toStdString();
    // The log is read afresh because the preview can outlive the dialog and write after the copy
    // above was taken. The matching line gives the preview's process id; one window fits the
    // single screen.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(\[pid (\d+)\] RunFull: windows=1 )")).match(dialog.log());
    ASSERT_TRUE(m.hasMatch());
    const pid_t previewPid = m.captured(1).toInt();
    // Signal 0 sends nothing and only asks whether the process exists. The wait is at most 200
    // times 50 ms, about 10 seconds.
    for (int i = 0; i < 200 && ::kill(previewPid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(::kill(previewPid, 0), 0);
}

TEST_F(ConfigRunTest, BuiltinPageWithoutCentreOnASmallScreenAndTheCloseBoxEndsWithTwo)
{
    SaverXServer x(600, 400);
    ASSERT_TRUE(x.ok());
    // This folder holds neither pages nor a desktop program, so the built-in page is used and the
    // centre is reported as unavailable.
    const std::string saver = copySaver("lone/Glimra");
    // An owner near the top left: centred over it, the dialog is pushed back into the work area.
    const std::uint32_t owner = x.createWindow(100, 100, 20, 20);
    GlimraProcess dialog(x.display(), logPath());
    // The owner window is passed as a hexadecimal id after the /c: switch.
    dialog.startProgram(QString::fromStdString(saver), {QStringLiteral("/c:0x") + QString::number(owner, 16)});
    // A reply in the log means the page has loaded and asked for its data, so the window can be
    // measured from here on.
    ASSERT_TRUE(dialog.waitForLog(QStringLiteral("config: reply"), 60000)) << dialog.log().toStdString();
    EXPECT_TRUE(dialog.log().contains(QStringLiteral(R"(config: reply {"type":"init","centerAvailable":0,"centerPath":""})")));

    std::vector<std::uint32_t> windows = x.viewableTopLevels();
    // The owner is a mapped top-level window too; with it removed, the dialog must be the only one
    // left.
    windows.erase(std::remove(windows.begin(), windows.end(), owner), windows.end());
    ASSERT_EQ(windows.size(), 1u);
    int w = 0, h = 0;
    ASSERT_TRUE(x.geometry(windows.front(), w, h));
    // The same sum as in the size test: 560 fits into 600, and 400 less 24 leaves 376.
    EXPECT_EQ(w, 560);
    EXPECT_EQ(h, 376);
    int left = -1, top = -1;
    ASSERT_TRUE(x.rootPosition(windows.front(), left, top));
    // The owner's centre is at 20 + 50 = 70. Centring there would put the left edge at 70 - 280 =
    // -210 and the top at 70 - 188 = -118, so both are moved to 0.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the card rises into place
    EXPECT_TRUE(x.screenshot("glimra-config"));

    x.sendDeleteWindow(windows.front());
    EXPECT_EQ(dialog.waitExit(60000), 2);
}

} // namespace
