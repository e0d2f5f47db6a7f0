#include "dovrel/desktop/HubWindowSeam.h"

#include "dovrel/core/seams/DesktopLayerSeam.h"
#include "dovrel/core/seams/SeamLog.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace {

HubWindowFactory g_factory = nullptr;

// Lives as a child of the stand-in desktop window, so it goes with it.
class StandInHub : public QObject, public IHubWindow {
public:
    explicit StandInHub(QWidget *host)
        : desktop_(createStandInDesktopWindow(host))
    {
        // Needs desktop_, which the initialiser list has already set.
        setParent(desktop_->widget());
        desktop_->widget()->setObjectName(QStringLiteral("dv_deskwindow"));
        desktop_->widget()->setProperty("dvDesktopLayer", true);
    }

    QWidget *widget() override { return desktop_->widget(); }
    IDesktopWindow *desktop() override { return desktop_; }
    void ApplyHostGeometry() override
    {
        // Fills the host from its top left corner; without a parent the widget keeps its size, and
        // that size is logged.
        QWidget *w = widget();
        if (QWidget *host = w->parentWidget()) {
            w->setGeometry(0, 0, host->width(), host->height());
        }
        logSeamCall(QStringLiteral("DVDesktopWindow::ApplyHostGeometry %1x%2").arg(w->width()).arg(w->height()));
    }
    void onScreensChanged() override { logSeamCall(QStringLiteral("DVDesktopWindow::onScreensChanged")); }
    void FreezeLayoutSaving() override { logSeamCall(QStringLiteral("DVDesktopWindow::FreezeLayoutSaving")); }

private:
    IDesktopWindow *desktop_;
};

} // namespace

void setHubWindowFactory(HubWindowFactory factory)
{
    g_factory = factory;
}

IHubWindow *createHubWindow(QWidget *host)
{
    return g_factory ? g_factory(host) : new StandInHub(host);
}
