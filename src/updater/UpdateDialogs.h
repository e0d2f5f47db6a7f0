#pragma once
// What the user sees of an update run: the prompt that offers a found update,
// message boxes for results and errors, and the download's progress. The
// program installs its windowed implementation; without one, or when the
// command line answers the prompt (--answer), nothing is shown: the prompt
// takes the given answer ("later" without one) and the boxes go to the log.
#include <cstdint>
#include <string>

namespace updater {

struct UpdaterOptions;

enum class PromptAnswer { UpdateNow = 0, Later = 1, SkipVersion = 2 };

enum class BoxIcon { Information, Warning, Error };

class IUpdateDialogs {
public:
    virtual ~IUpdateDialogs() = default;
    // The update prompt; the notes are shown on request only when not empty.
    virtual PromptAnswer showUpdatePrompt(const std::string &version, const std::string &notes) = 0;
    virtual void showMessageBox(BoxIcon icon, const std::string &caption, const std::string &text) = 0;
    // Opens the progress window; false when there is none (the run goes on).
    virtual bool createDownloadProgressDialog() = 0;
    // Shows `done` of `total` (0 counts as 1); false once the user cancelled.
    virtual bool reportDownloadProgress(std::uint64_t done, std::uint64_t total) = 0;
    // True once the user cancelled (polled while the download waits).
    virtual bool downloadCancelled() = 0;
    virtual void closeDownloadProgressDialog() = 0;
};

// The program's windowed dialogs (set once by the program's entry).
void setUpdateDialogs(IUpdateDialogs *dialogs);

// Chooses the dialogs of this run from its options (see above).
void chooseUpdateDialogs(const UpdaterOptions &options);

// The dialogs of this run.
IUpdateDialogs &updateDialogs();

// An error box with `caption` when `interactive`; nothing otherwise.
void showErrorBox(bool interactive, const std::string &caption, const std::string &text);

} // namespace updater
