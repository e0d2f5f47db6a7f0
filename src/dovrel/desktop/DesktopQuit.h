#pragma once
// Ending the desktop program from the desktop layer (the host's own menu,
// the updater's request, the confirmed quit of the desktop menu). Tests put
// a recorder in its place.
#include <functional>

// Quits the application (or calls the test's function).
void quitDesktopProgram();
// nullptr restores quitting the application.
void setQuitFunctionForTest(std::function<void()> quit);
