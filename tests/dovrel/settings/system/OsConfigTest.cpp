/*
 * Checks that OsConfig turns its settings into registry values and firewall rules: a test calls a
 * setter, then reads the stores back through Registry and Firewall. Most cases use a fixture whose
 * registry and rule store belong to the test environment, so each test builds the keys it needs
 * first. Apart from the port and context menu calls, setters work only after a successful
 * Initialize. The last case starts this same program again under another uid, passing the store
 * locations in environment variables, and compares the hive file before and after.
 */
#include "dovrel/settings/system/OsConfig.h"

#include "Universal/HResult.h"
#include "platform/Firewall.h"
#include "platform/registry/Registry.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using platform::Hive;
using platform::Registry;
using namespace universal;

namespace {

const char *const kRdpKey = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";
// An entry below this key is a value named by the surrogate id with kAmdData as its text. Its
// presence hides the menu item, so switching the menu off writes it and switching it on deletes
// it.
const char *const kBlocked = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked";
const char *const kAmdData = "AMD Software : Adrenalin Edition";

class OsConfigTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        // The definition file the build puts beside the program.
        env().setVar("SystemRoot", dvtest::sourceDir() + "/resources");
    }

    // Creates the key of one server of a package. A null id leaves the key without SurrogateAppId,
    // and the value keeps the registry type of the id given, which lets a test build a value of
    // another kind. An ASSERT here ends only this helper, not the calling test.
    static void package(const std::string &name, const char *server, const platform::RegValue *id)
    {
        const std::string key = std::string("PackagedCom\\Package\\") + name + "\\Server\\" + server;
        ASSERT_EQ(Registry::createKey(Hive::ClassesRoot, key), platform::kOk);
        if (id) {
            ASSERT_EQ(Registry::setValue(Hive::ClassesRoot, key, "SurrogateAppId", *id), platform::kOk);
        }
    }

    static std::vector<platform::FirewallRule> rules()
    {
        std::vector<platform::FirewallRule> out;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; a failed
        // read is recorded and the list is returned as it is.
        EXPECT_EQ(platform::Firewall::listRules(out), platform::kOk);
        return out;
    }
};

} // namespace

TEST_F(OsConfigTest, RemoteDesktopPortReplacesItsTwoRules)
{
    // A rule that is not the setter's own. It must come through both port changes unaltered, which
    // the comparison with list[0] checks.
    platform::FirewallRule builtIn;
    builtIn.name = "RemoteDesktop-UserMode-In-TCP";
    builtIn.localPorts = "3389";
    ASSERT_EQ(platform::Firewall::addRule(builtIn), platform::kOk);
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kRdpKey, "PortNumber", 3389), platform::kOk);

    dovrel::OsConfig os;
    ASSERT_EQ(os.Initialize(), kSOk);
    // A second Initialize after a success is refused, yet the object stays usable, as the
    // following port calls show.
    EXPECT_EQ(os.Initialize(), kEFail);
    ASSERT_EQ(os.SetRemoteDesktopConnectionPort(3390), kSOk);
    // Two changes in a row show replacement: one foreign rule plus one TCP and UDP pair makes 3.
    // If the 3390 pair stayed behind, the list would hold 5.
    ASSERT_EQ(os.SetRemoteDesktopConnectionPort(3391), kSOk);
    // Zero is rejected before anything is written, so the checks below still find 3391.
    EXPECT_EQ(os.SetRemoteDesktopConnectionPort(0), kEInvalidArg);

    std::uint32_t port = 0;
    ASSERT_EQ(Registry::getDword(Hive::LocalMachine, kRdpKey, "PortNumber", port), platform::kOk);
    EXPECT_EQ(port, 3391u);
    const std::vector<platform::FirewallRule> list = rules();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], builtIn);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(list[i].localPorts, "3391");
        EXPECT_EQ(list[i].direction, platform::kFwDirectionIn);
        EXPECT_EQ(list[i].action, platform::kFwActionAllow);
        EXPECT_EQ(list[i].profiles, platform::kFwProfileEvery);
        EXPECT_TRUE(list[i].enabled);
    }
    EXPECT_EQ(list[1].name, "RDPPORTLatest-TCP-In");
    EXPECT_EQ(list[1].protocol, platform::kFwProtocolTcp);
    EXPECT_EQ(list[2].name, "RDPPORTLatest-UDP-In");
    EXPECT_EQ(list[2].protocol, platform::kFwProtocolUdp);
}

