/*
 * Binds the operation names that requests carry to their handlers, gathered from the status,
 * registry, firewall, update and cleaning modules.
 */
#include "service/ops/OpHandler.h"

#include "service/clean/AppOldVersions.h"
#include "service/clean/CleanOps.h"
#include "service/clean/WinSxSOps.h"
#include "service/ops/FirewallOps.h"
#include "service/ops/RegistryOps.h"
#include "service/ops/StatusOps.h"
#include "service/ops/UpdateOps.h"

const OpTable &GetOpTable()
{
    // A local static is built on the first call, and the language makes that safe when several
    // threads call at once. The reference returned stays valid until the program's statics are
    // destroyed.
    static const OpTable table = {
        {"ping", &svccmd::Ping},
        {"service.status", &svccmd::ServiceStatus},
        {"system.info", &svccmd::SystemInfo},
        {"registry.set", &svccmd::RegistrySet},
        {"registry.delete", &svccmd::RegistryDelete},
        {"registry.get", &svccmd::RegistryGet},
        {"firewall.addRule", &svccmd::FirewallAddRule},
        {"firewall.removeRule", &svccmd::FirewallRemoveRule},
        {"update.apply", &svccmd::UpdateApply},
        {"update.rollback", &svccmd::UpdateRollback},
        {"clean.scan", &svccmd::CleanScan},
        {"clean.exec", &svccmd::CleanExec},
        {"clean.app.oldversions", &svccmd::CleanAppOldVersions},
        {"clean.winsxs.analyze", &svccmd::WinSxSAnalyze},
        {"clean.winsxs.cleanup", &svccmd::WinSxSCleanup},
    };
    return table;
}
