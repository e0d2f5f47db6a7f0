/*
 * Creates the news service and its window together and ties their lives to the settings.
 * showWindow() builds both if needed and starts the service; closing hides the window, and its
 * signal stops the timer and empties the queue here. The service must outlive the window, which
 * holds a plain pointer to it.
 */
#include "dovrel/widgets/newsview/DVNewsManager.h"

#include "dovrel/widgets/WidgetFrame.h"
#include "dovrel/widgets/news/DVNewsService.h"
#include "dovrel/widgets/newsview/DVNewsWindow.h"

namespace {
} // namespace

NewsSourceId loadNewsSource()
{
    const QString key = readWidgetSetting(kNewsSettingsGroup, "source", QStringLiteral("baidu-hot")).toString();
    for (const NewsSourceInfo &info : newsSources()) {
        if (info.key == key) {
            return info.id;
        }
    }
    return NewsSourceBaiduHot;
}

void saveNewsSource(NewsSourceId source)
{
    writeWidgetSetting(kNewsSettingsGroup, "source", newsSourceKey(source));
}

DVNewsManager::DVNewsManager(QWidget *desktopWindow)
    : QObject(desktopWindow), desktopWindow_(desktopWindow), source_(loadNewsSource())
{
    // Done before the service exists, so the record types are known before its first signal.
    registerNewsMetaTypes();
}

DVNewsWindow *DVNewsManager::window() const
{
    return window_.data();
}

DVNewsManager::~DVNewsManager()
{
    if (service_) {
        service_->stopRefreshTimer();
        service_->clearPendingBoards();
    }
    // The window goes before the service because it still uses it; if the desktop window took it
    // along already, the QPointer is null and the delete does nothing.
    delete window_.data();
    delete service_;
    service_ = nullptr;
}

void DVNewsManager::ensureWindow()
{
    if (window_) {
        return;
    }
    // A service can be left over from a window that was destroyed; the new window gets a new one.
    delete service_;
    service_ = new DVNewsService(this);
    service_->setRefreshMinutes(30);
    // The source must be set before the window is built: its constructor reads the current source
    // and snapshot.
    service_->setSource(source_);
    window_ = new DVNewsWindow(desktopWindow_, service_);
    connect(window_, &DVNewsWindow::sigClosed, this, &DVNewsManager::onWindowClosed);
    connect(window_, &DVNewsWindow::sigSourceChanged, this, &DVNewsManager::onSourceChanged);
}

void DVNewsManager::showWindow()
{
    ensureWindow();
    if (!window_) {
        return;
    }
    service_->setRefreshMinutes(30);
    service_->start();
    DVNewsWindow *window = window_.data();
    // The stored pin is applied here, at the show, and just once, since the callback clears the
    // pending mark.
    showWidgetWindow(
        window, window->pinPendingState() && !window->pinned(),
        [window] {
            window->clearPinPending();
            window->setPinned(true);
        },
        [window] { window->flash(); });
    saveIsOpen(true);
}

void DVNewsManager::saveIsOpen(bool open)
{
    writeWidgetSetting(kNewsSettingsGroup, "is_open", open);
}

void DVNewsManager::applyScale(double scale)
{
    if (window_) {
        window_->applyScale(scale);
    }
}

void DVNewsManager::onWindowClosed()
{
    if (service_) {
        service_->stopRefreshTimer();
        service_->clearPendingBoards();
    }
    saveIsOpen(false);
}

void DVNewsManager::onSourceChanged(NewsSourceId source)
{
    source_ = source;
    saveNewsSource(source);
}
