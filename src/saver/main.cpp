// Glimra, the web-page screen saver: full-screen run, preview, configuration
// window and the lock-screen switch, chosen by the command line.
#include "platform/process/BrokenPipes.h"
#include "saver/SaverEntry.h"

int main(int argc, char **argv)
{
    platform::ignoreBrokenPipes();
    return vx::RunSaverEntry(argc, argv);
}
