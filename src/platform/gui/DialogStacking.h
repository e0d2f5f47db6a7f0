#pragma once
// Keeps dialogs above the windows they belong to when no window manager does
// it. Without one, X stacks windows only as the program asks: a dialog that
// is shown again keeps its old place in the stack, and a window raised later
// covers its dialogs, even a modal one that then blocks every click unseen.
// GUI thread only.
class QWidget;

namespace platform {

// Installs (once) the application-wide filter that
// - gives a dialog with a parent widget its parent's window as transient
//   parent, and raises it above that window when it is shown;
// - raises a window's dialogs above it whenever the window is shown, raised
//   or activated;
// - keeps the application-modal dialog that blocks input above every other
//   window of the program that is shown, raised or activated, unless that
//   window belongs to the dialog itself.
// Menus, tool tips and other pop-ups are left alone. It never consumes an
// event.
void installDialogStacking();
// Removes the filter again (tests).
void uninstallDialogStacking();

} // namespace platform
