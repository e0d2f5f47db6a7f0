#include "dovrel/clean/ui/CleanWindow.h"

void CleanWindow::openBrowserDialog()
{
    startScan();
}

void CleanWindow::openAgentDialog()
{
    startScan();
}
