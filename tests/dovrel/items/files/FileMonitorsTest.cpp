/*
 * Drives the two file monitors mostly by hand: a test adds paths, calls the poll method itself and
 * looks at what is still held or was reported. The action monitor gets its time from a fake clock,
 * so its expiry is tested without waiting. The size monitor reads real files, which the tests grow
 * between polls, and reports through a recorder. One test of each uses the threaded side: many
 * callers at once, and the monitor's own loop.
 */
#include "dovrel/items/files/FileActionMonitor.h"
#include "dovrel/items/files/FileSizeMonitor.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

class FakeClock {
public:
    std::uint64_t now = 1000;
    FileActionMonitor::TickSource source()
    {
        // The source captures this clock by address, so the clock must outlive the monitor; the
        // tests declare it first for that reason.
        return [this] { return now; };
    }
};

// Runs the expiry pass every 3 s of fake time up to `until`.
void runUntil(FileActionMonitor &m, FakeClock &clock, std::uint64_t until)
{
    // From 1000 to 30000 the passes fall at 4000, 7000 and so on to 28000, with a last one at
    // exactly 30000. When the span divides evenly, the final moment gets two passes, which must do
    // no harm.
    while (clock.now + 3000 <= until) {
        clock.now += 3000;
        m.OnLoop(nullptr, 0);
    }
    clock.now = until;
    m.OnLoop(nullptr, 0);
}

TEST(FileActionMonitorTest, UnmarkedEntryLivesAboutThirtySeconds)
{
    FakeClock clock;
    FileActionMonitor m(clock.source(), false);
    FileActionInfo action;
    action.single = true;
    action.pos = QPoint(40, 50);
    m.Add(QStringLiteral("/d/a.txt"), action);
    runUntil(m, clock, 1000 + 29000);
    FileActionInfo out;
    // The doubled slash must find the entry added as /d/a.txt, so paths are compared in a cleaned
    // form.
    ASSERT_TRUE(m.Query(QStringLiteral("/d//a.txt"), out));
    EXPECT_TRUE(out.single);
    EXPECT_EQ(out.pos, QPoint(40, 50));
    runUntil(m, clock, 1000 + 34000);
    out = FileActionInfo();
    // A value set beforehand shows that a failed query does not touch the caller's output.
    out.pos = QPoint(7, 7);
    EXPECT_FALSE(m.Query(QStringLiteral("/d/a.txt"), out));
    EXPECT_EQ(out.pos, QPoint(7, 7)) << "left as it was";
}

TEST(FileActionMonitorTest, MarkedEntryGoesWithinSixSeconds)
{
    FakeClock clock;
    FileActionMonitor m(clock.source(), false);
    m.Add(QStringLiteral("/d/a.txt"), FileActionInfo());
    m.Add(QStringLiteral("/d/b.txt"), FileActionInfo());
    runUntil(m, clock, 5000);
    // The trailing slash must reach the same entry, and marking an unknown path must neither fail
    // nor add an entry, as the count of 0 at the end shows.
    m.Mark(QStringLiteral("/d/a.txt/"));
    m.Mark(QStringLiteral("/d/unknown"));
    FileActionInfo out;
    runUntil(m, clock, 5000 + 3000);
    EXPECT_TRUE(m.Query(QStringLiteral("/d/a.txt"), out)) << "findable for 3 s after the mark";
    runUntil(m, clock, 5000 + 6000);
    EXPECT_FALSE(m.Query(QStringLiteral("/d/a.txt"), out));
    EXPECT_TRUE(m.Query(QStringLiteral("/d/b.txt"), out));
    m.Remove(QStringLiteral("/d/b.txt"));
    EXPECT_EQ(m.Count(), 0);
}

