#pragma once
// One window of a screen-saver run: a black, frameless, stays-on-top window
// over one monitor, or the child window inside the preview parent. Its whole
// client area is a web view.
#include "saver/view/WebViewHost.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace vx {

class CSaverApp;
class WebEnvironment;

class CSaverWindow : public QWidget {
    Q_OBJECT
public:
    // A full-screen window (previewParent 0) or the preview child.
    CSaverWindow(CSaverApp *app, std::uint64_t previewParent);
    ~CSaverWindow() override;

    // Creates this window's view; nothing happens without an environment.
    // False when the view could not be created.
    bool AttachWebView(const std::shared_ptr<WebEnvironment> &environment, const QString &url,
                       const QString &webRoot, const QString &mode);
    void OnWebMessage(const QString &json);
    CWebViewHost &Host() { return host_; }
    // Closes the view and stops the timers (the window's end).
    void CloseView();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void OnWebViewFailed(CWebViewHost *host);
    void RecreateView();
    void FollowPreviewParent();

    CSaverApp *app_;
    std::uint64_t previewParent_;
    CWebViewHost host_;
    std::shared_ptr<WebEnvironment> environment_;
    QString url_;
    QString webRoot_;
    QString mode_ = QStringLiteral("full");
    int previewTimer_ = 0;
    int cursorTimer_ = 0;
    int frontTimer_ = 0;
};

} // namespace vx
