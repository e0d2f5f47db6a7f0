#pragma once
// One web view in a window, configured the same way everywhere: a locked-down
// browser, the virtual host mapped to the web root, the mode variable, the
// page bridge (window.chrome.webview) and, outside the configuration window,
// the injected exit button.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include <QWebEngineView>
class QWidget;

namespace vx {

class WebEnvironment;
class WebHostBridge;
class SaverWebPage;

class CWebViewHost {
public:
    using MessageCallback = std::function<void(const QString &json)>;
    // Reports to the window; both arrive queued on the UI thread.
    using FailureCallback = std::function<void(CWebViewHost *host)>;
    using LoadFailureCallback = std::function<void(CWebViewHost *host, const QUrl &url)>;

    CWebViewHost() = default;
    ~CWebViewHost();
    CWebViewHost(const CWebViewHost &) = delete;
    CWebViewHost &operator=(const CWebViewHost &) = delete;

    // Creates the view inside `window` over `bounds` and navigates to `url`.
    // False (nothing created) without an environment or a window.
    bool Create(QWidget *window, const QRect &bounds, const std::shared_ptr<WebEnvironment> &environment,
                const QString &url, const QString &webRoot, const QString &mode, MessageCallback onMessage);
    // Closes the view; url, web root, mode and callback stay for a later Create.
    void Close();

    void SetBounds(const QRect &bounds);
    bool HasView() const;
    QWebEngineView *View() const { return view_; }
    const QString &Url() const { return url_; }
    const QString &WebRoot() const { return webRoot_; }
    const QString &Mode() const { return mode_; }

    // Sends a JSON message to the page (its "message" event).
    void PostWebMessageAsJson(const QString &json);

    // Called (queued) when the view's renderer process ended abnormally.
    void SetProcessFailedHandler(FailureCallback handler) { onProcessFailed_ = std::move(handler); }
    // Called when the page's main document could not be loaded and no other
    // load followed (the view then shows nothing at all).
    void SetLoadFailedHandler(LoadFailureCallback handler) { onLoadFailed_ = std::move(handler); }

private:
    void Configure(SaverWebPage *page);

    QPointer<QWidget> window_;
    QString url_;
    QString webRoot_;
    QString mode_ = QStringLiteral("full");
    MessageCallback onMessage_;
    FailureCallback onProcessFailed_;
    LoadFailureCallback onLoadFailed_;
    QPointer<QWebEngineView> view_;
    WebHostBridge *bridge_ = nullptr;
    std::shared_ptr<WebEnvironment> environment_;
};

} // namespace vx
