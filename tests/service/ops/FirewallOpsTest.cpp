#include "ServiceOpsTestBase.h"
#include "platform/Firewall.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::Firewall;
using platform::FirewallRule;

class FirewallOpsTest : public ServiceOpsTest {
protected:
    static FirewallRule rule(const std::string &name)
    {
        FirewallRule r;
        EXPECT_EQ(Firewall::findRule(name, r), platform::kOk) << name;
        return r;
    }
};

TEST_F(FirewallOpsTest, AddMapsTheArgumentsToARule)
{
    Json::Value reply = call(R"({"id":1,"op":"firewall.addRule","args":{"name":"Plain"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["name"].asString(), "Plain");
    FirewallRule r = rule("Plain");
    EXPECT_EQ(r.protocol, platform::kFwProtocolTcp);
    EXPECT_EQ(r.direction, platform::kFwDirectionIn);
    EXPECT_EQ(r.action, platform::kFwActionAllow);
    EXPECT_EQ(r.profiles, 7u);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.localPorts, "");
    EXPECT_EQ(r.applicationName, "");

    reply = call(R"({"op":"firewall.addRule","args":{"name":"RDP","port":3389,"protocol":"UDP",
        "direction":"OUT","action":"Block","profiles":2,"app":"/usr/bin/x","description":"d"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    r = rule("RDP");
    EXPECT_EQ(r.localPorts, "3389");
    EXPECT_EQ(r.protocol, platform::kFwProtocolUdp);
    EXPECT_EQ(r.direction, platform::kFwDirectionOut);
    EXPECT_EQ(r.action, platform::kFwActionBlock);
    EXPECT_EQ(r.profiles, 2u);
    EXPECT_EQ(r.applicationName, "/usr/bin/x");
    EXPECT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"Any","protocol":"any","profiles":0}})")["ok"].asBool());
    EXPECT_EQ(rule("Any").protocol, platform::kFwProtocolAny);
    EXPECT_EQ(rule("Any").profiles, 7u);
    EXPECT_NE(logText().find("已添加防火墙规则：RDP"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(Firewall::storePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST_F(FirewallOpsTest, RefusalsKeepTheStoreAsItWas)
{
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"R","port":"80,443"}})")["ok"].asBool());
    const FirewallRule before = rule("R");
    struct Case {
        const char *args;
        unsigned err;
        const char *msg;
    };
    const Case cases[] = {
        {R"({"port":"1"})", 87, "missing name"},
        {R"({"name":"R","protocol":"icmp"})", 87, "unknown protocol"},
        {R"({"name":"R","direction":"sideways"})", 87, "unknown direction"},
        {R"({"name":"R","action":"maybe"})", 87, "unknown action"},
        {R"({"name":"R","port":"abc"})", 0x80070057u, "INetFwRules::Add failed"},
        {R"({"name":"R","port":"80","protocol":"any"})", 0x80070057u, "INetFwRules::Add failed"},
        {R"({"name":"R","profiles":"7"})", 13, "handler exception: "},
        {R"({"name":{}})", 13, "handler exception: "},
    };
    for (const Case &c : cases) {
        const Json::Value reply = call(std::string(R"({"op":"firewall.addRule","args":)") + c.args + "}");
        EXPECT_FALSE(reply["ok"].asBool()) << c.args;
        EXPECT_EQ(reply["err"].asUInt(), c.err) << c.args;
        EXPECT_EQ(reply["msg"].asString().rfind(c.msg, 0), 0u) << c.args << reply;
        EXPECT_TRUE(rule("R") == before) << c.args; // the old rule is still there, unchanged
    }
}

TEST_F(FirewallOpsTest, ReplaceAndRemove)
{
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"R","port":"80"}})")["ok"].asBool());
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"r","port":"8080-8090"}})")["ok"].asBool());
    std::vector<FirewallRule> rules;
    ASSERT_EQ(Firewall::listRules(rules), platform::kOk);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].localPorts, "8080-8090");

    Json::Value reply = call(R"({"op":"firewall.removeRule","args":{"name":"R"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["name"].asString(), "R");
    ASSERT_EQ(Firewall::listRules(rules), platform::kOk);
    EXPECT_TRUE(rules.empty());
    EXPECT_TRUE(call(R"({"op":"firewall.removeRule","args":{"name":"R"}})")["ok"].asBool());
    reply = call(R"({"op":"firewall.removeRule","args":{"name":""}})");
    EXPECT_EQ(reply["err"].asUInt(), 87u);
    EXPECT_EQ(reply["msg"].asString(), "missing name");
    EXPECT_NE(logText().find("已删除防火墙规则：R"), std::string::npos);
}

TEST_F(FirewallOpsTest, CorruptStoreIsMovedAside)
{
    ASSERT_TRUE(dvtest::writeFile(env().path("machine/firewall.json"), "{not json"));
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"N"}})")["ok"].asBool());
    EXPECT_EQ(dvtest::readFile(env().path("machine/firewall.json.corrupt")), "{not json");
    EXPECT_EQ(rule("N").name, "N");
    // A second damaged store, nested past the reader's depth limit, is kept
    // beside the first one.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    ASSERT_TRUE(dvtest::writeFile(env().path("machine/firewall.json"), deep));
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"M"}})")["ok"].asBool());
    EXPECT_EQ(dvtest::readFile(env().path("machine/firewall.json.corrupt")), "{not json");
    EXPECT_EQ(dvtest::readFile(env().path("machine/firewall.json.1.corrupt")), deep);
    EXPECT_EQ(rule("M").name, "M");
}

} // namespace
