#pragma once
// The screen saver's failure boxes and their texts.
#include <QString>

#include <cstdint>

namespace vx {

// Title of every box of the screen saver.
QString SaverBoxTitle();
// The browser environment could not be made.
QString EnvironmentFailureText(std::uint32_t code);
// A view could not be created.
QString ViewCreateFailureText(std::uint32_t code);
// The configuration window's view could not be started.
QString ConfigFailureText(std::uint32_t code);

// A modal error box with no owner, kept on top; returns when it is closed.
void ShowSaverErrorBox(const QString &text, class QWidget *owner = nullptr);

} // namespace vx
