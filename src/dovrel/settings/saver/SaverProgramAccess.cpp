/*
 * Keeps one replaceable table of screen-saver program operations and one replaceable factory for
 * the preset store, both created on first use and shared by all callers.
 */
#include "dovrel/settings/saver/SaverProgramAccess.h"

namespace {

SaverProgramAccess realProgramAccess()
{
    return SaverProgramAccess{&saver_store::findSaverProgram, &saver_store::programFileVersion,
                              &saver_store::fetchProgramVersion, &saver_store::updateProgram};
}

SaverStoreFactory &storeFactory()
{
    static SaverStoreFactory factory;
    return factory;
}

} // namespace

SaverProgramAccess &saverProgramAccess()
{
    static SaverProgramAccess access = realProgramAccess();
    return access;
}

void resetSaverProgramAccess()
{
    saverProgramAccess() = realProgramAccess();
}

void setSaverStoreFactory(SaverStoreFactory factory)
{
    storeFactory() = std::move(factory);
}

saver_store::Store *createSaverStore()
{
    // An empty factory means the real store; `storeFactory()()` fetches the stored function, then
    // runs it.
    return storeFactory() ? storeFactory()() : new saver_store::Store;
}
