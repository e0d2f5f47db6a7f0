/*
 * Runs the updater client against a small script that stands in for the updater, and checks what
 * is launched, stored and shown. A test typically installs the script with a chosen behaviour,
 * calls a client function and pumps Qt events until the run has ended, since background runs
 * finish through the event loop. The outcome is read from the argument log, parsed by runs(), and
 * from the settings file, which holds the last check time, the current offer and the version
 * history. Settings, clock and program folder are process-wide hooks that the fixture resets, so a
 * test must set its own before the call they should affect.
 */
#include "UpdateTestEnv.h"

#include "dovrel/shell/DVTrayIcon.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include "dovrel/core/base/GuardedRun.h"
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using updatetest::FakeUpdater;
using updatetest::UpdateClientEnvTest;

namespace {

// Separates the fields of a stored history entry: version, date, notes, in that order. An entry
// without it is a bare version.
const QChar kUpdateSep(0x001F);
// A fixed time in seconds, so that stored times can be compared exactly instead of within a
// tolerance.
constexpr qint64 kUpdateNow = 1'800'000'000;

// Filled by updateRecordNotice with titles only. It outlives a single run, so it must be cleared
// before each case.
QStringList g_updateNotices;

void updateRecordNotice(const QString &title, const QString &)
{
    g_updateNotices << title;
}

} // namespace

// Makes one launch of each kind and compares the complete argument lists. The log keeps the order
// of launches, so the check has to end before the history run starts.
TEST_F(UpdateClientEnvTest, CheckHistoryAndUiRunWithTheirExactArguments)
{
    installFakeUpdater(FakeUpdater{});
    update_detail::setClockForTest([] { return kUpdateNow; });
    UpdateChecker hub;
    runUpdateAutoCheck(hub);
    ASSERT_TRUE(hub.updateCheckRunning);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !hub.updateCheckRunning; }));
    EXPECT_EQ(settings->value(QStringLiteral("update/last-check")).toLongLong(), kUpdateNow);

    UpdateHistoryList list;
    EXPECT_FALSE(loadUpdateHistory(list)); // exit 0 but no file written
    ASSERT_TRUE(launchUpdaterUi(nullptr));
    // The interactive updater is not waited for by the launch, so its block may reach the log
    // later. runs() counts a block only once its end mark is written.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return runs().size() == 3; }));

    const QList<QStringList> all = runs();
    EXPECT_EQ(all[0], (QStringList{updaterProgramPath(), "--check", "--quiet", "--auto", "--json",
                                   dataRoot() + "/last-check.json", "--install-dir", programDir}));
    EXPECT_EQ(all[1], (QStringList{updaterProgramPath(), "--history", "--quiet", "--json", dataRoot() + "/history.json",
                                   "--install-dir", programDir}));
    // The interactive updater runs from the per-process copy in the private runtime folder.
    const QString copy = update_detail::updaterCopyRoot() + "/" + QString::number(QCoreApplication::applicationPid()) +
                         "/dvupdate";
    EXPECT_EQ(all[2], (QStringList{copy, "--ui", "--install-dir", programDir}));
    struct stat st {};
    // lstat does not follow links, so a link in place of the folder would be judged by its own
    // mode and not by that of its target.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(copy).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Twelve hours are 43200 seconds and the limit is inclusive: a check 43199 seconds old holds the
