#pragma once
// A screen-saver run: full-screen over every monitor, or the preview inside
// another program's window. The run ends only on the page's exit request,
// the preview parent going away, or a failure.
#include "saver/settings/SaverSettings.h"
#include "saver/view/ViewRestartBudget.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWindow;

namespace vx {

class CSaverWindow;
class ForeignWindow;
class WebEnvironment;

class CSaverApp {
public:
    CSaverApp();
    ~CSaverApp();
    CSaverApp(const CSaverApp &) = delete;
    CSaverApp &operator=(const CSaverApp &) = delete;

    int RunFull();
    int RunPreview(std::uint64_t parent);
    // The end of a run; safe to call again.
    void Shutdown();
    void OnEnvironmentReady(std::uint32_t result, const std::shared_ptr<WebEnvironment> &environment);

    // Services for the windows.
    bool FullMode() const { return fullMode_; }
    bool ExitRequested() const { return exitRequested_; }
    // The page asked to exit: the first request ends the run with 0.
    void RequestExit();
    // Cursor reveal tick; true once the cursor has been shown again.
    bool CheckCursor();
    // Keeps the full-screen windows in front.
    void KeepInFront();
    // A view cannot be created: one box per run, then the run ends with 1.
    void OnViewCreateFailed(std::uint32_t code);
    // A view's page could not be shown (`page` as the user knows it): a
    // failure of that view, ending the run like OnViewCreateFailed.
    void OnPageFailed(const QString &page);
    // A crashed view may be recreated (at most 3 times a minute).
    bool TakeViewRestart();
    const ForeignWindow &Foreign() const { return *foreign_; }
    // Ends the message loop with `code`; the first request wins.
    void Quit(int code);

    // True when a move of (dx, dy) reaches the threshold (straight distance).
    static bool MovedBeyondThreshold(int dx, int dy, int threshold);

private:
    void LoadRunSettings();
    void CreateEnvironmentAsync();
    CSaverWindow *CreateFullScreenWindow(class QScreen *screen);
    // The first failure of a run: the screen is given back (windows hidden,
    // cursor shown), one box says why, then the run ends with 1.
    void FailRun(const QString &text);
    void ClearScreenForBox();

    bool fullMode_ = false;
    bool exitRequested_ = false;
    bool shutDown_ = false;
    bool createFailureShown_ = false;
    bool failing_ = false;
    bool quitPosted_ = false;
    std::uint64_t previewParent_ = 0;
    std::vector<std::unique_ptr<CSaverWindow>> windows_;
    std::unique_ptr<CSaverWindow> previewWindow_;
    QWindow *foreignParent_ = nullptr;
    std::shared_ptr<WebEnvironment> environment_;
    bool cursorHidden_ = false;
    bool cursorRevealed_ = false;
    QPoint startCursor_{0, 0};
    std::int32_t mouseThreshold_ = 10;
    bool keepDisplayOn_ = false;
    bool keepAwakeSet_ = false;
    SaverSettings settings_;
    QString webRoot_;
    QString startUrl_;
    ViewRestartBudget restarts_;
    std::unique_ptr<ForeignWindow> foreign_;
};

} // namespace vx
