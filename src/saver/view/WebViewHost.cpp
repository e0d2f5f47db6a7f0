/*
 * Runs one web engine view inside a caller's window and connects its page to the program. Create
 * closes any earlier view, stores its parameters and builds the view and page; Configure then
 * prepares the page and navigates as its last step. Messages from the page reach onMessage_
 * through the bridge, and PostWebMessageAsJson sends the other way by emitting the bridge's
 * signal. The view owns the page, and the page owns the channel and bridge, so Close deletes only
 * the view.
 */
#include "saver/view/WebViewHost.h"

#include "saver/view/BrowserKeyFilter.h"
#include "saver/view/PageLoadWatch.h"
#include "saver/settings/SaverLog.h"
#include "saver/view/SaverWebPage.h"
#include "saver/view/WebEnvironment.h"
#include "saver/view/WebHostBridge.h"

#include <QColor>
#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace vx {

namespace {

// A resource that cannot be opened gives an empty text, so its script is inserted empty and
// nothing is reported.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Scripts made here run before the page's own and only in the main frame; embedded frames get none
// of them.
QWebEngineScript documentScript(const QString &name, const QString &source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

void lockDown(QWebEngineSettings *s)
{
    // With the engine's error page off, a failed load leaves the view blank; the PageLoadWatch
    // made in Configure is what reports it.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
}

} // namespace

CWebViewHost::~CWebViewHost()
{
    // The page's handlers capture `this`, so the view has to go before the host's members do.
    Close();
}

bool CWebViewHost::Create(QWidget *window, const QRect &bounds, const std::shared_ptr<WebEnvironment> &environment,
                          const QString &url, const QString &webRoot, const QString &mode, MessageCallback onMessage)
{
    // Tested before Close, so a refused call leaves an existing view as it was.
    if (!environment || !window) {
        return false;
    }
    // Has to come before the assignments, since Close clears window_.
    Close();
    window_ = window;
    url_ = url;
    webRoot_ = webRoot;
    mode_ = mode.isEmpty() ? QStringLiteral("full") : mode;
    onMessage_ = std::move(onMessage);
    // Shared ownership keeps the environment, whose profile the page uses, for as long as the view
    // needs it; Close does not release it.
    environment_ = environment;
    SaverLog("WebView.Create window=%p url=%s webRoot=%s", static_cast<void *>(window), url_.toUtf8().constData(),
             webRoot_.toUtf8().constData());

    BrowserKeyFilter::install();
    view_ = new QWebEngineView(window);
    auto *page = new SaverWebPage(environment_->profile(), view_);
    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setGeometry(bounds);
    Configure(page);
    view_->show();
    return true;
}

void CWebViewHost::Configure(SaverWebPage *page)
{
    lockDown(page->settings());
    // This colour shows until the page paints its own: light for the configuration window, black
    // for the others.
    page->setBackgroundColor(mode_ == QLatin1String("settings") ? QColor(0xEE, 0xF1, 0xF6) : QColor(Qt::black));
    if (!webRoot_.isEmpty()) {
        // Set before navigation, so it is in place for the first request. An empty root leaves the
        // environment's earlier one in force.
        environment_->setWebRoot(webRoot_);
    }

    QWebEngineScriptCollection &scripts = page->scripts();
    scripts.insert(documentScript(QStringLiteral("glimra-mode"),
                                  QStringLiteral("window.__SAVER_MODE__='") + mode_ + QStringLiteral("';"),
                                  QWebEngineScript::MainWorld));
    scripts.insert(documentScript(QStringLiteral("glimra-bridge"), resourceText(QStringLiteral(":/glimra/host/bridge.js")),
                                  QWebEngineScript::MainWorld));
    if (mode_ != QLatin1String("settings")) {
        scripts.insert(documentScript(QStringLiteral("glimra-exit-button"),
                                      resourceText(QStringLiteral(":/glimra/host/exit-button.js")),
                                      QWebEngineScript::MainWorld));
    }
    // The channel library and the relay are joined into one script so that the library is defined
    // when the relay runs. The application world keeps their variables apart from the page's
    // scripts, and must match the world given to setWebChannel below.
    scripts.insert(documentScript(QStringLiteral("glimra-relay"),
                                  resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
                                      resourceText(QStringLiteral(":/glimra/host/relay.js")),
                                  QWebEngineScript::ApplicationWorld));

    bridge_ = new WebHostBridge(
        [this](const QString &json) {
            if (onMessage_) {
                onMessage_(json);
            }
        },
        page);
    auto *channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("glimraHost"), bridge_);
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);

    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                         SaverLog("WebView process failed status=%d code=%d", int(status), code);
                         if (!window_ || !onProcessFailed_) {
                             return;
                         }
                         // Reported like a posted message: the view is never torn
                         // down inside its own signal.
                         QTimer::singleShot(0, window_.data(), [this] {
                             if (onProcessFailed_) {
                                 onProcessFailed_(this);
                             }
                         });
                     });

    // Has to exist before setUrl below, to see the first load.
    new PageLoadWatch(page, [this](const QUrl &url) {
        if (onLoadFailed_) {
            onLoadFailed_(this, url);
        }
    });

    SaverLog("WebView.Configure navigate %s (webRoot=%s)", url_.toUtf8().constData(), webRoot_.toUtf8().constData());
    // Navigation comes last: scripts inserted after the document is created would miss it.
    view_->setUrl(QUrl(url_));
}

void CWebViewHost::Close()
{
    if (view_) {
        view_->hide();
        delete view_.data(); // the page, its channel and the bridge go with it
    }
    view_ = nullptr;
    // A plain pointer that does not clear itself; PostWebMessageAsJson relies on it being null
    // once the view is closed.
    bridge_ = nullptr;
    window_ = nullptr;
}

void CWebViewHost::SetBounds(const QRect &bounds)
{
    if (view_) {
        view_->setGeometry(bounds);
    }
}

bool CWebViewHost::HasView() const
{
    return !view_.isNull();
}

void CWebViewHost::PostWebMessageAsJson(const QString &json)
{
    // Without a view the message is dropped, not kept for a later one.
    if (bridge_) {
        emit bridge_->messageToPage(json);
    }
}

} // namespace vx
