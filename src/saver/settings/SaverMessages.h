#pragma once
// The screen saver's failure boxes and their texts.
#include <QString>

namespace vx {

// Title of every box of the screen saver.
QString SaverBoxTitle();
// The browser environment could not be made (its data folder given).
QString EnvironmentFailureText(const QString &dataFolder);
// A view could not be created.
QString ViewCreateFailureText();
// The page (a file path or an address) could not be shown.
QString PageFailureText(const QString &page);
// The configuration window's view could not be started (the browser's data folder given).
QString ConfigFailureText(const QString &dataFolder);

// A modal error box with no owner, kept on top; returns when it is closed.
void ShowSaverErrorBox(const QString &text, class QWidget *owner = nullptr);

} // namespace vx