TEST_F(OsConfigTest, SettersBeforeInitializeFail)
{
    dovrel::OsConfig os;
    EXPECT_TRUE(failed(os.SetLimitBlankPasswordUse(true)));
    EXPECT_TRUE(failed(os.SetEnableLUA(true)));
    EXPECT_TRUE(failed(os.SetAllowInsecureGuestAuth(PolicyState::Enabled)));
    // A refused setter may not even create its key. This has to be asked before the port call,
    // which does write into the same hive.
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, "System"));
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, "Software"));

    // A fresh machine hive: the remote-desktop key is made with the port, but the rules are not added.
    ASSERT_FALSE(Registry::keyExists(Hive::LocalMachine, kRdpKey));
    // The port is written ahead of the firewall step, so kEFail from this call does not mean that
    // the registry is unchanged.
    EXPECT_EQ(os.SetRemoteDesktopConnectionPort(3390), kEFail);
    std::uint32_t port = 0;
    EXPECT_EQ(Registry::getDword(Hive::LocalMachine, kRdpKey, "PortNumber", port), platform::kOk);
    EXPECT_EQ(port, 3390u);
    EXPECT_TRUE(rules().empty());
}

TEST_F(OsConfigTest, PolicySettersWriteTheirValues)
{
    dovrel::OsConfig os;
    ASSERT_EQ(os.Initialize(), kSOk);
    ASSERT_EQ(os.SetLimitBlankPasswordUse(true), kSOk);
    ASSERT_EQ(os.SetEnableLUA(false), kSOk);
    ASSERT_EQ(os.SetAllowInsecureGuestAuth(PolicyState::Disabled), kSOk);
    // Neither setter writes 9, so a read that leaves v alone cannot pass for a stored 0 or 1.
    std::uint32_t v = 9;
    EXPECT_EQ(Registry::getDword(Hive::LocalMachine, "System\\CurrentControlSet\\Control\\Lsa", "LimitBlankPasswordUse",
                                 v),
              platform::kOk);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(Registry::getDword(Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                 "EnableLUA", v),
              platform::kOk);
    EXPECT_EQ(v, 0u);
    // The previous read left 0, which is also the value expected next; without the reset a read
    // that stored nothing would go unnoticed.
    v = 9;
    EXPECT_EQ(Registry::getDword(Hive::LocalMachine, "Software\\Policies\\Microsoft\\Windows\\LanmanWorkstation",
                                 "AllowInsecureGuestAuth", v),
              platform::kOk);
    EXPECT_EQ(v, 0u);
}

TEST_F(OsConfigTest, InitializeRetriesOnlyTheFirewallHalfThatFailed)
{
    const std::string folder = env().path("store-is-a-folder");
    // Writing a file below the path turns the path itself into a folder, which cannot serve as the
    // rule store.
    dvtest::writeFile(folder + "/x", "");
    env().setVar("DOVREL_FIREWALL_FILE", folder);
    dovrel::OsConfig os;
    EXPECT_EQ(os.Initialize(), kEAccessDenied);
    // A half-finished Initialize does not open the policy setters; they fail until a later call
    // returns kSOk.
    EXPECT_TRUE(failed(os.SetEnableLUA(true)));
    env().setVar("DOVREL_FIREWALL_FILE", env().path("fw/firewall.json"));
    ASSERT_EQ(os.Initialize(), kSOk); // the group policy half is not initialised twice
    EXPECT_EQ(os.SetEnableLUA(true), kSOk);
}

TEST_F(OsConfigTest, AmdContextMenuEntry)
{
    dovrel::OsConfig os;
    std::string id = "untouched";

    // No package at all.
    EXPECT_FALSE(dovrel::findAmdSurrogateAppId(id));
    // A finder that finds nothing leaves the caller's string alone.
    EXPECT_EQ(id, "untouched");
    // With no package there is nothing to show again, so switching on answers kSFalse, while
    // switching off has no id to write and fails.
    EXPECT_EQ(os.EnableDesktopContextMenuForAMD(true), kSFalse);
    EXPECT_EQ(os.EnableDesktopContextMenuForAMD(false), kEFail);
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, kBlocked));

    // Server "0" without the value, server "1" with it.
    const platform::RegValue guid = platform::RegValue::fromString("{11111111-2222-3333-4444-555555555555}");
    package("AdvancedMicroDevicesInc-RSXCM_1.0_x64__abc", "0", nullptr);
    package("AdvancedMicroDevicesInc-RSXCM_1.0_x64__abc", "1", &guid);
    package("advancedmicrodevicesinc-other", "0", &guid); // case counts: not a match
    ASSERT_TRUE(dovrel::findAmdSurrogateAppId(id));
    EXPECT_EQ(id, guid.text);
    // The package now has an id but no entry to delete, which gives a different answer from the
    // kSFalse for a missing package.
    EXPECT_EQ(os.EnableDesktopContextMenuForAMD(true), kEFileNotFound); // never hidden
    ASSERT_EQ(os.EnableDesktopContextMenuForAMD(false), kSOk);
    std::string data;
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, kBlocked, guid.text, data), platform::kOk);
    EXPECT_EQ(data, kAmdData);
    ASSERT_EQ(os.EnableDesktopContextMenuForAMD(true), kSOk);
    EXPECT_EQ(Registry::getString(Hive::LocalMachine, kBlocked, guid.text, data), platform::kFileNotFound);
}

