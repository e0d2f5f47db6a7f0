/*
 * Runs one saver window: it holds the web view, passes page messages and failures to the
 * application object, and drives periodic work by timers. A full-screen window polls the cursor
 * and its place in front, while a preview follows its parent's size. Attaching stores the view's
 * parameters so that a crashed view can be rebuilt from them after a pause, as long as the
 * application grants a restart.
 */
#include "saver/view/SaverWindow.h"

#include "saver/view/ForeignWindow.h"
#include "saver/view/PageMessages.h"
#include "saver/view/WebEnvironment.h"
#include "saver/SaverApp.h"
#include "saver/settings/SaverLog.h"

#include <QCloseEvent>
#include <QTimer>
#include <QTimerEvent>

namespace vx {

CSaverWindow::CSaverWindow(CSaverApp *app, std::uint64_t previewParent)
    : QWidget(nullptr, previewParent ? Qt::Widget | Qt::FramelessWindowHint
                                     : Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , app_(app)
    , previewParent_(previewParent)
{
    setAttribute(Qt::WA_NativeWindow);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Both handlers are set before any view is created, so a failure of the first load is already
    // reported.
    host_.SetProcessFailedHandler([this](CWebViewHost *host) { OnWebViewFailed(host); });
    host_.SetLoadFailedHandler([this](CWebViewHost *host, const QUrl &url) {
        if (host == &host_) {
            app_->OnPageFailed(PageLocation(url, webRoot_));
        }
    });
    if (previewParent_) {
        previewTimer_ = startTimer(100);
    } else {
        cursorTimer_ = startTimer(100);
        frontTimer_ = startTimer(250);
    }
}

CSaverWindow::~CSaverWindow()
{
    // Members are destroyed in reverse order, which would release environment_ before host_;
    // closing here ends the view while the environment is still held.
    CloseView();
}

void CSaverWindow::CloseView()
{
    // Zero marks a timer that is not running, so this can run again, as it does when a closed
    // window is destroyed.
    for (int *timer : {&previewTimer_, &cursorTimer_, &frontTimer_}) {
        if (*timer) {
            killTimer(*timer);
            *timer = 0;
        }
    }
    host_.Close();
}

bool CSaverWindow::AttachWebView(const std::shared_ptr<WebEnvironment> &environment, const QString &url,
                                 const QString &webRoot, const QString &mode)
{
    // Reported as success, so the caller does not treat a missing environment as a failed view.
    if (!environment) {
        return true; // nothing to attach to
    }
    // These copies are what RecreateView uses later; the shared pointer keeps the environment
    // alive until then.
    environment_ = environment;
    url_ = url;
    webRoot_ = webRoot;
    mode_ = mode.isEmpty() ? QStringLiteral("full") : mode;
    return host_.Create(this, rect(), environment_, url_, webRoot_, mode_,
                        [this](const QString &json) { OnWebMessage(json); });
}

void CSaverWindow::OnWebMessage(const QString &json)
{
    SaverLog("web message: %.200s", json.toUtf8().constData());
    // Other messages are only logged, and the log line is cut to 200 bytes.
    if (IsExitMessage(json)) {
        SaverLog("web: exit requested by button");
        app_->RequestExit();
    }
}

void CSaverWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    host_.SetBounds(rect());
}

void CSaverWindow::closeEvent(QCloseEvent *event)
{
    // Closing one full-screen window closes only its view; the preview ends the run.
    CloseView();
    event->accept();
    if (previewParent_) {
        app_->Quit(0);
    }
}

void CSaverWindow::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == cursorTimer_) {
        // Once the check returns true, polling ends for this window.
        if (app_->CheckCursor()) {
            killTimer(cursorTimer_);
            cursorTimer_ = 0;
        }
    } else if (id == frontTimer_) {
        app_->KeepInFront();
    } else if (id == previewTimer_) {
        FollowPreviewParent();
    } else {
        QWidget::timerEvent(event);
    }
}

void CSaverWindow::FollowPreviewParent()
{
    QSize parentSize;
    // A failed size query is the sign that the preview's parent has gone, and it ends the run.
    if (!app_->Foreign().ClientSize(previewParent_, parentSize)) {
        SaverLog("preview parent gone");
        app_->Quit(0);
        return;
    }
    // Polling happens every 100 ms, so geometry is touched only when the size differs.
    if (parentSize != size()) {
        setGeometry(0, 0, parentSize.width(), parentSize.height());
        host_.SetBounds(rect());
        update();
    }
}

void CSaverWindow::OnWebViewFailed(CWebViewHost *host)
{
    if (host != &host_) {
        return;
    }
    // Only the view is closed; the window's timers keep running through the pause before the
    // restart.
    host_.Close();
    if (!environment_) {
        return;
    }
    // The allowance is asked of the application, not kept per window. A refusal ends the run with
    // exit code 1.
    if (!app_->TakeViewRestart()) {
        SaverLog("OnWebViewFailed: view failed too often, giving up");
        app_->Quit(1);
        return;
    }
    // A short pause: a renderer that dies at once is not restarted in a tight loop.
    QTimer::singleShot(1000, this, [this] { RecreateView(); });
}

void CSaverWindow::RecreateView()
{
    SaverLog("OnWebViewFailed: recreating the view");
    if (!host_.Create(this, rect(), environment_, url_, webRoot_, mode_,
                      [this](const QString &json) { OnWebMessage(json); })) {
        app_->OnViewCreateFailed(0x80004005u);
    }
}

} // namespace vx
