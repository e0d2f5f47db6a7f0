/*
 * Maps operation names to their handlers; "ping" is the one entry.
 */
#include "service/OpHandler.h"

#include "service/StatusOps.h"

const OpTable &GetOpTable()
{
    static const OpTable table = {
        {"ping", &svccmd::Ping},
    };
    return table;
}