// next one back, one of 43200 lets it start.
TEST_F(UpdateClientEnvTest, TwelveHourRuleAtItsBoundaryAndWithOddStoredTimes)
{
    installFakeUpdater(FakeUpdater{});
    update_detail::setClockForTest([] { return kUpdateNow; });
    struct Case {
        const char *name;
        QVariant stored; // invalid: key missing
        bool starts;
    };
    // Stored values that cannot be a past check time (future, zero, negative, text) count as due,
    // so a damaged setting cannot block checks for good.
    const Case cases[] = {
        {"43199 s ago", kUpdateNow - 43199, false}, {"43200 s ago", kUpdateNow - 43200, true},
        {"one second ago", kUpdateNow - 1, false},  {"in the future", kUpdateNow + 5, true},
        {"zero", qint64(0), true},                  {"negative", qint64(-7), true},
        {"missing", QVariant(), true},              {"not a number", QStringLiteral("soon"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.isValid()) {
            settings->setValue(QStringLiteral("update/last-check"), c.stored);
        } else {
            settings->remove(QStringLiteral("update/last-check"));
        }
        UpdateChecker hub;
        runUpdateAutoCheck(hub);
        EXPECT_EQ(hub.updateCheckRunning, c.starts);
        if (c.starts) {
            // Compared while the run may still be going: the time is stored at the start of a
            // check, not when its result arrives.
            EXPECT_EQ(settings->value(QStringLiteral("update/last-check")).toLongLong(), kUpdateNow);
            // The run has to end before hub leaves scope and the next case rewrites the setting.
            ASSERT_TRUE(dvtest::waitWithEvents([&] { return !hub.updateCheckRunning; }));
        }
    }
    // A missing time would make the check due, so the switch alone can hold it back here.
    settings->remove(QStringLiteral("update/last-check"));
    settings->setValue(QStringLiteral("update/auto-check"), false);
    UpdateChecker off;
    runUpdateAutoCheck(off);
    EXPECT_FALSE(off.updateCheckRunning);
}

TEST_F(UpdateClientEnvTest, NoSecondCheckWhileOneRuns)
{
    FakeUpdater slow;
    slow.sleepSeconds = 1;
    installFakeUpdater(slow);
    qint64 now = kUpdateNow;
    // Reads the local by reference, so raising now moves the client's clock without setting the
    // hook again.
    update_detail::setClockForTest([&] { return now; });
    UpdateChecker hub;
    runUpdateAutoCheck(hub);
    ASSERT_TRUE(hub.updateCheckRunning);
    now += 100000; // due again, but the first still runs
    runUpdateAutoCheck(hub);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !hub.updateCheckRunning; }));
    EXPECT_EQ(runs().size(), 1);
    // Still the first start time: the second call returned without storing 1'800'100'000.
    EXPECT_EQ(settings->value(QStringLiteral("update/last-check")).toLongLong(), kUpdateNow);
}

// Separates what the exit code decides from what the file decides. Exit code 10 raises the notice
// even when the file cannot be read, while the availability and version come from the file.
TEST_F(UpdateClientEnvTest, ExitCodesAndResultFilesAreStoredAndNoticed)
{
    const QByteArray offer = R"({"ok": true, "available": true, "installed": "1.0.0", "version": "9.9.9",
                                 "notes": "better", "reason": ""})";
    struct Case {
        const char *name;
        int exitCode;
        QByteArray file; // written to last-check.json before the run; "<dir>": a folder in its place
        bool notice;
        bool available;
        QString latest;
        bool failed; // the settings centre must not call the check "up to date"
    };
    // In the case with exit code 20 the valid old file is still read, so available is true and the
    // version is 9.9.9, yet no notice appears and the check is marked failed. With exit code 10
    // and a broken file the notice appears, but the version is emptied and the check is marked
    // failed too.
    const Case cases[] = {
        {"offer", 10, offer, true, true, "9.9.9", false},
        {"offer with unreadable file", 10, "<dir>", true, false, "", true},
        {"offer with broken file", 10, "{not json", true, false, "", true},
        {"nothing new", 0, R"({"ok": true, "available": false, "version": "1.0.0"})", false, false, "1.0.0", false},
        {"failed check keeps the old file", 20, offer, false, true, "9.9.9", true},
        {"top level not an object", 10, "[1,2]", true, false, "", true},
    };
    DVTrayIcon::setBalloonObserverForTest(&updateRecordNotice);
    DVTrayIcon tray;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdater fake;
        fake.exitCode = c.exitCode;
        installFakeUpdater(fake);
        const QString result = lastCheckJsonPath();
        // The case before may have left a folder or a file at this path. removeRecursively deals
        // with the folder and QFile::remove with the file, so both calls are needed.
        QDir(result).removeRecursively();
        QFile::remove(result);
        if (c.file == "<dir>") {
            // A folder at the path exists but cannot be opened as a file, which gives an
            // unreadable result without relying on permissions.
            QDir().mkpath(result);
        } else {
            // Leaving this block closes the file and flushes its buffer, so the check finds the
            // complete content.
            QFile f(result);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        // Each started check stores its time, so without this the second case would fall under the
        // twelve-hour rule and never run.
        settings->remove(QStringLiteral("update/last-check"));
        // A value no case expects. It shows that an unreadable result empties the stored version
        // and does not leave the earlier one standing.
        settings->setValue(QStringLiteral("update/latest-version"), QStringLiteral("stale"));
        g_updateNotices.clear();
        UpdateChecker hub;
        hub.tray = &tray;
        runUpdateAutoCheck(hub);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !hub.updateCheckRunning; }));
        // Gives events posted at the end of the run one more turn before the notices are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(g_updateNotices, c.notice ? QStringList{QStringLiteral("发现新版本")} : QStringList());
        EXPECT_EQ(settings->value(QStringLiteral("update/available")).toBool(), c.available);
        EXPECT_EQ(settings->value(QStringLiteral("update/latest-version")).toString(), c.latest);
        // Stored for failed checks as well, so a check time alone does not mean that the check
        // succeeded.
        EXPECT_FALSE(settings->value(QStringLiteral("update/check-time")).toString().isEmpty());
        EXPECT_EQ(settings->value(QStringLiteral("update/check-failed")).toBool(), c.failed);
    }
    DVTrayIcon::setBalloonObserverForTest(nullptr);
}

