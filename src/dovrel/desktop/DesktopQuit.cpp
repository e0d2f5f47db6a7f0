/*
 * Ends the program through the platform unless a replacement function is stored.
 */
#include "dovrel/desktop/DesktopQuit.h"

#include "platform/gui/NestedLoop.h"

namespace {

std::function<void()> &quitFunction()
{
    // Starts empty, which tests false, so the platform call is the default.
    static std::function<void()> quit;
    return quit;
}

} // namespace

void quitDesktopProgram()
{
    if (quitFunction()) {
        quitFunction()();
    } else {
        platform::endProgram();
    }
}

void setQuitFunctionForTest(std::function<void()> quit)
{
    quitFunction() = std::move(quit);
}
