// The manager's side of the to-do window: creating, showing, closing and
// rebuilding it on a scale change, and keeping its rectangle on a screen.
#include "dovrel/todo/manager/DVTodoManager.h"

#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/core/screens/FreePlacement.h"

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
    QRect rect = window_->geometry();
    if (window_->pinned) {
        rect.translate(-ScreenList::instance().virtualOrigin());
    }
    windowState_.geometry = rect;
    const bool wasVisible = window_->isVisible();
    DVTodoWindow *old = window_.data();
    window_ = nullptr;
    old->hide();
    old->deleteLater();
    if (wasVisible) {
        // The same window in the same place, not one opened again.
        const KeepPlacesWhileShown inPlace;
        ShowTodoWindow();
    }
}

void DVTodoManager::KeepWindowOnScreen()
{
    QRect stored = windowState_.geometry;
    if (!stored.isValid()) {
        return;
    }
    const QPoint origin = ScreenList::instance().virtualOrigin();
    const bool live = window_ && window_->isVisible();
    QRect tested = stored;
    if (live) {
        QPoint at = window_->geometry().topLeft();
        if (window_->pinned) {
            at -= origin;
        }
        tested.moveTopLeft(at);
    }
    const QPoint centre = tested.center();
    QRect area;
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    for (const ScreenInfo &screen : screens) {
        if (screen.relWorkRect.contains(centre) && !screen.relWorkRect.isNull()) {
            area = screen.relWorkRect;
            break;
        }
    }
    if (area.isNull()) {
        for (const ScreenInfo &screen : screens) {
            if (screen.primary) {
                area = screen.relWorkRect;
                break;
            }
        }
    }
    if (area.isNull()) {
        return;
    }
    const int left = std::clamp(tested.left(), area.left(), std::max(area.left(), area.right() + 1 - tested.width()));
    const int top = std::clamp(tested.top(), area.top(), std::max(area.top(), area.bottom() + 1 - tested.height()));
    if (left == tested.left() && top == tested.top()) {
        return;
    }
    stored.moveTopLeft(QPoint(left, top));
    windowState_.geometry = stored;
    markWindowState();
    if (live) {
        window_->move(window_->pinned ? stored.topLeft() + origin : stored.topLeft());
    }
}
