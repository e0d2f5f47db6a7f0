/*
 * Checks how the folder monitor turns changes in the desktop folders into signals carrying added
 * paths, removed paths and a flag. Each test prepares files first, then builds a monitor, whose
 * first look at the folders becomes the snapshot that later scans are compared with, and attaches
 * a signal spy. Some tests run the event loop until a matching emission turns up; others call
 * OnDirectoryChanged directly, so that one scan sees a known set of changes. The order of files,
 * monitor and spy therefore matters in every test.
 */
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

// One recorded OnFilesChange signal, with its three arguments unpacked by position.
struct Emission {
    QStringList added;
    QStringList removed;
    bool desk = false;
};

class FilesMonitorTest : public dvtest::TempEnvTest {
protected:
    // The base class goes first because env() supplies both paths. Both folders exist before a
    // test body builds its monitor, so the monitor finds them at its first look.
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        desk = QString::fromStdString(env().home()) + QStringLiteral("/Desktop");
        pub = QString::fromStdString(env().publicDesktop());
        QDir().mkpath(desk);
        QDir().mkpath(pub);
    }
    // Opening for writing is enough to create an empty file. A failed ASSERT leaves only this
    // helper, not the calling test.
    static void touch(const QString &p)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The spy is a list of argument lists, one for each signal, so the result keeps the order in
    // which the signals came.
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
        // Each poll goes through the whole history of the spy. An emission that came before the
        // wait counts too, and emissions that do not match do no harm.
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
    // The spy still holds the emission for new.txt, but that one names another path and cannot
    // satisfy this wait.
    touch(pub + QStringLiteral("/shared.txt"));
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        return e.added == QStringList{pub + QStringLiteral("/shared.txt")};
    }));
    EXPECT_EQ(desktopFolderPath(), desk) << "drops go where the monitor looks";
}

TEST_F(FilesMonitorTest, RenameIsOneRemovedAndOneAddedInOneEmission)
{
    // The file has to be in the first snapshot. Created after the monitor, its rename could show
    // up as nothing but a new b.txt.
    touch(desk + QStringLiteral("/a.txt"));
    FilesMonitor m;
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    ASSERT_TRUE(QFile::rename(desk + QStringLiteral("/a.txt"), desk + QStringLiteral("/b.txt")));
    // Both lists are tested on the same emission, so a removal and a creation reported in two
    // signals would not pass.
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        return e.added == QStringList{desk + QStringLiteral("/b.txt")} &&
               e.removed == QStringList{desk + QStringLiteral("/a.txt")};
    }));
}