TEST(FileActionMonitorTest, InstanceIsOneAndUsableFromManyThreads)
{
    FileActionMonitor &m = FileActionMonitor::Instance();
    EXPECT_EQ(&m, &FileActionMonitor::Instance());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&m, t] {
            for (int i = 0; i < 200; ++i) {
                const QString p = QStringLiteral("/t%1/%2").arg(t).arg(i);
                m.Add(p, FileActionInfo());
                m.Mark(p);
                FileActionInfo out;
                m.Query(p, out);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // Four threads with 200 distinct paths each make 800. Marked entries stay findable for some
    // seconds, so the count holds as long as the threads finish quickly.
    EXPECT_EQ(m.Count(), 800);
    // The instance is shared by the whole process, so it is left empty for other tests.
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
}

class Recorder : public FileSizeMonitor::Callback {
public:
    void OnFileSizeSettled(const QString &path) override
    {
        // Reports can come from the monitor's loop thread while the test reads the list, so both
        // sides lock, and list() hands out a copy.
        std::lock_guard<std::mutex> lock(mutex);
        settled << path;
    }
    QStringList list()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return settled;
    }
    std::mutex mutex;
    QStringList settled;
};

class FileSizeMonitorTest : public dvtest::TempEnvTest {
protected:
    QString path(const char *rel) { return QString::fromStdString(env().path(rel)); }
    void append(const QString &p, const QByteArray &data)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(data);
    }
};

TEST_F(FileSizeMonitorTest, SteadyFileReportedAtFirstPollGrowingFileWhenItStops)
{
    Recorder rec;
    FileSizeMonitor m(&rec, 1000, false);
    const QString steady = path("desk/steady.bin");
    const QString growing = path("desk/growing.bin");
    append(steady, "12345");
    append(growing, "1");
    m.Add(steady);
    m.Add(growing);
    for (int poll = 0; poll < 5; ++poll) {
        // Growing before each poll makes its size differ from the last one seen. After five polls
        // it has 1 + 5 * 4 = 21 bytes, and the sixth poll sees 21 again and reports it.
        append(growing, "more");
        m.OnLoop(nullptr, 0);
        EXPECT_EQ(rec.list(), QStringList{steady}) << "poll " << poll;
    }
    m.OnLoop(nullptr, 0); // the first poll after the growth stopped
    EXPECT_EQ(rec.list(), (QStringList{steady, growing}));
    EXPECT_EQ(m.Count(), 0);
}

TEST_F(FileSizeMonitorTest, FolderOrVanishedFileDroppedAfterSixteenPollsAndAddRestarts)
{
    Recorder rec;
    FileSizeMonitor m(&rec, 1000, false);
    const QString folder = path("desk/folder");
    QDir().mkpath(folder);
    m.Add(folder);
    m.Add(path("desk/gone.txt"));
    for (int i = 0; i < 15; ++i) {
        m.OnLoop(nullptr, 0);
    }
    EXPECT_EQ(m.Count(), 2);
    // Polls 1 to 15 leave both entries. The 16th drops the missing file, while the folder, added
    // again, is at its first; 14 more bring it to 15, and one more drops it.
    m.Add(folder); // counting starts again
    m.OnLoop(nullptr, 0);
    EXPECT_EQ(m.Count(), 1);
    for (int i = 0; i < 14; ++i) {
        m.OnLoop(nullptr, 0);
    }
    EXPECT_EQ(m.Count(), 1);
    m.OnLoop(nullptr, 0);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_TRUE(rec.list().isEmpty());
}

TEST_F(FileSizeMonitorTest, LoopThreadReportsSettledFile)
{
    // Declared before the monitor, so it is destroyed after it and the loop thread cannot call a
    // recorder that is gone.
    Recorder rec;
    FileSizeMonitor m(&rec, 20);
    const QString file = path("desk/new.txt");
    append(file, "done");
    m.Add(file);
    dvtest::waitSleeping([&] { return !rec.list().isEmpty(); });
    EXPECT_EQ(rec.list(), QStringList{file});
}

} // namespace