// A process that dies by a signal has no normal exit code. The client must still read the result
// file, clear the running flag and dispose of the run object.
TEST_F(UpdateClientEnvTest, ACrashedCheckStillStoresTheFileAndClearsTheFlag)
{
    installFakeUpdater(FakeUpdater{});
    QFile::remove(updaterProgramPath());
    {
        QFile file(updaterProgramPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The shell sends the signal to itself, so the process the client started is the one that
        // crashes.
        file.write("#!/bin/sh\nkill -SEGV $$\n");
    }
    ::chmod(QFile::encodeName(updaterProgramPath()).constData(), 0755);
    QFile f(lastCheckJsonPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"available": true, "version": "2.0"})");
    // f lives until the end of the test, so without the explicit close the text could still sit in
    // its buffer when the check reads the file.
    f.close();
    UpdateChecker hub;
    runUpdateAutoCheck(hub);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !hub.updateCheckRunning; }));
    // Waited for separately, so the test does not depend on the flag and the stored results
    // changing in the same step.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return settings->contains(QStringLiteral("update/check-time")); }));
    EXPECT_TRUE(settings->value(QStringLiteral("update/available")).toBool());
    // An object released with deleteLater goes only when its DeferredDelete event is delivered.
    // Sending those events by hand makes that happen here, without returning to an outer event
    // loop.
    EXPECT_TRUE(hub.findChildren<GuardedRun *>().isEmpty() || dvtest::waitWithEvents([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return hub.findChildren<GuardedRun *>().isEmpty();
    }));
}

TEST_F(UpdateClientEnvTest, StartVersionAndHistoryTable)
{
    const QString build = buildVersion();
    // First start: recorded, no entry.
    recordStartVersion();
    EXPECT_EQ(settings->value(QStringLiteral("update/recorded-version")).toString(), build);
    EXPECT_TRUE(settings->value(QStringLiteral("update/history")).toStringList().isEmpty());
    // Same build again: unchanged.
    recordStartVersion();
    EXPECT_TRUE(settings->value(QStringLiteral("update/history")).toStringList().isEmpty());
    // A new build: one entry at the front, with the notes offered for it.
    settings->setValue(QStringLiteral("update/recorded-version"), QStringLiteral("0.9"));
    // The offered version equals the running build, so its notes belong to the new entry.
    // Recording the start then uses up the offer: the available flag and the notes are cleared.
    settings->setValue(QStringLiteral("update/latest-version"), build);
    settings->setValue(QStringLiteral("update/latest-notes"), QStringLiteral("fixes"));
    settings->setValue(QStringLiteral("update/available"), true);
    recordStartVersion();
    QStringList history = settings->value(QStringLiteral("update/history")).toStringList();
    ASSERT_EQ(history.size(), 1);
    QStringList fields = history.first().split(kUpdateSep);
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], build);
    EXPECT_TRUE(QDateTime::fromString(fields[1], QStringLiteral("yyyy-MM-dd HH:mm")).isValid());
    EXPECT_EQ(fields[2], QStringLiteral("fixes"));
    EXPECT_FALSE(settings->value(QStringLiteral("update/available")).toBool());
    EXPECT_TRUE(settings->value(QStringLiteral("update/latest-notes")).toString().isEmpty());

    // Overflow: a 51st insertion drops the oldest (last).
    QStringList full;
    // old0 is the newest and old49 the oldest. Putting the running build in front makes 51
    // entries, old49 falls off the end, and old48 is last of the 50 that remain.
    for (int i = 0; i < 50; ++i) {
        full << makeHistoryEntry(QStringLiteral("old%1").arg(i), QStringLiteral("d"), QStringLiteral("n"));
    }
    settings->setValue(QStringLiteral("update/history"), full);
    settings->setValue(QStringLiteral("update/recorded-version"), QStringLiteral("0.9"));
    recordStartVersion();
    history = settings->value(QStringLiteral("update/history")).toStringList();
    ASSERT_EQ(history.size(), 50);
    EXPECT_TRUE(history.first().startsWith(build + kUpdateSep));
    EXPECT_TRUE(history.last().startsWith(QStringLiteral("old48")));

    // Completing a bare entry; white-space notes, other versions and empty versions change nothing.
    settings->setValue(QStringLiteral("update/history"), QStringList{QStringLiteral("x"), build});
    // Notes are trimmed before use, so this counts as empty and must not complete the bare entry.
    recordVersionHistory(build, QStringLiteral("  \t\n"));
    recordVersionHistory(QStringLiteral("7.7"), QStringLiteral("n"));
    recordVersionHistory(QString(), QStringLiteral("n"));
    EXPECT_EQ(settings->value(QStringLiteral("update/history")).toStringList(), (QStringList{"x", build}));
    // An entry without separators is read as a version with an empty date, so it can still be
    // shown.
    const UpdateHistoryList shown = readUpdateHistory();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].version, build);
    EXPECT_TRUE(shown[1].date.isEmpty());
    // Completes the bare entry where it stands, second in the list. The date stays unknown, so two
    // separators follow each other: version, empty date, trimmed notes.
    recordVersionHistory(build, QStringLiteral("  notes \n"));
    EXPECT_EQ(settings->value(QStringLiteral("update/history")).toStringList(),
              (QStringList{"x", build + kUpdateSep + kUpdateSep + "notes"}));
    // A complete entry is kept; a missing one is added at the front.
    recordVersionHistory(build, QStringLiteral("other"));
    EXPECT_EQ(settings->value(QStringLiteral("update/history")).toStringList().size(), 2);
    settings->setValue(QStringLiteral("update/history"), QStringList{QStringLiteral("x")});
    recordVersionHistory(build, QStringLiteral("n"));
    EXPECT_TRUE(settings->value(QStringLiteral("update/history")).toStringList().first().startsWith(build + kUpdateSep));
}

