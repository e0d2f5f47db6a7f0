// Glimra, the web-page screen saver: full-screen run, preview, configuration
// window and the lock-screen switch, chosen by the command line.
#include "saver/SaverEntry.h"

int main(int argc, char **argv)
{
    return vx::RunSaverEntry(argc, argv);
}
