/*
 * Holds one replaceable provider function and asks it for the hub on each call.
 */
#include "dovrel/boxes/window/BoxHub.h"

namespace {

BoxHubProvider &provider()
{
    static BoxHubProvider current = nullptr;
    return current;
}

} // namespace

IBoxHub *boxHub()
{
    return provider() ? provider()() : nullptr;
}

void setBoxHubProvider(BoxHubProvider p)
{
    provider() = p;
}
