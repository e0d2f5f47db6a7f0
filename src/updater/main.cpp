#include "platform/process/BrokenPipes.h"
#include "updater/UpdaterMain.h"
#include "updater/dialogs/QtUpdateDialogs.h"

int main(int argc, char **argv)
{
    platform::ignoreBrokenPipes();
    // Owned by main, never by a static: its progress window is closed while
    // the application still exists.
    updater::QtUpdateDialogs dialogs;
    updater::setUpdateDialogs(&dialogs);
    const int code = updater::runUpdater(argc, argv);
    dialogs.closeDownloadProgressDialog();
    updater::setUpdateDialogs(nullptr);
    return code;
}
