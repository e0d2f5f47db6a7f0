// The desktop program with stored notes: the real note manager opens them and
// the SIGTERM flush writes every one.
#include "RunningProgram.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/notes/NoteStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>

namespace {

class NotesProgramTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        giveStoreBack();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    static void giveStoreBack()
    {
        closeNoteStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
    }
    static std::map<std::string, NoteRecord> notesProgramRows()
    {
        std::map<std::string, NoteRecord> out;
        std::vector<NoteRecord> rows;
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
        r.create_time = 1000;
        r.update_time = 1000;
        ASSERT_TRUE(upsertNote(r));
    }
    giveStoreBack();

    dvtest::RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("notes.out")));
    const std::string root = env().dataHome() + "/Dovrel";
    ASSERT_TRUE(dvtest::waitFor(
        [&] {
            const auto phases = dvtest::tracePhases(dvtest::liveTrace(program.pid()));
            return std::find(phases.begin(), phases.end(), "ready") != phases.end();
        },
        60000));
    std::map<std::string, NoteRecord> before = notesProgramRows();
    EXPECT_EQ(before["note-one"].update_time, 1000) << "notes on screen are not written at start";

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
    std::map<std::string, NoteRecord> after = notesProgramRows();
    ASSERT_EQ(after.size(), 2u);
    for (const auto &row : after) {
        EXPECT_GT(row.second.update_time, 1000) << row.first;
        EXPECT_TRUE(row.second.content.contains(QStringLiteral("<html"))) << row.first;
        EXPECT_TRUE(row.second.content.contains(QString::fromStdString("text of " + row.first)));
        EXPECT_EQ(row.second.create_time, 1000);
        EXPECT_FALSE(row.second.is_closed);
    }
}

} // namespace
