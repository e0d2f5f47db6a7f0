#include "updater/UpdaterMain.h"

int main(int argc, char **argv)
{
    return updater::runUpdater(argc, argv);
}
