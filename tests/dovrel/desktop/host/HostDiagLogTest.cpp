// The host log and the paint timing log.
#include "HostTestFixture.h"

#include <QImage>
#include <QTextStream>

#include <unistd.h>

namespace {

// Checks the host log and the paint timing log by writing through hostDiagLog and recordPaintTime
// and reading the files back. fileLines decodes a log as UTF-8 without its empty lines and gives
// an empty list for a file that can't be opened, so "no log" counts as zero lines. The paint tests
// set DOVREL_PAINT_DIAG first and then call resetHostDiagForTest, so that the switch takes effect
// within the running process.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(HostTest, EveryRunStartsItsOwnHostLog)
{
    // The planted line has to vanish with the first write: two lines are expected afterwards, not
    // three.
    ASSERT_TRUE(dvtest::writeFile(hostDiagLogPath().toStdString(), "2020-01-01 00:00:00.000  an older run\n"));
    hostDiagLog(QStringLiteral("first"));
    hostDiagLog(QStringLiteral("zweite Zeile ü 桌面"));
    const QStringList lines = fileLines(hostDiagLogPath());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegExp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  first)").exactMatch(lines[0])) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  zweite Zeile ü 桌面")));
    EXPECT_TRUE(hostDiagLogPath().startsWith(QString::fromStdString(env().runtimeDir())));
}

TEST_F(HostTest, HostLogFollowsNoLink)
{
    hostDiagLog(QStringLiteral("started"));
    const std::string victim = env().path("victim.txt");
    ASSERT_TRUE(dvtest::writeFile(victim, "keep\n"));
    ::unlink(hostDiagLogPath().toStdString().c_str());
    // The link takes the log's place only after a first write has started the log, so the next
    // write meets it in the middle of a run.
    ASSERT_EQ(::symlink(victim.c_str(), hostDiagLogPath().toStdString().c_str()), 0);
    hostDiagLog(QStringLiteral("must not land in the victim"));
    EXPECT_EQ(dvtest::readFile(victim), "keep\n");
}

TEST_F(HostTest, PaintLogSwitch)
{
    // A line sums up 60 paints, so the 120 renders below give two lines when the switch is 1.
    struct Case {
        const char *value;
        int lines;
    } cases[] = {{"0", 0}, {"", 0}, {"1", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        env().setVar("DOVREL_PAINT_DIAG", c.value);
        resetHostDiagForTest();
        QFile::remove(paintDiagLogPath());
        monitors.setMonitors({testMonitor("A", QRect(0, 0, 320, 200), true)}, false);
        DVBackgroundWindow &bg = makeHost();
        QImage image(bg.size(), QImage::Format_ARGB32);
        for (int i = 0; i < 120; ++i) {
            bg.render(&image);
        }
        const QStringList lines = fileLines(paintDiagLogPath());
        ASSERT_EQ(lines.size(), c.lines);
        for (const QString &line : lines) {
            EXPECT_TRUE(QRegExp(R"(\S+ \S+ tag=background\.paint n=60 avg_ms=\d+\.\d\d max_ms=\d+\.\d\d)").exactMatch(line))
                << line.toStdString();
        }
        host.reset();
    }
}

TEST_F(HostTest, PaintStatisticsPerTag)
{
    env().setVar("DOVREL_PAINT_DIAG", "1");
    resetHostDiagForTest();
    for (int i = 0; i < 60; ++i) {
        recordPaintTime("desktop.paint", 2000000); // 2 ms
        // One sample of 9 ms among 59 of 1 ms gives (59 + 9) / 60 = 1.133, written as 1.13.
        // Interleaving the two tags shows that their sums are kept apart.
        recordPaintTime("background.paint", i == 10 ? 9000000 : 1000000);
    }
    // A null tag and a negative time have to be taken without a crash and without a further line.
    recordPaintTime(nullptr, 5);
    recordPaintTime("desktop.paint", -1);
    const QStringList lines = fileLines(paintDiagLogPath());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("tag=desktop.paint n=60 avg_ms=2.00 max_ms=2.00")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("tag=background.paint n=60 avg_ms=1.13 max_ms=9.00")));
}

} // namespace
