#pragma once
// Stand-in for the updater's client of the service pipe (the service's own
// rollback). The real client replaces the one below through
// setUpdateServiceClient.
#include <string>

namespace updater {

class IUpdateServiceClient {
public:
    virtual ~IUpdateServiceClient() = default;
    // Asks the service to roll back by its own records. True when the call
    // went through; `rolledBack` then tells whether it rolled back.
    virtual bool requestServiceRollback(bool &rolledBack, std::string &error) = 0;
};

IUpdateServiceClient &updateServiceClient();
void setUpdateServiceClient(IUpdateServiceClient *client);

} // namespace updater
