#pragma once
// Ending the desktop program from the desktop layer (the host's own menu,
// the updater's request, the confirmed quit of the desktop menu). Tests put
// a recorder in its place.
#include <functional>

// Ends the program (platform::endProgram: every loop returns, a menu's or
// dialog's own too), or calls the test's function.
void quitDesktopProgram();
// nullptr restores quitting the application.
void setQuitFunctionForTest(std::function<void()> quit);
