#include "dovrel/core/desktop/ModuleMgr.h"

namespace {

IModuleMgr *g_installed = nullptr;

} // namespace

void setModuleMgr(IModuleMgr *manager)
{
    g_installed = manager;
}

IModuleMgr *moduleMgr()
{
    return g_installed;
}
