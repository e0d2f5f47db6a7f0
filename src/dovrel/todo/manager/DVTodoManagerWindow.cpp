// The manager's side of the to-do window: creating, showing, closing and
// rebuilding it on a scale change, and keeping its rectangle on a screen.
#include "dovrel/todo/manager/DVTodoManager.h"

#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QWidget>

#include <algorithm>

DVTodoWindow *DVTodoManager::Window() const
{
    return window_.data();
}

void DVTodoManager::ShowTodoWindow()
{
    if (!owner_) {
        return;
    }
    if (!window_) {
        const QRect &stored = windowState_.geometry;
        double scale = stored.isValid() ? ScreenList::instance().scaleAt(stored.center()) : 0.0;
        if (!(scale > 0)) {
            scale = ScreenList::instance().primaryScale();
        }
        window_ = new DVTodoWindow(qobject_cast<QWidget *>(owner_), this, scale);
        connect(window_.data(), &DVTodoWindow::sigClosed, window_.data(), &QWidget::hide);
        connect(window_.data(), &DVTodoWindow::sigClosed, this, &DVTodoManager::onWindowClosed);
        registerDpiWindow(window_.data(), [this](double) { onWindowScaleChanged(); });
    }
    if (window_->isVisible()) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        window_->startFlash(5);
    } else {
        PruneAllRepeatHistory();
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    windowState_.is_open = true;
    windowState_.update_time = now();
    markWindowState();
}

void DVTodoManager::onWindowClosed()
{
    windowState_.is_open = false;
    windowState_.update_time = now();
    markWindowState();
}

void DVTodoManager::onWindowScaleChanged()
{
    if (!window_) {
        return;
    }
    // The same window in the same place: what it wants goes with it.
    window_->saveWindowState();
    const bool wasVisible = window_->isVisible();
    DVTodoWindow *old = window_.data();
    window_ = nullptr;
    old->hide();
    old->deleteLater();
    if (wasVisible) {
        ShowTodoWindow();
    }
}

void DVTodoManager::KeepWindowOnScreen()
{
    // The window stands where the one fitting places it on the new screens,
    // from what it wants: nothing it wants or stores changes.
    platform::refitWindowsSoon();
}
