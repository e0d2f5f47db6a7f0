// The desktop program with stored notes: the real note manager opens them and
// the SIGTERM flush writes every one.
#include "RunningProgram.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/notes/NoteStore.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <csignal>
#include <map>
#include <tuple>

namespace {

// The test process and the started program use the same note database in turn. A test writes rows
// through the note store, gives the store back, runs the program, and reads the rows again with
// notesProgramRows. Each helper that opens the store also releases it, so no hold of the test
// remains while the program starts or ends.
class NotesProgramTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        // The base class sets up the environment first; only then is the cached data root dropped,
        // so that the next lookup is made under this test's environment.
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the store is closed while the environment it lies in still exists.
        giveStoreBack();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    static void giveStoreBack()
    {
        closeNoteStore();
        // Repeated until the count is zero, so it does not matter how many holds the test took.
        // With no holder the loop does not run, and a second call is harmless.
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
    }
    static std::map<std::string, NoteRecord> notesProgramRows()
    {
        std::map<std::string, NoteRecord> out;
        std::vector<NoteRecord> rows;
        // EXPECT is used because ASSERT cannot return from a function with a value. After a
        // failure the store is still given back below.
        EXPECT_TRUE(ensureNoteTable());
        EXPECT_TRUE(loadAllNotes(rows));
        giveStoreBack();
        for (const NoteRecord &r : rows) {
            out[r.note_id] = r;
        }
        return out;
    }
};

TEST_F(NotesProgramTest, SigtermWritesEveryOpenNote)
{
    ASSERT_TRUE(ensureNoteTable());
    for (const char *id : {"note-one", "note-two"}) {
        NoteRecord r;
        r.note_id = id;
        r.content = QStringLiteral("text of ") + QString::fromLatin1(id);
        r.rect = QRect(20, 20, 340, 240);
        // A small fixed stamp, so that a later write by the program shows as a greater
        // update_time.
        r.create_time = 1000;
        r.update_time = 1000;
        ASSERT_TRUE(upsertNote(r));
    }
    giveStoreBack();

    dvtest::RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("notes.out")));
    const std::string root = env().dataHome() + "/Dovrel";
    ASSERT_TRUE(program.waitReady());
    // Read while the program is running and ready: the stamp must still be 1000, so the change
    // found later belongs to the shutdown.
    std::map<std::string, NoteRecord> before = notesProgramRows();
    EXPECT_EQ(before["note-one"].update_time, 1000) << "notes on screen are not written at start";

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
    std::map<std::string, NoteRecord> after = notesProgramRows();
    // The count guards the loop below, which would pass without checking anything on an empty map.
    ASSERT_EQ(after.size(), 2u);
    for (const auto &row : after) {
        EXPECT_GT(row.second.update_time, 1000) << row.first;
        // The text was stored plain, so the "<html" in it shows that the program wrote the content
        // back and not just the stamp.
        EXPECT_TRUE(row.second.content.contains(QStringLiteral("<html"))) << row.first;
        EXPECT_TRUE(row.second.content.contains(QString::fromStdString("text of " + row.first)));
        EXPECT_EQ(row.second.create_time, 1000);
        EXPECT_FALSE(row.second.is_closed);
    }
}

