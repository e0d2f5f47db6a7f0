#pragma once
// What the screen-saver page calls of the online preset store and of the
// screen-saver program: the store object it creates and the four program
// operations. Each is the real one unless a test puts its own in place.
#include "dovrel/settings/stores/SaverProgramUpdate.h"
#include "dovrel/settings/stores/SaverStore.h"

#include <QString>

#include <functional>

struct SaverProgramAccess {
    // saver_store::findSaverProgram: the installed program, "" when none.
    std::function<QString()> locateProgram;
    // saver_store::programFileVersion: four dotted numbers, "" when unknown.
    std::function<QString(const QString &program)> fileVersion;
    // saver_store::fetchProgramVersion (worker thread).
    std::function<bool(saver_store::ProgramVersion *out, QString *error)> fetchProgramVersion;
    // saver_store::updateProgram (worker thread).
    std::function<bool(const QString &program, const saver_store::ProgramVersion &offer, QString *error)>
        updateProgram;
};

SaverProgramAccess &saverProgramAccess();
// Puts the real operations back.
void resetSaverProgramAccess();

// How the page makes its preset store; nullptr restores `new saver_store::Store`.
using SaverStoreFactory = std::function<saver_store::Store *()>;
void setSaverStoreFactory(SaverStoreFactory factory);
saver_store::Store *createSaverStore();
