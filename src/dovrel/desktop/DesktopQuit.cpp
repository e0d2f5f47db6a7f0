#include "dovrel/desktop/DesktopQuit.h"

#include <QCoreApplication>

namespace {

std::function<void()> &quitFunction()
{
    static std::function<void()> quit;
    return quit;
}

} // namespace

void quitDesktopProgram()
{
    if (quitFunction()) {
        quitFunction()();
    } else {
        QCoreApplication::quit();
    }
}

void setQuitFunctionForTest(std::function<void()> quit)
{
    quitFunction() = std::move(quit);
}