// Notes come up newest first. Two notes whose order changed between runs
// (any edit makes a note the newest) each keep their own place and size,
// also through the hub's widget layout document applied a few seconds in;
// and a toolbox place edited by hand between runs is the one it takes.
TEST_F(NotesProgramTest, NotesAndTheToolboxKeepThePlacesOfTheirOwnStoresAcrossRuns)
{
    // The two places differ in position and in size, so notes that swapped either would be
    // noticed.
    const QRect placeA(40, 60, 340, 240);
    const QRect placeB(380, 200, 400, 300);
    const auto storeNotes = [&](qint64 timeA, qint64 timeB, bool fresh) {
        std::map<std::string, NoteRecord> rows = notesProgramRows();
        ASSERT_TRUE(ensureNoteTable());
        for (const auto &[id, rect, time] : {std::make_tuple("note-a", placeA, timeA),
                                            std::make_tuple("note-b", placeB, timeB)}) {
            // With `fresh` false the row is taken as the program left it and only update_time
            // changes. The place is not set again, so a wrong one from the first run would stay
            // visible.
            NoteRecord r = fresh ? NoteRecord() : rows[id];
            r.note_id = id;
            if (fresh) {
                r.content = QString::fromLatin1(id);
                r.rect = rect;
                r.create_time = 1000;
            }
            r.update_time = time;
            ASSERT_TRUE(upsertNote(r));
        }
        giveStoreBack();
    };
    const std::string root = env().dataHome() + "/Dovrel";
    const QString settingsFile = QString::fromStdString(root + "/dvconfig.dat");
    const auto toolboxAt = [&](const QRect &place) {
        // The settings object is written out when it is destroyed at the end of the lambda, before
        // any program starts.
        QSettings config(settingsFile, QSettings::IniFormat);
        config.setValue(QStringLiteral("toolbox/created"), true);
        config.setValue(QStringLiteral("toolbox/visible"), true);
        config.setValue(QStringLiteral("DVToolboxWindow/geometry"), place);
    };
    const auto toolboxPlace = [&] {
        return QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("DVToolboxWindow/geometry")).toRect();
    };
    const auto runOnce = [&](const char *waitPhase, bool waitForWidgetsDocument) {
        dvtest::RunningProgram program;
        ASSERT_TRUE(program.start({}, env().path("notes.out")));
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] {
                const auto phases = dvtest::tracePhases(dvtest::liveTrace(program.pid()));
                // Matches by prefix: a phase that begins with waitPhase counts, whatever follows
                // it.
                return std::any_of(phases.begin(), phases.end(),
                                   [&](const std::string &p) { return p.rfind(waitPhase, 0) == 0; });
            },
            120000))
            << waitPhase;
        if (waitForWidgetsDocument) {
            // The hub records the notes in its widget layout document.
            ASSERT_TRUE(dvtest::waitSleeping(
                [&] {
                    const QDir data(QString::fromStdString(root + "/data"));
                    for (const QString &name : data.entryList({QStringLiteral("userv1-widgets-*.json")}, QDir::Files)) {
                        QFile file(data.filePath(name));
                        // The file's existence is not enough; the wait goes on until its content
                        // names a note window.
                        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("DVNoteWindow")) {
                            return true;
                        }
                    }
                    return false;
                },
                120000))
                << "no widget layout document names the notes";
        }
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0);
    };

    // Dropping the last section leaves the folder: ".../Dovrel/dvconfig.dat" gives ".../Dovrel".
    // An existing folder is fine.
    QDir().mkpath(settingsFile.section(QLatin1Char('/'), 0, -2));
    toolboxAt(QRect(300, 250, 420, 320));
    // Note A gets 2000 and B 1000, so A is the newest in the first run.
    storeNotes(2000, 1000, true);
    runOnce("desk.firstPlaces", true);
    ASSERT_EQ(toolboxPlace(), QRect(300, 250, 420, 320));
    // The program's document of window places knows the toolbox's place too:
    // the settings changed by hand below must win over it.
    ASSERT_NE(dvtest::readFile(root + "/data/userv1-window-places.json").find("DVToolboxWindow#0"), std::string::npos);
    // These are asserted because the second run proves something only if it starts from the right
    // places.
    std::map<std::string, NoteRecord> first = notesProgramRows();
    ASSERT_EQ(first["note-a"].rect, placeA);
    ASSERT_EQ(first["note-b"].rect, placeB);

    // B becomes the newest: it is made first at the next start.
    storeNotes(1000, 2000, false);
    // Position and size both differ from the first run, so a place taken from the older record
    // cannot pass for this one.
    toolboxAt(QRect(250, 120, 440, 330));
    // No wait for the layout document this time: the first run already left one that names the
    // notes.
    runOnce("desk.firstPlaces", false);
    EXPECT_EQ(toolboxPlace(), QRect(250, 120, 440, 330));
    std::map<std::string, NoteRecord> second = notesProgramRows();
    EXPECT_EQ(second["note-a"].rect, placeA);
    EXPECT_EQ(second["note-b"].rect, placeB);
}

} // namespace
