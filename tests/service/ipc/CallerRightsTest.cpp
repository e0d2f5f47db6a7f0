// What a caller may ask of the service follows from who it is: root and the
// administrators' groups for everything, logged-on users for reading, polkit
// for the rest, and nothing for a peer the kernel did not name.
#include "ServiceTestFixture.h"
#include "platform/registry/Registry.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/ClientCheck.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CallerRightsTest : public ServiceTest {
protected:
    void setAdminGroups(const std::string &text)
    {
        ASSERT_EQ(platform::Registry::setString(platform::Hive::LocalMachine, kServiceKey, kAdminGroupsValue, text,
                                                platform::RegView::View64),
                  platform::kOk);
    }
    // A pkcheck that answers with the exit code in a file and records its arguments.
    void fakePkcheck(const std::string &verdict)
    {
        const std::string script = env().root() + "/pkcheck";
        dvtest::writeFile(env().root() + "/verdict", verdict);
        dvtest::writeFile(script, "#!/bin/sh\necho \"$@\" >> '" + env().root() + "/args'\nexit $(cat '" +
                                      env().root() + "/verdict')\n");
        ::chmod(script.c_str(), 0755);
        env().setVar("DOVREL_PKCHECK", script);
    }
    std::string pkcheckArgs() { return dvtest::readFile(env().root() + "/args"); }
};

TEST_F(CallerRightsTest, AdministratorsGroupsAreConfigurable)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(AdminGroupNames(), (Names {"sudo", "wheel", "adm"}));
    setAdminGroups("staff; wheel ,, lpadmin\tops");
    EXPECT_EQ(AdminGroupNames(), (Names {"staff", "wheel", "lpadmin", "ops"}));
    setAdminGroups(" ,; ");
    EXPECT_EQ(AdminGroupNames(), (Names {"sudo", "wheel", "adm"}));

    // Membership by primary group (as the kernel reports it) or by the user's groups.
    EXPECT_TRUE(UserInGroups(0, 0, {"no-such-group", "root"}));
    EXPECT_FALSE(UserInGroups(0, 0, {"no-such-group"}));
    if (::getgrnam("nogroup")) {
        EXPECT_TRUE(UserInGroups(65534, 65534, {"nogroup"}));
        EXPECT_FALSE(UserInGroups(65534, 65534, {"sudo", "wheel", "adm"}));
        EXPECT_FALSE(UserInGroups(65534, 0xffffffffu, {"root"}));
    }
}

TEST_F(CallerRightsTest, WhoMayRunWhat)
{
    EXPECT_TRUE(IsReadOnlyOp("ping"));
    EXPECT_TRUE(IsReadOnlyOp("service.status"));
    EXPECT_TRUE(IsReadOnlyOp("registry.get"));
    for (const char *op : {"registry.set", "registry.delete", "firewall.addRule", "firewall.removeRule",
                           "update.apply", "update.rollback", "clean.exec", "clean.app.oldversions",
                           "clean.winsxs.cleanup", "PING"}) {
        EXPECT_FALSE(IsReadOnlyOp(op)) << op;
    }

    const auto caller = [](bool full, bool admin, bool loggedOn) {
        CallerRights c;
        c.known = true;
        c.pid = std::uint32_t(::getpid());
        c.uid = 1000;
        c.full = full;
        c.admin = admin;
        c.loggedOn = loggedOn;
        return c;
    };
    struct Case {
        const char *what;
        CallerRights who;
        std::string polkit; // pkcheck's exit code, "" for no pkcheck
        bool mayRead;
        bool mayChange;
    };
    const Case cases[] = {
        {"root or the service's own user", caller(true, false, false), "", true, true},
        {"administrator", caller(false, true, true), "", true, true},
        {"logged-on user", caller(false, false, true), "", true, false},
        {"logged-on user polkit refuses", caller(false, false, true), "1", true, false},
        {"logged-on user polkit allows", caller(false, false, true), "0", true, true},
        {"stranger", caller(false, false, false), "", false, false},
        {"stranger polkit allows", caller(false, false, false), "0", true, true},
        {"peer the kernel did not name", CallerRights(), "0", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.polkit.empty()) {
            env().setVar("DOVREL_PKCHECK", env().root() + "/no-pkcheck");
        } else {
            fakePkcheck(c.polkit);
        }
        std::uint32_t err = 0;
        std::string msg;
        EXPECT_EQ(AuthorizeOp(c.who, "service.status", err, msg), c.mayRead);
        if (!c.mayRead) {
            EXPECT_EQ(err, 5u);
            EXPECT_EQ(msg, "access denied: caller is not a user of this machine");
        }
        err = 0;
        msg.clear();
        EXPECT_EQ(AuthorizeOp(c.who, "firewall.addRule", err, msg), c.mayChange);
        if (!c.mayChange) {
            EXPECT_EQ(err, 5u);
            EXPECT_EQ(msg, "access denied: administrator rights required");
        }
    }
    // polkit is asked about the process, pinned by its start time, never with a prompt.
    fakePkcheck("0");
    EXPECT_TRUE(PolkitAllows(std::uint32_t(::getpid()), 1000));
    const std::string args = pkcheckArgs();
    EXPECT_EQ(args.rfind("--action-id org.dovrel.service.manage --process " + std::to_string(::getpid()) + ",", 0), 0u)
        << args;
    EXPECT_NE(args.find(",1000\n"), std::string::npos) << args;
    EXPECT_EQ(args.find("interaction"), std::string::npos);
    EXPECT_FALSE(PolkitAllows(0, 1000));
}

TEST_F(CallerRightsTest, RightsComeFromTheKernelsAnswer)
{
    platform::PeerIdentity peer;
    EXPECT_FALSE(ReadCallerRights(peer).member());
    peer.known = true;
    peer.pid = std::uint32_t(::getpid());
    peer.uid = 0;
    peer.gid = 0;
    const CallerRights root = ReadCallerRights(peer);
    EXPECT_TRUE(root.full);
    EXPECT_TRUE(root.member());
    if (::geteuid() == 0) {
        peer.uid = 65534;
        peer.gid = 65534;
        EXPECT_FALSE(ReadCallerRights(peer).full);
        setAdminGroups("nogroup");
        EXPECT_EQ(ReadCallerRights(peer).admin, ::getgrnam("nogroup") != nullptr);
    }
}

} // namespace
