/*
 * Holds replaceable hooks in plain file-level pointers: the tool model, the shutdown tick and the
 * toolbox opener. Each use looks at its pointer afresh, so a hook may be set, swapped or cleared
 * with nullptr between calls.
 */
#include "dovrel/core/seams/AppShellSeam.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

class LoggingModuleMgr : public IModuleMgr {
public:
    void Load() override { logSeamCall(QStringLiteral("CModuleMgr::Load")); }
    void AutoStartTools() override { logSeamCall(QStringLiteral("CModuleMgr::AutoStartTools")); }
};

IModuleMgr *g_installed = nullptr;
TimedShutdownTick g_tick = nullptr;
ToolboxOpener g_toolboxOpener = nullptr;

} // namespace

void setModuleMgr(IModuleMgr *manager)
{
    g_installed = manager;
}

IModuleMgr *moduleMgr()
{
    // Made on the first call and kept until the program exits, so a caller's pointer to it stays
    // good after a real model is installed.
    static LoggingModuleMgr standIn;
    return g_installed ? g_installed : &standIn;
}

void setTimedShutdownTick(TimedShutdownTick tick)
{
    g_tick = tick;
}

void runTimedShutdownTick(QWidget *desktopWindow)
{
    if (g_tick) {
        g_tick(desktopWindow);
    }
}

void setToolboxOpener(ToolboxOpener opener)
{
    g_toolboxOpener = opener;
}

void openToolbox(QWidget *desktopWindow)
{
    if (g_toolboxOpener) {
        g_toolboxOpener(desktopWindow);
    } else {
        logSeamCall(QStringLiteral("DVDesktopWindow::ShowToolbox"));
    }
}