TEST_F(UpdateClientEnvTest, HistoryFileParsingAndFetchForDisplay)
{
    const QString build = buildVersion();
    const QString withBuild = writeSource(
        QStringLiteral("h1.json"),
        QStringLiteral(R"({"versions":[{"version":"%1","date":"2026-01-01","notes":"n"},{"version":"0.1"}]})")
            .arg(build)
            .toUtf8());
    // Neither entry has a version, so both are dropped. A file that yields no entry counts as a
    // failed parse and leaves the list empty.
    const QString noVersions = writeSource(QStringLiteral("h2.json"), R"({"versions":[{"date":"x"},{"notes":"y"}]})");
    UpdateHistoryList list;
    EXPECT_FALSE(parseHistoryJson(noVersions, list));
    EXPECT_TRUE(list.isEmpty());
    // What the updater takes from the publisher and hands over is listed as
    // the updater read it: a byte-order mark, comments and text after the
    // document included.
    const QString marked = writeSource(QStringLiteral("h4.json"),
                                       "\xEF\xBB\xBF// from the publisher\n"
                                       R"({"versions":[{"version":"0.3","date":7,"notes":"n"},{"version":""}]} x)");
    // One entry remains, as the one with an empty version is dropped. Its date is the number 7 and
    // not a string, so it is read as empty without losing the entry.
    ASSERT_TRUE(parseHistoryJson(marked, list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].version, QStringLiteral("0.3"));
    EXPECT_TRUE(list[0].date.isEmpty());
    EXPECT_EQ(list[0].notes, QStringLiteral("n"));

    // Stale cache (no build version): fetched; the fetched file wins.
    FakeUpdater fake;
    fake.resultSource = withBuild;
    installFakeUpdater(fake);
    // The cache counts as fresh only if it lists the running build. This one holds 0.0.1 alone, so
    // the call below has to run the updater, which copies h1.json over it.
    QFile::copy(writeSource(QStringLiteral("h3.json"), R"({"versions":[{"version":"0.0.1"}]})"), historyJsonPath());
    ASSERT_TRUE(loadUpdateHistory(list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].version, build);
    EXPECT_EQ(runs().size(), 1);
    // Fresh cache: no run.
    ASSERT_TRUE(loadUpdateHistory(list));
    EXPECT_EQ(runs().size(), 1);

    // A failing fetch falls back to the stale list.
    FakeUpdater failing;
    // Without a result source the script writes nothing, so the cached file is still there to fall
    // back on.
    failing.exitCode = 20;
    installFakeUpdater(failing);
    // QFile::copy does not overwrite an existing file, so the fresh cache must be removed before
    // the stale one can take its place.
    QFile::remove(historyJsonPath());
    QFile::copy(writeSource(QStringLiteral("h4.json"), R"({"versions":[{"version":"0.0.2"}]})"), historyJsonPath());
    ASSERT_TRUE(loadUpdateHistory(list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].version, QStringLiteral("0.0.2"));
    // No cache and no result: false.
    QFile::remove(historyJsonPath());
    EXPECT_FALSE(loadUpdateHistory(list));
}

