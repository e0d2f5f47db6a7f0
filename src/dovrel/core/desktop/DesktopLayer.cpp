/*
 * Keeps the host window and its factory in two plain globals and asks the host for the desktop
 * window on each call, so no second pointer can go stale. createHostWindow registers nothing by
 * itself: hostWindow() changes only through setHostWindow. The remaining bodies are defaults for
 * windows without boxes or wallpaper, and the double-click switch kept in the settings.
 */
#include "dovrel/core/desktop/DesktopLayer.h"

#include "dovrel/core/data/DataConfig.h"

#include <QVariant>

namespace {

IHostWindow *g_hostWindow = nullptr;
HostWindowFactory g_hostWindowFactory = nullptr;

} // namespace

// Reads the store on each call, so a change shows at once; a missing key counts as off.
bool IDesktopWindow::dblClickHideIcons() const
{
    return dataConfig()->value(QStringLiteral("DVDesktopWindow/dbl_click_hide"), false).toBool();
}

void IDesktopWindow::setDblClickHideIcons(bool on)
{
    // Written at once like every other setting: a kill before the periodic
    // save must not lose the switch.
    dataConfig()->setValue(QStringLiteral("DVDesktopWindow/dbl_click_hide"), on);
    dataConfig()->sync();
}

std::vector<std::pair<QString, std::string>> IDesktopWindow::ListBoxes()
{
    return {};
}

QString IDesktopWindow::BoxLabelForName(const std::string &)
{
    return QString();
}

void IDesktopWindow::LinkTodoListToBox(const std::string &, const std::string &)
{
}

QPixmap IHostWindow::WallpaperPixmapForRect(const QRect &)
{
    return QPixmap();
}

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
    g_hostWindowFactory = factory;
}

IHostWindow *createHostWindow()
{
    return g_hostWindowFactory ? g_hostWindowFactory() : nullptr;
}

