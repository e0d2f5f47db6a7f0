#include "service/OpHandler.h"

#include "service/FirewallOps.h"
#include "service/RegistryOps.h"
#include "service/StatusOps.h"

const OpTable &GetOpTable()
{
    static const OpTable table = {
        {"ping", &svccmd::Ping},
        {"service.status", &svccmd::ServiceStatus},
        {"system.info", &svccmd::SystemInfo},
        {"registry.set", &svccmd::RegistrySet},
        {"registry.delete", &svccmd::RegistryDelete},
        {"registry.get", &svccmd::RegistryGet},
        {"firewall.addRule", &svccmd::FirewallAddRule},
        {"firewall.removeRule", &svccmd::FirewallRemoveRule},
    };
    return table;
}
