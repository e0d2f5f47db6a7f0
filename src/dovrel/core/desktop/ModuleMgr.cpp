#include "dovrel/core/desktop/ModuleMgr.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

class LoggingModuleMgr : public IModuleMgr {
public:
    void Load() override { logSeamCall(QStringLiteral("CModuleMgr::Load")); }
    void AutoStartTools() override { logSeamCall(QStringLiteral("CModuleMgr::AutoStartTools")); }
};

IModuleMgr *g_installed = nullptr;

} // namespace

void setModuleMgr(IModuleMgr *manager)
{
    g_installed = manager;
}

IModuleMgr *moduleMgr()
{
    static LoggingModuleMgr standIn;
    return g_installed ? g_installed : &standIn;
}