TEST_F(UpdateClientEnvTest, AHangingHistoryRunIsKilled)
{
    FakeUpdater hanging;
    // The script ends in "exec sleep", so the sleeper is the started process itself and killing
    // that process leaves no child behind.
    hanging.sleepSeconds = 300;
    installFakeUpdater(hanging);
    // Lowers the first wait from the fixture's 15000 to 300, so the test reaches the kill quickly.
    // TearDown restores it.
    update_detail::setHistoryWaitForTest(300, 2000);
    QElapsedTimer timer;
    timer.start();
    UpdateHistoryList list;
    EXPECT_FALSE(loadUpdateHistory(list));
    // The run would last five minutes: it was killed, not waited for.
    EXPECT_LT(timer.elapsed(), 120000);
}

TEST_F(UpdateClientEnvTest, BackgroundRefreshRunsOnlyWhenTheCacheIsStale)
{
    // Lists the running build, so the cache is fresh as soon as the first refresh has delivered
    // this file.
    const QString fresh = writeSource(QStringLiteral("fresh.json"),
                                      QStringLiteral(R"({"versions":[{"version":"%1"}]})").arg(buildVersion()).toUtf8());
    FakeUpdater fake;
    fake.resultSource = fresh;
    installFakeUpdater(fake);
    refreshUpdateHistoryCache();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return runs().size() == 1 && QFileInfo::exists(historyJsonPath()); }));
    UpdateHistoryList list;
    // The file can exist while the script is still copying into it, so the test waits until it
    // parses and does not trust its presence.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return parseHistoryJson(historyJsonPath(), list); }));
    refreshUpdateHistoryCache();
    // A run that must not happen gives nothing to wait for. The pause lets an unwanted one reach
    // the log before the count is compared.
    QTest::qWait(200);
    EXPECT_EQ(runs().size(), 1);
}

// The updater is started from the copy folder, so a folder that others can write to, or a link,
// must not be used. prepareUpdaterCopy then returns the installed program's path.
TEST_F(UpdateClientEnvTest, APlantedCopyFolderOrLinkIsRefused)
{
    installFakeUpdater(FakeUpdater{});
    const QString root = update_detail::updaterCopyRoot();
    const QString mine = root + "/" + QString::number(QCoreApplication::applicationPid());
    // A folder open to others in place of ours.
    QDir().mkpath(mine);
    ::chmod(QFile::encodeName(root).constData(), 0700);
    ::chmod(QFile::encodeName(mine).constData(), 0777);
    // The root has mode 0700, so the 0777 of the inner folder is the only reason left for the
    // refusal.
    EXPECT_EQ(prepareUpdaterCopy(), updaterProgramPath());
    // A link in place of the folder.
    QDir(mine).removeRecursively();
    const QString elsewhere = QString::fromStdString(env().path("elsewhere/.keep"));
    ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(elsewhere).path()).constData(), QFile::encodeName(mine).constData()),
              0);
    EXPECT_EQ(prepareUpdaterCopy(), updaterProgramPath());
    // Returning the other path is not enough: nothing may have been written through the link
    // either.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(elsewhere).path() + "/dvupdate"));
    // Once the place is ours again, the copy is made.
    QFile::remove(mine);
    // QFile::remove took away the link itself and not the folder it points to, so the path is free
    // and the folder can be created anew.
    EXPECT_EQ(prepareUpdaterCopy(), mine + "/dvupdate");
}

TEST_F(UpdateClientEnvTest, MissingUpdaterWarnsForTheUiAndSkipsTheRest)
{
    shelltest::MessageBoxWatch boxes;
    EXPECT_FALSE(launchUpdaterUi(nullptr));
    UpdateChecker hub;
    runUpdateAutoCheck(hub);
    EXPECT_FALSE(hub.updateCheckRunning);
    UpdateHistoryList list;
    EXPECT_FALSE(loadUpdateHistory(list));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(QStringLiteral("dvupdate.exe")));
}
