// The cleaning window's "管理" buttons: the application data dialogs, run
// modally; a new scan follows whatever their result.
#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"
#include "dovrel/clean/ui/CleanWindow.h"

void CleanWindow::openBrowserDialog()
{
    {
        BrowserCleanDialog dialog(this);
        dialog.exec();
    }
    startScan();
}

void CleanWindow::openAgentDialog()
{
    {
        AgentCleanDialog dialog(this);
        dialog.exec();
    }
    startScan();
}
