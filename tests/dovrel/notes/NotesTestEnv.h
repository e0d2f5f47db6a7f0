#pragma once
// A fresh user data folder and copies journal per test, with the note store
// and the shared user database closed again afterwards.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/notes/NoteStore.h"
#include "platform/fs/HiddenCopy.h"
#include "support/MadeJournal.h"
#include "support/TestEnv.h"

#include <QString>

#include <string>

namespace notestest {

class NotesEnvTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        journal_ = env().path("journal/copies-in-progress");
        dvtest::startAgainWithJournal(journal_);
    }
    void TearDown() override
    {
        platform::setHiddenCopyJournal("");
        closeNoteStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // A path inside the user data folder.
    static QString dataPath(const QString &name) { return userDataDir() + QLatin1Char('/') + name; }
    // The copies journal, which notes the pictures the program stores.
    std::string journal_;
};

} // namespace notestest
