#include "dovrel/boxes/window/BoxHub.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/seams/SeamLog.h"

namespace {

class LoggingBoxHub : public IBoxHub {
public:
    INewFileNotify *newFileNotify() override { return nullptr; }
    void postFileCreated(const QString &path) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow FileMonitorEvent created path=%1").arg(path));
    }
    void tidyIconsIntoBox() override { logSeamCall(QStringLiteral("DVDesktopWindow::TidyIconsIntoBox")); }
    void showToolbox() override { logSeamCall(QStringLiteral("DVDesktopWindow::ShowToolbox")); }
    QList<QPair<QString, QString>> listTodoLists() override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::ListTodoLists"));
        return {};
    }
    void linkTodoListToBox(const QString &listId, const std::string &boxId) override
    {
        logSeamCall(QStringLiteral("DVDesktopWindow::LinkTodoListToBox list=%1 box=%2")
                        .arg(listId, QString::fromStdString(boxId)));
    }
    QPixmap wallpaperPixmapForRect(const QRect &) override { return {}; }
};

IBoxHub *standInHub()
{
    return hostWindow() && hostWindow()->desktopWindow() ? &loggingBoxHub() : nullptr;
}

BoxHubProvider &provider()
{
    static BoxHubProvider current = nullptr;
    return current;
}

} // namespace

IBoxHub &loggingBoxHub()
{
    static LoggingBoxHub hub;
    return hub;
}

IBoxHub *boxHub()
{
    return provider() ? provider()() : standInHub();
}

void setBoxHubProvider(BoxHubProvider p)
{
    provider() = p;
}
