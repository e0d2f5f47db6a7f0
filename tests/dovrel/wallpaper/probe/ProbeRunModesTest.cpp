// The probe run modes of the desktop program: each ends by itself at 2.5 s
// with success, a fresh log and its screenshots, with and without
// "--attach"; DV_PROBE_LINGER_MS ends a run sooner.
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ProbeRunCase {
    const char *option;
    const char *folder;
    std::vector<const char *> shots;
    const char *firstLine;  // a line every run of the mode writes
    const char *attachLine; // the line of an attached run
};

const ProbeRunCase kProbeRunCases[] = {
    {"--host-gl-probe", "dovrel_hostgl", {"gl_framebuffer.png", "host_grab.png", "screen.png"}, "sizes: host=", "attach: worker="},
    {"--host-gl-multi", "dovrel_hostgl_multi", {"gl_1.png", "host_grab.png"}, "multi: virtual=", "multi attach: worker="},
    {"--host-gl-permonitor", "dovrel_hostgl_permonitor", {"monitor_1_gl.png", "monitor_1_host.png"},
     "permonitor: virtual=", "permonitor attach 1: self="},
    {"--overlay-probe", "dovrel_overlay_probe", {"gl_1.png", "overlay_grab.png"}, "overlay gl1: ", "overlay: self="},
};

QString probeRunShotDir()
{
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return dir;
}

class ProbeRunModesTest : public dvtest::TempEnvTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // On an X server of its own: an attached run looks for the desktop's
        // window, which on the shared server may be that of a desktop program
        // another test runs (and ends) meanwhile.
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            ownX_ = std::make_unique<dvtest::PrivateXServer>("1280x800x24");
        }
    }
    QString logPath() { return QString::fromStdString(env().runtimeDir()) + "/dovrel_hostgl_probe.log"; }
    QString readLog()
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Runs the program on the X server (not Qt's offscreen platform); the elapsed ms.
    qint64 runProbe(const std::vector<std::string> &args, const std::map<std::string, std::string> &extraEnv,
                    dvtest::ChildResult &result)
    {
        dvtest::ChildOptions options;
        options.env = extraEnv;
        options.unsetEnv = {"QT_QPA_PLATFORM"};
        if (ownX_ && ownX_->ok()) {
            options.env["DISPLAY"] = ownX_->display();
        }
        // Each run ends by itself 2.5 s in; a cold start on a busy machine may
        // take many times that, and only a run that never ends meets this.
        options.timeoutMs = 180000;
        QElapsedTimer timer;
        timer.start();
        result = dvtest::runChild(dvtest::builtProgram("dovrel64"), args, options);
        return timer.elapsed();
    }

    std::unique_ptr<dvtest::PrivateXServer> ownX_;
};

TEST_P(ProbeRunModesTest, EndsByItselfWithAFreshLogAndItsScreenshots)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X display";
    }
    const ProbeRunCase &c = kProbeRunCases[std::get<0>(GetParam())];
    const bool attach = std::get<1>(GetParam());
    ASSERT_TRUE(dvtest::writeFile(logPath().toStdString(), "a line of an earlier run\n"));
    std::vector<std::string> args = {c.option};
    if (attach) {
        args.insert(args.begin(), "--attach");
    }
    dvtest::ChildResult result;
    const qint64 elapsed = runProbe(args, {}, result);
    ASSERT_FALSE(result.timedOut) << "it ended by itself";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_GE(elapsed, 2400);

    const QString log = readLog();
    EXPECT_FALSE(log.contains(QStringLiteral("earlier run"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(c.firstLine))) << log.toStdString();
    EXPECT_EQ(log.contains(QLatin1String(c.attachLine)), attach) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("renderer=llvmpipe"))) << log.toStdString();
    const QString folder = QString::fromStdString(env().runtimeDir()) + QLatin1Char('/') + QLatin1String(c.folder);
    for (const char *shot : c.shots) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(shot);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // Keep the GL pictures of the plain runs for a look.
    if (!attach) {
        const QString shot = folder + QLatin1Char('/') + QLatin1String(c.shots.front());
        const QString name = QStringLiteral("wallpaper-probe-%1-%2")
                                 .arg(QLatin1String(c.folder), QString::fromLatin1(c.shots.front()));
        QFile::remove(probeRunShotDir() + QLatin1Char('/') + name);
        QFile::copy(shot, probeRunShotDir() + QLatin1Char('/') + name);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProbeRunModesTest,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()));

class ProbeLingerTest : public ProbeRunModesTest {};

TEST_F(ProbeLingerTest, ShortLingerEndsTheRunBeforeAnySnapshot)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X display";
    }
    // An earlier run's lines are gone even though this run ends before it writes one.
    ASSERT_TRUE(dvtest::writeFile(logPath().toStdString(), "2000-01-01 00:00:00.000  saved /tmp/earlier/screen.png\n"));
    dvtest::ChildResult result;
    // A run that ignored the linger would go on to its snapshots, whose "saved"
    // lines the log then shows (its length is no measure on a busy machine).
    runProbe({"--host-gl-probe"}, {{"DV_PROBE_LINGER_MS", "1000"}}, result);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(QFile::exists(logPath()));
    EXPECT_FALSE(readLog().contains(QStringLiteral("saved "))) << readLog().toStdString();

    // A linger longer than the run changes nothing: it still ends at 2.5 s,
    // long before the linger's ten minutes (and the runner's three).
    const qint64 longer = runProbe({"--overlay-probe"}, {{"DV_PROBE_LINGER_MS", "600000"}}, result);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_GE(longer, 2400);
    EXPECT_TRUE(readLog().contains(QStringLiteral("saved "))) << readLog().toStdString();
}

} // namespace
