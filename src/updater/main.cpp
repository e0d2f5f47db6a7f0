#include "updater/UpdaterMain.h"
#include "updater/dialogs/QtUpdateDialogs.h"

int main(int argc, char **argv)
{
    static updater::QtUpdateDialogs dialogs;
    updater::setUpdateDialogs(&dialogs);
    return updater::runUpdater(argc, argv);
}
