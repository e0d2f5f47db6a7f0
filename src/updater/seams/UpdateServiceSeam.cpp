/*
 * Gives callers the client for the service's rollback: the one registered through
 * setUpdateServiceClient, or a fallback that logs the request and fails it with an error text.
 */
#include "updater/seams/UpdateServiceSeam.h"

#include "shared/update/settings/UpdateLog.h"

namespace updater {

namespace {

// Logs each call and answers that the service cannot be reached.
class LoggingUpdateServiceClient : public IUpdateServiceClient {
public:
    bool requestServiceRollback(bool &rolledBack, std::string &error) override
    {
        update_engine::logLine("WARN", "[seam] requestServiceRollback: no service client");
        rolledBack = false;
        error = "更新服务不可用";
        return false;
    }
};

IUpdateServiceClient *g_client = nullptr;

} // namespace

IUpdateServiceClient &updateServiceClient()
{
    static LoggingUpdateServiceClient fallback;
    return g_client ? *g_client : fallback;
}

void setUpdateServiceClient(IUpdateServiceClient *client)
{
    // Ownership stays with the caller, and null returns to the fallback.
    g_client = client;
}

} // namespace updater
