/*
 * Keeps one replaceable factory for the shell's desktop view and asks it anew on each request. The
 * setter and the getter share the factory under a mutex, and readShellDesktopView builds on the
 * getter.
 */
#include "dovrel/items/layout/DesktopFolderView.h"

#include <QtGlobal>

#include <mutex>

namespace {

std::mutex &sourceMutex()
{
    static std::mutex m;
    return m;
}

DesktopFolderViewSource &source()
{
    static DesktopFolderViewSource s;
    return s;
}

} // namespace

void setDesktopFolderViewSource(DesktopFolderViewSource newSource)
{
    std::lock_guard<std::mutex> lock(sourceMutex());
    source() = std::move(newSource);
}

std::shared_ptr<IDesktopFolderView> desktopFolderView()
{
    // Copied under the lock and called after its release, so a source that calls back into these
    // functions cannot deadlock.
    DesktopFolderViewSource current;
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        current = source();
    }
    if (current)
        return current();
    qInfo("items: desktop folder view asked for; the shell offers none here");
    return nullptr;
}

bool readShellDesktopView(ShellDeskIconInfo &out)
{
    const std::shared_ptr<IDesktopFolderView> view = desktopFolderView();
    if (!view)
        return false;
    int mode = 0;
    int size = 0;
    out.iconSize = view->GetViewModeAndIconSize(mode, size) && size >= 16 && size <= 512 ? size : 48;
    out.autoArrange = view->GetAutoArrange();
    return true;
}
