/*
 * Holds one unowned pointer; clear it before the manager is deleted.
 */
#include "dovrel/core/desktop/ModuleMgr.h"

namespace {

IModuleMgr *g_moduleMgr = nullptr;

} // namespace

void setModuleMgr(IModuleMgr *manager)
{
    g_moduleMgr = manager;
}

IModuleMgr *moduleMgr()
{
    return g_moduleMgr;
}
