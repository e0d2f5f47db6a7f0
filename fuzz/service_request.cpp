// One request payload as the service's dispatcher answers it: parsed, its
// operation looked up and refused or run, its reply built. Only operations
// that stay inside the private world of this process run (status, the
// registry and the firewall store, both redirected there); the gate refuses
// the others (updates, cleaning) as it refuses a caller without rights, so
// their refusal path and audit are fuzzed too.
#include "FuzzSupport.h"

#include "service/ipc/Dispatch.h"
#include "service/ops/OpHandler.h"

#include <set>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::set<std::string> runnable = {
        "ping", "service.status", "system.info", "registry.set", "registry.delete", "registry.get",
        "firewall.addRule", "firewall.removeRule",
    };
    const OpGate gate = [](const std::string &op, std::uint32_t &err, std::string &msg) {
        if (runnable.count(op)) {
            return true;
        }
        err = 5;
        msg = "access denied";
        return false;
    };
    RequestOrigin origin;
    origin.pid = 4242;
    origin.uid = 1000;
    DispatchRequest(std::string(reinterpret_cast<const char *>(data), size), origin, GetOpTable(), gate);
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/registry");
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/firewall");
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/programdata");
    return 0;
}
