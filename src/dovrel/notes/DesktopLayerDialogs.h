#pragma once
// Small dialog helpers that the notes share with the other windows of the
// desktop layer. A widget whose top-level window carries the dynamic
// property "dvDesktopLayer" = true lives on the desktop layer: dialogs opened
// from it get no parent and are placed over it by hand.
class QDialog;
class QString;
class QWidget;

// A modal warning box without parent, titled with the product name, one OK
// button. The first argument is ignored (kept for callers that pass their
// window).
void showWarningBox(QWidget *ignored, const QString &text);

// Runs `dialog` modally and returns its result (1 accepted, 0 for a null
// dialog). When `anchor` lives on the desktop layer, a file dialog is first
// switched to the toolkit's own dialog, and the dialog is enlarged to at
// least 820 x 560 and centred over the anchor.
int execDialogFromDesktopLayer(QDialog *dialog, QWidget *anchor);

// True when the widget's top-level window carries "dvDesktopLayer" = true.
bool isOnDesktopLayer(const QWidget *widget);
