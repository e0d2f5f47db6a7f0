#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/FilesMonitor.h"

#include "support/TestEnv.h"
#include "support/QtWait.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

namespace {

struct Emission {
    QStringList added;
    QStringList removed;
    bool desk = false;
};

class FilesMonitorTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        desk = QString::fromStdString(env().home()) + QStringLiteral("/Desktop");
        pub = QString::fromStdString(env().publicDesktop());
        QDir().mkpath(desk);
        QDir().mkpath(pub);
    }
    static void touch(const QString &p)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static QList<Emission> emissions(const QSignalSpy &spy)
    {
        QList<Emission> out;
        for (const QList<QVariant> &args : spy) {
            out << Emission{args.at(0).toStringList(), args.at(1).toStringList(), args.at(2).toBool()};
        }
        return out;
    }
    // Waits until some emission satisfies `pred`.
    template <typename Pred>
    static bool waitFor(QSignalSpy &spy, Pred pred)
    {
        return dvtest::waitWithEvents([&] {
            const QList<Emission> seen = emissions(spy);
            return std::any_of(seen.begin(), seen.end(), pred);
        });
    }
    QString desk;
    QString pub;
};

TEST_F(FilesMonitorTest, ReportsCreatedFileInEitherDesktop)
{
    FilesMonitor m;
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    touch(desk + QStringLiteral("/new.txt"));
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        return e.added == QStringList{desk + QStringLiteral("/new.txt")} && e.removed.isEmpty() && e.desk;
    }));
    touch(pub + QStringLiteral("/shared.txt"));
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        return e.added == QStringList{pub + QStringLiteral("/shared.txt")};
    }));
    EXPECT_EQ(desktopFolderPath(), desk) << "drops go where the monitor looks";
}

TEST_F(FilesMonitorTest, RenameIsOneRemovedAndOneAddedInOneEmission)
{
    touch(desk + QStringLiteral("/a.txt"));
    FilesMonitor m;
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    ASSERT_TRUE(QFile::rename(desk + QStringLiteral("/a.txt"), desk + QStringLiteral("/b.txt")));
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        return e.added == QStringList{desk + QStringLiteral("/b.txt")} &&
               e.removed == QStringList{desk + QStringLiteral("/a.txt")};
    }));
}

TEST_F(FilesMonitorTest, HidingAnEntryReportsItRemovedAndRemovedFolderReportsAll)
{
    touch(desk + QStringLiteral("/a.txt"));
    touch(desk + QStringLiteral("/.hidden"));
    FilesMonitor m;
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    ASSERT_TRUE(QFile::rename(desk + QStringLiteral("/a.txt"), desk + QStringLiteral("/.a.txt")));
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        return e.removed == QStringList{desk + QStringLiteral("/a.txt")} && e.added.isEmpty();
    }));
    touch(pub + QStringLiteral("/x"));
    touch(pub + QStringLiteral("/y"));
    ASSERT_TRUE(waitFor(spy, [&](const Emission &e) { return e.added.contains(pub + QStringLiteral("/y")); }));
    ASSERT_TRUE(QDir(pub).removeRecursively());
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        QStringList removed = e.removed;
        removed.sort();
        return removed == (QStringList{pub + QStringLiteral("/x"), pub + QStringLiteral("/y")});
    }));
}

TEST_F(FilesMonitorTest, NoticeWithoutChangeStillEmitsTwoEmptyLists)
{
    touch(desk + QStringLiteral("/a.txt"));
    FilesMonitor m;
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    m.OnDirectoryChanged(desk);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());
    EXPECT_TRUE(spy.at(0).at(1).toStringList().isEmpty());
    EXPECT_TRUE(spy.at(0).at(2).toBool());
    m.OnDirectoryChanged(QStringLiteral("/not/watched"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(FilesMonitorTest, AddingFolderTwiceWatchesItOnceAndKeepsFirstSnapshot)
{
    const QString other = QString::fromStdString(env().root()) + QStringLiteral("/other");
    QDir().mkpath(other);
    touch(other + QStringLiteral("/first.txt"));
    FilesMonitor m;
    EXPECT_TRUE(m.addFolder(other + QStringLiteral("/")));
    touch(other + QStringLiteral("/second.txt"));
    EXPECT_TRUE(m.addFolder(other + QStringLiteral("//")));
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    m.OnDirectoryChanged(other);
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{other + QStringLiteral("/second.txt")});
}

// A settled folder is not read again while its stamp stands still, yet a
// change made in the same clock tick as a scan is never missed.
TEST_F(FilesMonitorTest, StampShortcutNeverHidesAChange)
{
    touch(desk + QStringLiteral("/old.txt"));
    const QByteArray native = QFile::encodeName(desk);
    const utimbuf past{1000000, 1000000};
    ASSERT_EQ(::utime(native.constData(), &past), 0);
    FilesMonitor m; // settled scan: the folder's stamp is long past
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    m.OnDirectoryChanged(desk);
    touch(desk + QStringLiteral("/a.txt"));
    m.OnDirectoryChanged(desk); // the stamp moved: read again
    touch(desk + QStringLiteral("/b.txt"));
    m.OnDirectoryChanged(desk); // the last scan was racy: read again
    ASSERT_GE(spy.count(), 3);
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{desk + QStringLiteral("/a.txt")});
    EXPECT_EQ(spy.at(2).at(0).toStringList(), QStringList{desk + QStringLiteral("/b.txt")});
}

} // namespace
