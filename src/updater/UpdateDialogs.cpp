/*
 * Decides which object answers prompts and shows message boxes: a registered windowed one, or a
 * built-in one that shows nothing. Register with setUpdateDialogs first, then call
 * chooseUpdateDialogs; until a choice is made, updateDialogs returns the built-in one. The
 * registered object is not owned here and must outlive its registration.
 */
#include "updater/UpdateDialogs.h"

#include "shared/update/settings/UpdateLog.h"
#include "updater/UpdaterOptions.h"

namespace updater {

namespace {

// Shows nothing: the prompt answers from the command line, boxes are logged.
class CommandLineDialogs : public IUpdateDialogs {
public:
    PromptAnswer showUpdatePrompt(const std::string &version, const std::string &) override
    {
        // Any text other than "now" or "skip", the empty one included, means Later.
        const PromptAnswer answer = answer_ == "now"    ? PromptAnswer::UpdateNow
                                    : answer_ == "skip" ? PromptAnswer::SkipVersion
                                                        : PromptAnswer::Later;
        update_engine::logLine("WARN", "update prompt %s answered from the command line: %d", version.c_str(),
                               int(answer));
        return answer;
    }
    void showMessageBox(BoxIcon, const std::string &caption, const std::string &text) override
    {
        update_engine::logLine("WARN", "box %s: %s", caption.c_str(), text.c_str());
    }
    bool createDownloadProgressDialog() override { return false; }
    bool reportDownloadProgress(std::uint64_t, std::uint64_t) override { return true; }
    bool downloadCancelled() override { return false; }
    void closeDownloadProgressDialog() override {}

    std::string answer_;
};

CommandLineDialogs g_commandLine;
IUpdateDialogs *g_windowed = nullptr;
IUpdateDialogs *g_current = nullptr;

} // namespace

void setUpdateDialogs(IUpdateDialogs *dialogs)
{
    // Keeps g_current from pointing at an object about to be destroyed. New dialogs take effect
    // only after another chooseUpdateDialogs.
    if (g_current && g_current == g_windowed) {
        g_current = nullptr; // the dialogs chosen before are going
    }
    g_windowed = dialogs;
}

void chooseUpdateDialogs(const UpdaterOptions &options)
{
    g_commandLine.answer_ = options.answer;
    // An answer from the command line wins over registered windows.
    g_current = options.answer.empty() && g_windowed ? g_windowed : &g_commandLine;
}

IUpdateDialogs &updateDialogs()
{
    return g_current ? *g_current : g_commandLine;
}

void showErrorBox(bool interactive, const std::string &caption, const std::string &text)
{
    // Without interaction the text is dropped here, not logged.
    if (interactive)
        updateDialogs().showMessageBox(BoxIcon::Error, caption, text);
}

} // namespace updater
