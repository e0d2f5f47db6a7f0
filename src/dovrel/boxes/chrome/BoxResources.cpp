#include "dovrel/boxes/chrome/BoxResources.h"

#include <QtGlobal>

static void registerBoxResources()
{
    Q_INIT_RESOURCE(boxes);
}

void initBoxResources()
{
    static const bool done = (registerBoxResources(), true);
    (void)done;
}
