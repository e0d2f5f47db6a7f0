/*
 * Sets up a frameless, translucent tool window that lets mouse input through, and on each shell
 * restart asks the host window to attach again, creating one first if there is none.
 */
#include "dovrel/core/startup/FakeWindow.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/desktop/DesktopView.h"

WId launchOwnerWindow = 0;

FakeWindow::FakeWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    platform::leaveOutOfWindowFitting(this);
    // The shell started again: the host window attaches to it anew.
    connect(platform::DesktopView::instance(), &platform::DesktopView::shellRestarted, this, [] {
        if (!hostWindow()) {
            setHostWindow(createHostWindow());
        }
        // Fetched again, since the step above may have just installed it.
        if (IHostWindow *host = hostWindow()) {
            host->RequestReattach();
        }
    });
}
