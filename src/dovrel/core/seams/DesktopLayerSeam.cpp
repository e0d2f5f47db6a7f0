#include "dovrel/core/seams/DesktopLayerSeam.h"

namespace {

IHostWindow *g_hostWindow = nullptr;
HostWindowFactory g_factory = nullptr;

} // namespace

IHostWindow *hostWindow()
{
    return g_hostWindow;
}

void setHostWindow(IHostWindow *window)
{
    g_hostWindow = window;
}

IDesktopWindow *desktopWindow()
{
    return g_hostWindow ? g_hostWindow->desktopWindow() : nullptr;
}

void setHostWindowFactory(HostWindowFactory factory)
{
    g_factory = factory;
}

IHostWindow *createHostWindow()
{
    return g_factory ? g_factory() : nullptr;
}

