/*
 * Runs the saver either as one window per screen or as a single window inside another program's
 * window. Both runs load the settings, create their windows, post the creation of the web
 * environment and enter the message loop; once the environment arrives, each window gets its web
 * view. Windows call back to ask for the exit, report failures, check the cursor and stay in
 * front. Endings go through Quit, where the first exit code wins, and Shutdown then takes
 * everything down in a fixed order. Flags shared by these methods make sure that a run ends once
 * and shows at most one failure box.
 */
#include "saver/SaverApp.h"

#include "platform/gui/fit/WindowFitter.h"
#include "platform/process/KeepAwake.h"
#include "saver/view/ForeignWindow.h"
#include "saver/settings/SaverLog.h"
#include "saver/settings/SaverMessages.h"
#include "saver/view/SaverWindow.h"
#include "saver/view/WebEnvironment.h"
#include "saver/view/WebRoot.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace vx {

namespace {


// Override cursors form a stack, so each one is popped until the normal cursor is back.
void showCursorAgain()
{
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace

CSaverApp::CSaverApp()
    : foreign_(std::make_unique<ForeignWindow>())
{
}

// Also covers a run that returned early, before its own call to Shutdown.
CSaverApp::~CSaverApp()
{
    Shutdown();
}

// Compares squares, which needs no root. With a threshold of 10, a move of (6, 8) gives 100 and
// counts, while (7, 7) gives 98 and does not.
bool CSaverApp::MovedBeyondThreshold(int dx, int dy, int threshold)
{
    // 64-bit products: a far move never wraps round to a small distance.
    const std::int64_t d2 = std::int64_t(dx) * dx + std::int64_t(dy) * dy;
    return d2 >= std::int64_t(threshold) * threshold;
}

// The web root is resolved first because the start page is looked up with it.
void CSaverApp::LoadRunSettings()
{
    settings_ = LoadSaverSettings();
    const std::string root = ResolveWebRoot(settings_);
    webRoot_ = QString::fromStdString(root);
    startUrl_ = VirtualHostUrl(ResolveStartPage(settings_, root));
}

// The returned pointer is only borrowed: `windows_` owns the window. Null means that no native
// window came about and nothing was added.
CSaverWindow *CSaverApp::CreateFullScreenWindow(QScreen *screen)
{
    auto window = std::make_unique<CSaverWindow>(this, 0);
    // It covers its screen as the screen is now: a new size is followed, and
    // a screen taken away takes its window out of sight.
    platform::leaveOutOfWindowFitting(window.get());
    // The window is the context of both connections, so they end with it and the captured pointer
    // is not used after its destruction.
    QObject::connect(screen, &QScreen::geometryChanged, window.get(),
                     [w = window.get()](const QRect &geometry) { w->setGeometry(geometry); });
    QObject::connect(screen, &QObject::destroyed, window.get(), [w = window.get()] { w->hide(); });
    window->setGeometry(screen->geometry());
    // Forces the native window into being; before that there is no window handle to assign to a
    // screen.
    window->winId();
    if (!window->windowHandle()) {
        return nullptr; // dropped silently
    }
    window->windowHandle()->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->show();
    window->raise();
    window->activateWindow();
    windows_.push_back(std::move(window));
    return windows_.back().get();
}

// Returns 1 at once when no screen got a window, otherwise the code the message loop ended with.
int CSaverApp::RunFull()
{
    fullMode_ = true;
    LoadRunSettings();
    mouseThreshold_ = settings_.mouseThreshold;
    keepDisplayOn_ = settings_.keepDisplayOn;
    if (keepDisplayOn_) {
        // A failure here does not stop the run. The flag records a success, so that Shutdown only
        // takes back what was really set.
        const platform::Error err = platform::setKeepDisplayAwake(true);
        keepAwakeSet_ = err == platform::kOk;
        if (!keepAwakeSet_) {
            SaverLog("keep display on: not available here err=%u", unsigned(err));
        }
    }
    for (QScreen *screen : QGuiApplication::screens()) {
        CreateFullScreenWindow(screen);
    }
    if (windows_.empty()) {
        return 1;
    }
    SaverLog("RunFull: windows=%zu webRoot=%s url=%s", windows_.size(), webRoot_.toUtf8().constData(),
             startUrl_.toUtf8().constData());
    LogLockPolicies(keepDisplayOn_);

    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    cursorHidden_ = true;
    cursorRevealed_ = false;
    // Later cursor checks measure from this point.
    startCursor_ = QCursor::pos();

    CreateEnvironmentAsync();
    const int code = qApp->exec();
    Shutdown();
    return code;
}

// A zero or dead parent ends the run with 1 before settings are read or a window is made.
int CSaverApp::RunPreview(std::uint64_t parent)
{
    if (parent == 0) {
        SaverLog("RunPreview: parent=%p valid=%d", nullptr, 0);
        return 1;
    }
    const bool valid = foreign_->IsWindow(parent);
    SaverLog("RunPreview: parent=0x%llx valid=%d", static_cast<unsigned long long>(parent), valid ? 1 : 0);
    if (!valid) {
        return 1;
    }
    fullMode_ = false;
    previewParent_ = parent;
    LoadRunSettings();

    QSize size;
    // A wrapper around the other program's window. Shutdown deletes it, also after the failure
    // return below.
    foreignParent_ = QWindow::fromWinId(WId(parent));
    auto window = std::make_unique<CSaverWindow>(this, parent);
    window->setAttribute(Qt::WA_NativeWindow);
    window->winId();
    if (!foreignParent_ || !window->windowHandle() || !foreign_->ClientSize(parent, size)) {
        SaverLog("RunPreview: window create failed err=%lu", 1400ul); // invalid window handle
        return 1;
    }
    // Once the window is a child, its position counts from the parent's corner, hence 0, 0 with
    // the parent's client size.
    window->windowHandle()->setParent(foreignParent_);
    window->setGeometry(0, 0, size.width(), size.height());
    window->show();
    SaverLog("RunPreview: window=%p", static_cast<void *>(window.get()));
    previewWindow_ = std::move(window);

    CreateEnvironmentAsync();
    const int code = qApp->exec();
    Shutdown();
    return code;
}

void CSaverApp::CreateEnvironmentAsync()
{
    // Delivered from the message loop, like the browser's own completion.
    QTimer::singleShot(0, [this] {
        std::uint32_t error = 0;
        std::shared_ptr<WebEnvironment> env = WebEnvironment::Create(false, error);
        SaverLog("CreateEnvironment hr=0x%08X", error);
        // A missing environment without an error code is still passed on as a failure.
        OnEnvironmentReady(env ? 0u : (error ? error : kEFail), env);
    });
}

// A run has either full-screen windows or the preview window, so only one of the two attach steps
// finds work. A failed view does not stop the loop; further failures are logged without a second
// box.
void CSaverApp::OnEnvironmentReady(std::uint32_t result, const std::shared_ptr<WebEnvironment> &environment)
{
    SaverLog("OnEnvironmentReady hr=0x%08X env=%p", result, static_cast<void *>(environment.get()));
    if (result != 0 || !environment) {
        FailRun(EnvironmentFailureText(QString::fromStdString(WebUserDataDir())));
        return;
    }
    environment_ = environment;
    SaverLog("AttachWebViews: windows=%zu preview=%d", windows_.size(), previewWindow_ ? 1 : 0);
    const QString mode = fullMode_ ? QStringLiteral("full") : QStringLiteral("preview");
    for (auto &window : windows_) {
        if (!window->AttachWebView(environment_, startUrl_, webRoot_, mode)) {
            OnViewCreateFailed(kEFail);
        }
    }
    if (previewWindow_ && !previewWindow_->AttachWebView(environment_, startUrl_, webRoot_, mode)) {
        OnViewCreateFailed(kEFail);
    }
}

// Besides ending the loop, the flag stops KeepInFront and keeps later failures from opening a box.
void CSaverApp::RequestExit()
{
    if (exitRequested_) {
        return;
    }
    exitRequested_ = true;
    SaverLog("RequestExit");
    Quit(0);
}

// Posted, so the caller can finish first and the exit reaches a loop that is already running.
// After a Quit(0), a later Quit(1) changes nothing.
void CSaverApp::Quit(int code)
{
    if (quitPosted_) {
        return;
    }
    quitPosted_ = true;
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}

// The distance is taken from the cursor's place at the start, not from the last tick, so slow
// movement adds up: ten single-pixel steps to the right reach a threshold of 10. Once revealed,
// the cursor stays so. The preview never hides it and answers true.
bool CSaverApp::CheckCursor()
{
    if (!fullMode_) {
        return true;
    }
    if (!cursorRevealed_) {
        const QPoint pos = QCursor::pos();
        const int dx = pos.x() - startCursor_.x();
        const int dy = pos.y() - startCursor_.y();
        if (MovedBeyondThreshold(dx, dy, mouseThreshold_)) {
            showCursorAgain();
            cursorRevealed_ = true;
            SaverLog("cursor revealed dx=%d dy=%d", dx, dy);
        }
    }
    return cursorRevealed_;
}

void CSaverApp::KeepInFront()
{
    if (!fullMode_ || exitRequested_ || failing_) {
        return;
    }
    bool anyActive = false;
    for (auto &window : windows_) {
        if (window->isVisible()) {
            window->raise();
            anyActive = anyActive || window->isActiveWindow();
        }
    }
    // One window holds the focus: activating each in turn would make them
    // take it from each other on every tick.
    if (!anyActive) {
        // Goes backwards to pick the visible window created last; windows hidden because their
        // screen went away are passed over.
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            if ((*it)->isVisible()) {
                (*it)->activateWindow();
                break;
            }
        }
    }
}

void CSaverApp::OnViewCreateFailed(std::uint32_t code)
{
    SaverLog("OnWebViewCreateFailed hr=0x%08X", code);
    FailRun(ViewCreateFailureText());
}

void CSaverApp::OnPageFailed(const QString &page)
{
    SaverLog("OnPageFailed page=%s", page.toUtf8().constData());
    FailRun(PageFailureText(page));
}

void CSaverApp::FailRun(const QString &text)
{
    if (createFailureShown_ || exitRequested_) {
        return; // one box per run, none once the page asked to exit; later failures are only logged
    }
    // Set now and not in the posted call, so a second failure arriving before the box opens is
    // dropped too.
    createFailureShown_ = true;
    // Posted: a failure reported from inside a view's own signal never runs
    // a nested loop there.
    QTimer::singleShot(0, qApp, [this, text] {
        // The order matters: the screen is cleared before the box appears, and the exit is asked
        // for only after the box returns.
        ClearScreenForBox();
        ShowSaverErrorBox(text);
        Quit(1);
    });
}

void CSaverApp::ClearScreenForBox()
{
    // A black full-screen window, kept in front and without a cursor, would
    // hide the box and leave the user nothing to click.
    failing_ = true;
    for (auto &window : windows_) {
        window->hide();
    }
    if (cursorHidden_) {
        showCursorAgain();
        cursorRevealed_ = true;
    }
    SaverLog("failure box: windows hidden, cursor shown");
}

bool CSaverApp::TakeViewRestart()
{
    return restarts_.TryTake(QDateTime::currentMSecsSinceEpoch());
}

// Views close before their windows are destroyed. The preview window goes before the wrapper of
// its parent, because deleting a QWindow also deletes its child windows. This object's hold on the
// environment is dropped last, after the views that were given it.
void CSaverApp::Shutdown()
{
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    if (cursorHidden_) {
        showCursorAgain();
    }
    if (keepAwakeSet_) {
        platform::setKeepDisplayAwake(false);
        keepAwakeSet_ = false;
    }
    for (auto &window : windows_) {
        window->CloseView();
    }
    windows_.clear();
    if (previewWindow_) {
        previewWindow_->CloseView();
        previewWindow_.reset();
    }
    delete foreignParent_;
    foreignParent_ = nullptr;
    environment_.reset();
}

} // namespace vx
