/*
 * Makes the hub through the installed factory when there is one, otherwise as a DVDesktopWindow.
 */
#include "dovrel/desktop/hub/IHubWindow.h"

#include "dovrel/desktop/hub/DVDesktopWindow.h"

namespace {

HubWindowFactory g_factory = nullptr;

} // namespace

void setHubWindowFactory(HubWindowFactory factory)
{
    g_factory = factory;
}

IHubWindow *createHubWindow(QWidget *host)
{
    return g_factory ? g_factory(host) : new DVDesktopWindow(host);
}