TEST_F(OsConfigTest, AmdFindersDifferOnAPackageWithoutIdentifier)
{
    const platform::RegValue second = platform::RegValue::fromString("{second}");
    const platform::RegValue expand = platform::RegValue::fromString("{expand}", platform::RegType::ExpandSz);
    package("AdvancedMicroDevicesInc-A", "0", nullptr);
    package("AdvancedMicroDevicesInc-B", "0", &expand); // REG_EXPAND_SZ: only the first finder's kind
    package("AdvancedMicroDevicesInc-C", "0", &second);
    std::string id;
    // The search passes over A, which has no value, and B, whose value has the wrong type, and
    // ends at C.
    ASSERT_TRUE(dovrel::findAmdSurrogateAppId(id));
    EXPECT_EQ(id, "{second}");
    dovrel::OsConfig os;
    EXPECT_EQ(os.EnableDesktopContextMenuForAMD(false), kEFail); // only package A is tried, and it has none
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, kBlocked));
}

// Runs only as the non-root child of the test below.
TEST(OsConfigChild, NotElevated)
{
    const char *registry = std::getenv("DV_OS_CHILD_REGISTRY");
    if (!registry) {
        GTEST_SKIP() << "runs only as a child of NotElevatedChangesNothing";
    }
    dvtest::TestEnv env;
    env.setVar("DOVREL_REGISTRY_DIR", registry);
    // The parent sets both variables together, so the check on the first one covers this one too.
    env.setVar("DOVREL_FIREWALL_FILE", std::getenv("DV_OS_CHILD_FIREWALL"));
    ASSERT_NE(::geteuid(), 0u);
    dovrel::OsConfig os;
    EXPECT_EQ(os.Initialize(), kEAccessDenied);
    // An elevated object without Initialize gets kEFail here, after writing the port. Without
    // rights the answer is access denied and the port stays as it was.
    EXPECT_EQ(os.SetRemoteDesktopConnectionPort(3390), kEAccessDenied);
    EXPECT_EQ(os.EnableDesktopContextMenuForAMD(false), kEAccessDenied);
    // No entry exists, which would give kEFileNotFound to an elevated caller; the missing rights
    // are reported instead.
    EXPECT_EQ(os.EnableDesktopContextMenuForAMD(true), kEAccessDenied);
    EXPECT_TRUE(failed(os.SetEnableLUA(false)));
}

TEST_F(OsConfigTest, NotElevatedChangesNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a child under another uid";
    }
    // With an id in place, the child's AMD calls cannot fail merely for want of a package.
    const platform::RegValue guid = platform::RegValue::fromString("{amd}");
    package("AdvancedMicroDevicesInc-X", "0", &guid);
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kRdpKey, "PortNumber", 3389), platform::kOk);
    const std::string hklm = Registry::hiveFilePath(Hive::LocalMachine);
    const std::string before = dvtest::readFile(hklm);
    // The child needs to enter and read these folders under its own uid; 0755 allows that but no
    // writing.
    for (const std::string &dir : {env().root(), env().registryDir()}) {
        ::chmod(dir.c_str(), 0755);
    }

    char self[4096] = {0};
    // readlink adds no terminating zero, so the buffer is zeroed and its last byte is kept out of
    // reach.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    dvtest::ChildOptions options;
    options.uid = 65534;
    options.gid = 65534;
    options.env["DV_OS_CHILD_REGISTRY"] = env().registryDir();
    options.env["DV_OS_CHILD_FIREWALL"] = platform::Firewall::storePath();
    options.env["TMPDIR"] = "/tmp";
    const dvtest::ChildResult r = dvtest::runChild(self, {"--gtest_filter=OsConfigChild.NotElevated"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // A skipped test also exits with 0, so the output must show that the one test really ran and
    // passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(dvtest::readFile(hklm), before);
    EXPECT_TRUE(rules().empty());
}
