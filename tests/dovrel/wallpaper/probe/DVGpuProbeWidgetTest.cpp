// The GPU probe overlay: its moving square, the driver line and the frame
// rate line every 2 s, and the host's factory making it.
#include "dovrel/wallpaper/WallpaperHost.h"
#include "dovrel/wallpaper/probe/DVGpuProbeWidget.h"
#include "dovrel/wallpaper/probe/ProbeLog.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList gpuProbeLogTexts()
{
    QFile file(gpuProbeLogPath());
    QStringList out;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            out << line.mid(25);
        }
    }
    return out;
}

// When each frame-rate line was written, from the time stamp that starts it.
QList<QDateTime> gpuProbeRateTimes()
{
    QFile file(gpuProbeLogPath());
    QList<QDateTime> out;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (line.contains(QStringLiteral("frame="))) {
                out << QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            }
        }
    }
    return out;
}

class DVGpuProbeWidgetTest : public dvtest::TempEnvTest {};

TEST_F(DVGpuProbeWidgetTest, SquareCrossesTheWidgetIn240TicksWithinItsSizeLimits)
{
    struct Case {
        int frame;
        QSize size;
        QRect square;
    };
    const Case cases[] = {
        {0, QSize(600, 300), QRect(0, 125, 50, 50)},
        {120, QSize(600, 300), QRect(275, 125, 50, 50)},
        {240, QSize(600, 300), QRect(0, 125, 50, 50)},  // starts over
        {239, QSize(600, 300), QRect(547, 125, 50, 50)}, // (600 - 50) x 239 / 240, truncated
        {0, QSize(120, 90), QRect(0, 25, 40, 40)},       // never below 40
        {60, QSize(3000, 2000), QRect(695, 890, 220, 220)}, // never above 220
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(DVGpuProbeWidget::squareFor(c.frame, c.size), c.square);
    }
}

TEST_F(DVGpuProbeWidgetTest, LogsTheDriverAndAFrameRateLineEveryTwoSeconds)
{
    QOpenGLContext probe;
    if (!probe.create()) {
        GTEST_SKIP() << "no OpenGL on this platform (needs the X server's Mesa)";
    }
    WallpaperHost engine;
    QWidget host;
    host.resize(480, 300);
    const QDateTime created = QDateTime::currentDateTime();
    std::unique_ptr<QWidget> made(engine.createGpuProbe(&host));
    auto *widget = qobject_cast<DVGpuProbeWidget *>(made.get());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), QStringLiteral("dv_gpu_probe"));
    widget->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 60000));

    // On a busy machine the first line may come from a paint before the
    // window was shown: the lines that count are those written once it is.
    const int beforeShown = int(gpuProbeRateTimes().size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gpuProbeRateTimes().size() >= beforeShown + 2; }, 60000))
        << gpuProbeLogTexts().join('\n').toStdString();
    const QStringList lines = gpuProbeLogTexts();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("init: "))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" | GL "))) << lines.first().toStdString();
    const QStringList rates = lines.filter(QStringLiteral("frame="));
    ASSERT_GE(rates.size(), beforeShown + 2) << lines.join('\n').toStdString();
    // No line sooner than 2 s after the widget was made, and 2 s at least
    // (give or take a busy moment) between two lines, by the log's own times.
    const QList<QDateTime> rateTimes = gpuProbeRateTimes();
    ASSERT_GE(rateTimes.size(), 2);
    EXPECT_GE(created.msecsTo(rateTimes[0]), 1950);
    for (int i = 1; i < rateTimes.size(); ++i) {
        // About 2 s; a late write of the first line may shorten the gap a little.
        EXPECT_GE(rateTimes[i - 1].msecsTo(rateTimes[i]), 1500) << i;
    }
    for (int i = beforeShown; i < rates.size(); ++i) {
        EXPECT_TRUE(rates[i].contains(QStringLiteral(" size=480x300 dpr=1.00 visible=1"))) << rates[i].toStdString();
    }
    EXPECT_GT(widget->frameCounter(), 0);
    EXPECT_FALSE(widget->infoText().startsWith(QStringLiteral("GL ")));

    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    widget->grabFramebuffer().save(dir + QStringLiteral("/wallpaper-gpu-probe.png"));
}

} // namespace
