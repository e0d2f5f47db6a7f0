// dovrel_svc: the privileged service program and its console tool.
#include "platform/process/BrokenPipes.h"
#include "service/host/SvcCommands.h"

int main(int argc, char **argv)
{
    platform::ignoreBrokenPipes();
    return SvcMain(argc, argv);
}
