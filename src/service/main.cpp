// dovrel_svc: the privileged service program and its console tool.
#include "service/host/SvcCommands.h"

int main(int argc, char **argv)
{
    return SvcMain(argc, argv);
}