// Changes made together reach one notice. A renamed entry is still reported
// as one removed and one added path of its own, so that it keeps its place;
// what else changed follows as creations and deletions, never as a rename.
TEST_F(FilesMonitorTest, RenamesAmongOtherChangesAreReportedOnTheirOwn)
{
    struct Case {
        const char *why;
        QStringList before;                      // entries before the notice ("/" at the end: a folder)
        // Pairs of old and new name; a folder is written without its slash here, since these names
        // go straight into QFile::rename.
        std::vector<std::pair<QString, QString>> renames;
        QStringList created;
        QStringList deleted;
    };
    // In the first row the scan finds a.txt gone and b.txt, n1.txt and n2.txt new. Names alone
    // cannot tell which of the three was a.txt, yet the pair a.txt and b.txt must come in an
    // emission of its own.
    const std::vector<Case> cases = {
        {"a rename between two new files", {"a.txt"}, {{"a.txt", "b.txt"}}, {"n1.txt", "n2.txt"}, {}},
        {"two renames, one of a folder", {"a.txt", "d/"}, {{"a.txt", "b.txt"}, {"d", "e"}}, {"n1.txt"}, {}},
        {"a rename with one creation and one deletion", {"a.txt", "old.txt"}, {{"a.txt", "b.txt"}}, {"n1.txt"},
         {"old.txt"}},
        {"a deletion and a creation alone stay one report", {"old.txt"}, {}, {"n1.txt"}, {"old.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The cases share one desktop folder. It is emptied and refilled before the monitor
        // exists, so the leavings of the last case and this clean-up are not part of the changes
        // under test.
        QDir(desk).removeRecursively();
        QDir().mkpath(desk);
        for (const QString &entry : c.before) {
            if (entry.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(desk + QLatin1Char('/') + entry));
            } else {
                touch(desk + QLatin1Char('/') + entry);
            }
        }
        // From here on the snapshot holds exactly the entries of c.before.
        FilesMonitor m;
        QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
        auto full = [&](const QString &name) { return desk + QLatin1Char('/') + name; };
        // Creations come first and deletions last, so a new file cannot take over the inode number
        // of a file deleted in the same round.
        for (const QString &name : c.created) {
            touch(full(name));
        }
        for (const auto &r : c.renames) {
            ASSERT_TRUE(QFile::rename(full(r.first), full(r.second)));
        }
        for (const QString &name : c.deleted) {
            ASSERT_TRUE(QFile::remove(full(name)));
        }
        // The notice the watcher would send, before any event ran: one scan sees all.
        m.OnDirectoryChanged(desk);
        QStringList added;
        QStringList removed;
        QStringList renamedSeen;
        for (const Emission &e : emissions(spy)) {
            // An emission with one path on each side counts as a rename. For the first row the
            // rename gives "a.txt -> b.txt", while the report of n1.txt and n2.txt only adds to
            // the totals.
            if (e.added.size() == 1 && e.removed.size() == 1) {
                renamedSeen << e.removed.front() + QStringLiteral(" -> ") + e.added.front();
            }
            added << e.added;
            removed << e.removed;
        }
        QStringList renamedWanted;
        for (const auto &r : c.renames) {
            renamedWanted << full(r.first) + QStringLiteral(" -> ") + full(r.second);
        }
        // Only the last row gets here, and expects old.txt -> n1.txt. The third row also has one
        // creation and one deletion, but it has a rename too, so pairing those two would add an
        // unwanted entry to renamedSeen.
        if (c.renames.empty() && c.created.size() == 1 && c.deleted.size() == 1) {
            // A lone deletion and creation is read as a rename, as it always was.
            renamedWanted << full(c.deleted.front()) + QStringLiteral(" -> ") + full(c.created.front());
        }
        // Sorting leaves the order of the emissions open; only what they contain is checked.
        renamedSeen.sort();
        renamedWanted.sort();
        EXPECT_EQ(renamedSeen, renamedWanted);
        QStringList addedWanted;
        QStringList removedWanted;
        for (const auto &r : c.renames) {
            addedWanted << full(r.second);
            removedWanted << full(r.first);
        }
        for (const QString &name : c.created) {
            addedWanted << full(name);
        }
        for (const QString &name : c.deleted) {
            removedWanted << full(name);
        }
        // Sorted lists keep duplicates, so a path reported both in a rename and again among the
        // other changes makes the comparison fail.
        added.sort();
        removed.sort();
        addedWanted.sort();
        removedWanted.sort();
        EXPECT_EQ(added, addedWanted) << "each change is reported once";
        EXPECT_EQ(removed, removedWanted);
    }
}

TEST_F(FilesMonitorTest, HidingAnEntryReportsItRemovedAndRemovedFolderReportsAll)
{
    touch(desk + QStringLiteral("/a.txt"));
    touch(desk + QStringLiteral("/.hidden"));
    FilesMonitor m;
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    ASSERT_TRUE(QFile::rename(desk + QStringLiteral("/a.txt"), desk + QStringLiteral("/.a.txt")));
    EXPECT_TRUE(waitFor(spy, [&](const Emission &e) {
        // The list of added paths must be empty: the new name begins with a dot, and hidden
        // entries are not reported.
        return e.removed == QStringList{desk + QStringLiteral("/a.txt")} && e.added.isEmpty();
    }));
    touch(pub + QStringLiteral("/x"));
    touch(pub + QStringLiteral("/y"));
    // The monitor must have seen both files before the folder goes, or it would have nothing to
    // report as removed. The test asks for contains, as x and y may come in one emission or in
    // two.
    ASSERT_TRUE(waitFor(spy, [&](const Emission &e) { return e.added.contains(pub + QStringLiteral("/y")); }));
    ASSERT_TRUE(QDir(pub).removeRecursively());
    // Both paths must be in one emission, in whatever order.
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
    // The call emits before it returns, so the count can be checked without running the event
    // loop.
    m.OnDirectoryChanged(desk);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());
    EXPECT_TRUE(spy.at(0).at(1).toStringList().isEmpty());
    EXPECT_TRUE(spy.at(0).at(2).toBool());
    // A path that is not watched produces no emission at all, not even an empty one.
    m.OnDirectoryChanged(QStringLiteral("/not/watched"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(FilesMonitorTest, AddingFolderTwiceWatchesItOnceAndKeepsFirstSnapshot)
{
    const QString other = QString::fromStdString(env().root()) + QStringLiteral("/other");
    QDir().mkpath(other);
    touch(other + QStringLiteral("/first.txt"));
    FilesMonitor m;
    // The trailing slashes here and below must come down to the same folder as the plain path that
    // is given to OnDirectoryChanged later.
    EXPECT_TRUE(m.addFolder(other + QStringLiteral("/")));
    // Created between the two calls on purpose: if the second addFolder took a new snapshot,
    // second.txt would already be in it and the notice would report nothing.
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
    // The file is created before utime is called, because creating an entry sets the folder's
    // modification time to now and would undo the old stamp.
    touch(desk + QStringLiteral("/old.txt"));
    const QByteArray native = QFile::encodeName(desk);
    const utimbuf past{1000000, 1000000};
    ASSERT_EQ(::utime(native.constData(), &past), 0);
    FilesMonitor m; // settled scan: the folder's stamp is long past
    QSignalSpy spy(&m, &FilesMonitor::OnFilesChange);
    m.OnDirectoryChanged(desk);
    touch(desk + QStringLiteral("/a.txt"));
    m.OnDirectoryChanged(desk); // the stamp moved: read again
    // This file may land in the same clock tick as the scan before it. The folder's stamp could
    // then be unchanged, and a comparison of stamps alone would miss b.txt.
    touch(desk + QStringLiteral("/b.txt"));
    m.OnDirectoryChanged(desk); // the last scan was racy: read again
    // The three direct calls give the first three emissions in turn: nothing, then a.txt, then
    // b.txt, each without what was reported before.
    ASSERT_GE(spy.count(), 3);
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{desk + QStringLiteral("/a.txt")});
    EXPECT_EQ(spy.at(2).at(0).toStringList(), QStringList{desk + QStringLiteral("/b.txt")});
}

} // namespace
