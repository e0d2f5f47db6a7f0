#pragma once
// The shell's quit and feedback dialogs as the DPI test keys open them. The
// shell installs them; until then those keys report "not available".
class QDialog;

struct ShellTestDialogs {
    // A new quit dialog without parent; the open one (null when none).
    QDialog *(*createQuitDialog)() = nullptr;
    QDialog *(*openQuitDialog)() = nullptr;
    // A new feedback dialog without parent.
    QDialog *(*createFeedbackDialog)() = nullptr;
    // Logs a feedback dialog's drop-down metrics and closes the drop-down.
    void (*feedbackPopupShown)(QDialog *dialog) = nullptr;
};

void setShellTestDialogs(const ShellTestDialogs &dialogs);
const ShellTestDialogs &shellTestDialogs();
