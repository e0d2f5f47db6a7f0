#pragma once
// Dialog helpers shared by the windows of the desktop layer (notes, to-do).
// A widget lives on the desktop layer when it, or one of its ancestors up to
// its window, carries the dynamic property "dvDesktopLayer" = true (the hub
// window carries it; here it is a child of the host window, so the ancestors
// are asked too). Dialogs opened from there get no parent and are placed over
// the anchor by hand. GUI thread only.
class QDialog;
class QString;
class QWidget;

bool isOnDesktopLayer(const QWidget *widget);

// A modal warning box titled with the product name, one OK button. Raised
// from a widget of the desktop layer (or from none) it has no parent, else the
// widget is its parent. During start-up and session end the text goes to the
// user notices instead (no nested event loop then).
void showWarningBox(QWidget *from, const QString &text);

// Runs `dialog` modally and returns its result (0 for a null dialog, for one
// that went meanwhile with its parent, and when the program ends). A file
// dialog that would start in the working folder starts in the user's folders
// instead (userFilesStartFolder). From a desktop-layer anchor a file dialog is
// first switched to the toolkit's own dialog, and the dialog gets a framed
// window of its own, is made modal, enlarged to at least 820 x 560 and
// centred over the anchor inside its screen.
int execDialogFromDesktopLayer(QDialog *dialog, QWidget *anchor);

// A save-file dialog (no parent from the desktop layer) starting at
// `startPath` (a file name in a folder that is there), else in the user's
// folders; the chosen path, or an empty text when cancelled or nothing was
// chosen. No suffix is added. The folder chosen is where the next one starts.
QString getSaveFileNameFromDesktopLayer(QWidget *parent, const QString &caption, const QString &startPath,
                                        const QString &filter);
