/*
 * Tests the Firewall wrapper together with the platform rule store under it. Rules go in through
 * Firewall::Add or platform addRule, or as JSON written straight to the store file, and are read
 * back through the platform layer, so a test sees what was really stored and not what the wrapper
 * believes. The fixture's environment supplies the store path, which one test redirects through
 * DOVREL_FIREWALL_FILE.
 */
#include "Universal/Firewall.h"
#include "Universal/HResult.h"
#include "platform/Firewall.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace universal;

namespace {

class FirewallTest : public dvtest::TempEnvTest {
protected:
    static std::vector<platform::FirewallRule> rules()
    {
        std::vector<platform::FirewallRule> out;
        // A failed listing marks the test as failed but does not stop it, so callers check the
        // size before they index the result.
        EXPECT_EQ(platform::Firewall::listRules(out), platform::kOk);
        return out;
    }
};

// The values differ from the defaults the bare rule shows below (disabled against enabled,
// profiles 2 against 0x7FFFFFFF), so a field lost on the way to the store would show up.
FwRule fullRule()
{
    FwRule r;
    r.name = "Full";
    r.description = "all fields";
    r.applicationName = "/opt/app/bin/app";
    r.serviceName = "appsvc";
    r.protocol = 6;
    r.localPorts = "80,443";
    r.remotePorts = "1000-2000";
    r.localAddresses = "LocalSubnet";
    r.remoteAddresses = "10.0.0.0/8";
    r.inbound = true;
    r.interfaces = std::vector<std::string> {"eth0", "wlan0"};
    r.interfaceTypes = "Lan,Wireless";
    r.enabled = false;
    r.grouping = "Dovrel";
    r.profiles = 2;
    r.edgeTraversal = true;
    r.allow = false;
    return r;
}

} // namespace

TEST_F(FirewallTest, AddsAndReplacesRulesByName)
{
    Firewall fw;
    // Add needs a successful Initialize first and must leave the store untouched without it. Once
    // Initialize has succeeded, a second call fails too.
    EXPECT_EQ(fw.Add(fullRule()), kEFail); // before Initialize
    EXPECT_TRUE(rules().empty());
    ASSERT_EQ(fw.Initialize(), kSOk);
    EXPECT_EQ(fw.Initialize(), kEFail);

    ASSERT_EQ(fw.Add(fullRule()), kSOk);
    std::vector<platform::FirewallRule> list = rules();
    ASSERT_EQ(list.size(), 1u);
    // This reference points into `list` and must not be used after `list` is assigned again below.
    const platform::FirewallRule &r = list[0];
    EXPECT_EQ(r.serviceName, "appsvc");
    EXPECT_EQ(r.remotePorts, "1000-2000");
    EXPECT_EQ(r.localAddresses, "LocalSubnet");
    EXPECT_EQ(r.remoteAddresses, "10.0.0.0/8");
    EXPECT_EQ(r.interfaces, (std::vector<std::string> {"eth0", "wlan0"}));
    EXPECT_EQ(r.interfaceTypes, "Lan,Wireless");
    EXPECT_EQ(r.grouping, "Dovrel");
    EXPECT_TRUE(r.edgeTraversal);
    EXPECT_FALSE(r.enabled);
    EXPECT_EQ(r.action, platform::kFwActionBlock);
    EXPECT_EQ(r.profiles, 2u);

    // The same name again, outbound and with nothing optional: one rule, the store's defaults.
    FwRule bare;
    bare.name = "full";
    bare.inbound = false;
    ASSERT_EQ(fw.Add(bare), kSOk);
    list = rules();
    ASSERT_EQ(list.size(), 1u);
    // "full" replaced "Full": names match without regard to case, and the new spelling is kept.
    // Nothing is merged from the old rule, so its description and ports are gone.
    EXPECT_EQ(list[0].name, "full");
    EXPECT_EQ(list[0].direction, platform::kFwDirectionOut);
    EXPECT_EQ(list[0].protocol, platform::kFwProtocolAny);
    EXPECT_EQ(list[0].profiles, 0x7FFFFFFFu);
    EXPECT_EQ(list[0].description, "");
    EXPECT_EQ(list[0].localPorts, "");
    EXPECT_EQ(list[0].localAddresses, "*");
    EXPECT_EQ(list[0].interfaceTypes, "All");
    EXPECT_TRUE(list[0].interfaces.empty());
    EXPECT_FALSE(list[0].edgeTraversal);
    EXPECT_TRUE(list[0].enabled);
}

TEST_F(FirewallTest, AFailedAddKeepsTheOldRule)
{
    Firewall fw;
    ASSERT_EQ(fw.Initialize(), kSOk);
    ASSERT_EQ(fw.Add(fullRule()), kSOk);
    // Taken from the store, so the comparison at the end covers the whole stored rule and would
    // reveal a replacement that was only partly made.
    const platform::FirewallRule before = rules().at(0);

    // Six copies of a valid rule, each spoiled in one field, so that a rejection can only come
    // from that field. They all carry the name of the stored rule, which an Add that removed the
    // old rule before checking the new one would lose.
    std::vector<FwRule> bad(6, fullRule());
    bad[0].interfaces = std::vector<std::string> {}; // given, but empty
    bad[1].localPorts = "99999";
    bad[2].protocol = 256; // ports need TCP or UDP
    bad[3].icmpTypesAndCodes = "8:*"; // ICMP types need an ICMP protocol
    bad[4].interfaceTypes = "Bluetooth";
    bad[5].interfaces = std::vector<std::string> {""};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fw.Add(bad[i]), kEInvalidArg);
    }
    ASSERT_EQ(rules().size(), 1u);
    EXPECT_EQ(rules()[0], before);

    // The same "8:*" that was refused with protocol 6 is accepted here, which shows that the
    // protocol was the reason and not the text.
    FwRule ping;
    ping.name = "Ping";
    ping.protocol = platform::kFwProtocolIcmpV4;
    ping.icmpTypesAndCodes = "8:*";
    EXPECT_EQ(fw.Add(ping), kSOk);
}

