/*
 * Sends service.status and system.info requests as JSON text through DispatchRequest and checks
 * the parsed replies, one for a machine without the service and one against what the process can
 * find out about itself.
 */
#include "ServiceTestFixture.h"
#include "service/ipc/Dispatch.h"
#include "service/ops/StatusOps.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <regex>
#include <unistd.h>

namespace {

class StatusOpsTest : public ServiceTest {
protected:
    Json::Value call(const std::string &request)
    {
        Json::Value reply;
        Json::Reader().parse(DispatchRequest(request, 1), reply);
        return reply;
    }
};

TEST_F(StatusOpsTest, ServiceStatusWithoutTheServiceIsAllZero)
{
    const Json::Value reply = call(R"({"id":1,"op":"service.status","args":{"ignored":true}})");
    ASSERT_TRUE(reply["ok"].asBool());
    const Json::Value &d = reply["data"];
    EXPECT_FALSE(d["installed"].asBool());
    EXPECT_FALSE(d["running"].asBool());
    for (const char *member : {"state", "startType", "processId"}) {
        // The type is checked as well as the number, because a missing member reads as null and
        // asUInt gives 0 for null.
        EXPECT_TRUE(d[member].isUInt());
        EXPECT_EQ(d[member].asUInt(), 0u) << member;
    }
    // An unknown member in args is ignored, as above, but args that are no object are refused.
    EXPECT_EQ(call(R"({"id":1,"op":"service.status","args":[]})")["err"].asUInt(), 87u);
}

TEST_F(StatusOpsTest, SystemInfoDescribesTheMachineAndTheProcess)
{
    const Json::Value reply = call(R"({"id":2,"op":"system.info"})");
    ASSERT_TRUE(reply["ok"].asBool());
    const Json::Value &d = reply["data"];
    EXPECT_TRUE(std::regex_match(d["osVersion"].asString(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
        << d["osVersion"].asString();
    EXPECT_EQ(d["osVersion"].asString(), OsVersionText());
    EXPECT_EQ(d["arch"].asString(), "x64");
    EXPECT_EQ(d["account"].asString(), GetProcessAccount());
    // The expected value follows the user the tests run as, so root and others both pass.
    EXPECT_EQ(d["elevated"].asBool(), ::geteuid() == 0);
    EXPECT_FALSE(d["runningAsService"].asBool());
    EXPECT_TRUE(d["session"].isUInt());
}

} // namespace
