/*
 * Gives tests a fixture that passes a request's text straight to DispatchRequest, with no pipe
 * between, and hands back the reply as parsed JSON.
 */
#pragma once
// Dispatching requests in-process on a private registry and firewall store.
#include "ServiceTestFixture.h"
#include "service/ipc/Dispatch.h"

#include <json/json.h>

class ServiceOpsTest : public ServiceTest {
protected:
    void SetUp() override
    {
        // The base comes first: it sets up the environment whose root the next line uses.
        ServiceTest::SetUp();
        env().setVar("DOVREL_FIREWALL_FILE", env().root() + "/machine/firewall.json");
    }

    static Json::Value call(const std::string &request)
    {
        Json::Value reply;
        Json::Reader().parse(DispatchRequest(request, 1), reply);
        return reply;
    }
};