TEST_F(FirewallTest, AStoreWrittenBeforeTheNewFieldsReadsWithDefaults)
{
    // This entry has no remote ports, addresses, interface types or edge traversal. It must still
    // load: missing ports read as empty text, missing addresses as "*".
    dvtest::writeFile(platform::Firewall::storePath(), R"({"version":1,"rules":[{"name":"Old","protocol":6,
        "localPorts":"22","direction":1,"action":1,"profiles":7,"enabled":true}]})");
    const std::vector<platform::FirewallRule> list = rules();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].localPorts, "22");
    EXPECT_EQ(list[0].remotePorts, "");
    EXPECT_EQ(list[0].remoteAddresses, "*");
    EXPECT_EQ(list[0].interfaceTypes, "All");
    EXPECT_FALSE(list[0].edgeTraversal);
}

TEST_F(FirewallTest, InitializeFailsOnAnUnreadableStoreAndCanBeRepeated)
{
    // Writing a file below this path makes the path itself a folder, which cannot be read as a
    // store.
    const std::string folder = env().path("store-is-a-folder");
    dvtest::writeFile(folder + "/x", "");
    env().setVar("DOVREL_FIREWALL_FILE", folder);
    Firewall fw;
    EXPECT_EQ(fw.Initialize(), kEAccessDenied);
    env().setVar("DOVREL_FIREWALL_FILE", env().path("fw/firewall.json"));
    // Success here shows that the failed call did not count as an initialization; after a
    // successful one the answer would be kEFail.
    EXPECT_EQ(fw.Initialize(), kSOk);
}

// A store written by hand: items that are no rule are skipped, members of
// another kind read as their defaults, numbers in any whole form count, and
// the first rule of a name (ignoring case) is the one found and replaced.
TEST_F(FirewallTest, AStoreByHandReadsByTheStoresRules)
{
    dvtest::writeFile(platform::Firewall::storePath(), R"(// by hand
        {"rules": [1, {"name": "A", "protocol": 17.0, "direction": 2e0, "profiles": -0, "action": 0.5,
                       "enabled": "no", "interfaces": ["x", 3, ""], "localPorts": 80},
                   {"nam": "b"}, null, {"name": 7},
                   {"name": "a", "profiles": 4294967296, "protocol": -6, "edgeTraversal": true}]})");
    // Of the six items, 1, null, the one without "name" and the one whose name is a number drop
    // out, leaving "A" and "a". Listing keeps both although their names match without regard to
    // case.
    std::vector<platform::FirewallRule> list = rules();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "A");
    // 17.0 and 2e0 are whole numbers and count as 17 and 2. The action 0.5 is not whole and "no"
    // is not a boolean, so both fall back to allow and enabled.
    EXPECT_EQ(list[0].protocol, platform::kFwProtocolUdp);
    EXPECT_EQ(list[0].direction, platform::kFwDirectionOut);
    EXPECT_EQ(list[0].profiles, 0u);
    EXPECT_EQ(list[0].action, platform::kFwActionAllow);
    EXPECT_TRUE(list[0].enabled);
    // Only the 3 is dropped from the list. The empty name stays, although Firewall::Add refuses
    // one.
    EXPECT_EQ(list[0].interfaces, (std::vector<std::string> {"x", ""}));
    EXPECT_EQ(list[0].localPorts, "");
    // 4294967296 is one more than 32 bits can hold, and the result is all profiles, not a wrapped
    // 0.
    EXPECT_EQ(list[1].profiles, platform::kFwProfileAll);
    EXPECT_EQ(list[1].protocol, platform::kFwProtocolTcp);
    EXPECT_TRUE(list[1].edgeTraversal);

    platform::FirewallRule found;
    ASSERT_EQ(platform::Firewall::findRule("a", found), platform::kOk);
    EXPECT_EQ(found.name, "A");
    platform::FirewallRule added;
    added.name = "a";
    ASSERT_EQ(platform::Firewall::addRule(added), platform::kOk);
    list = rules();
    ASSERT_EQ(list.size(), 2u);
    // The new rule takes the place of the first match at index 0. The second "a" is left alone, as
    // its edge traversal shows.
    EXPECT_EQ(list[0], added);
    EXPECT_TRUE(list[1].edgeTraversal);
}

// Values nested 1000 deep read; one level deeper the document is set aside whole.
TEST_F(FirewallTest, AStoreNestedPastItsDepthIsSetAside)
{
    const auto nested = [](int depth) {
        // A depth of 1000 leaves 996 arrays around the 0, and 1001 leaves 997.
        const int arrays = depth - 4; // the document, "rules", the rule and its member "x"
        return R"({"rules":[{"name":"deep","x":)" + std::string(std::size_t(arrays), '[') + "0" +
               std::string(std::size_t(arrays), ']') + "}]}";
    };
    dvtest::writeFile(platform::Firewall::storePath(), nested(platform::kFirewallStoreDepth));
    EXPECT_EQ(rules().size(), 1u);
    const std::string deeper = nested(platform::kFirewallStoreDepth + 1);
    dvtest::writeFile(platform::Firewall::storePath(), deeper);
    // This read is what moves the file aside, so it has to come before the check of the ".corrupt"
    // copy. The listing itself still reports success, with no rules.
    EXPECT_TRUE(rules().empty());
    EXPECT_EQ(dvtest::readFile(platform::Firewall::storePath() + ".corrupt"), deeper);
}
