#pragma once
// A fresh user data folder per test, with the note store and the shared user
// database closed again afterwards.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/notes/NoteStore.h"
#include "support/TestEnv.h"

#include <QString>

namespace notestest {

class NotesEnvTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        closeNoteStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // A path inside the user data folder.
    static QString dataPath(const QString &name) { return userDataDir() + QLatin1Char('/') + name; }
};

} // namespace notestest
