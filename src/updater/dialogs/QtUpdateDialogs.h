#pragma once
// The updater's dialogs in Qt Widgets. The application object is made on the
// first dialog (a run that shows none never makes one); without a display
// nothing is shown: the prompt answers "later", boxes are only logged and the
// download runs without a progress window.
#include "updater/UpdateDialogs.h"

#include <QPointer>
#include <QProgressDialog>

#include <chrono>

class QProgressDialog;

namespace updater {

class QtUpdateDialogs : public IUpdateDialogs {
public:
    ~QtUpdateDialogs() override;

    PromptAnswer showUpdatePrompt(const std::string &version, const std::string &notes) override;
    void showMessageBox(BoxIcon icon, const std::string &caption, const std::string &text) override;
    bool createDownloadProgressDialog() override;
    bool reportDownloadProgress(std::uint64_t done, std::uint64_t total) override;
    bool downloadCancelled() override;
    void closeDownloadProgressDialog() override;

    // The open progress window (tests), or null.
    QProgressDialog *progressDialog() const { return progress_; }

    // Makes the application object when there is none and a display to
    // show on; false when dialogs cannot be shown.
    static bool ensureApplication();

private:
    QPointer<QProgressDialog> progress_;
    std::chrono::steady_clock::time_point started_;
};

} // namespace updater
