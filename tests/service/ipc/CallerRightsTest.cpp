// What a caller may ask of the service follows from who it is: root and the
// administrators' groups for everything, logged-on users for reading, polkit
// for the rest, and nothing for a peer the kernel did not name. Who it is
// comes from the kernel's uid, the user database and logind's state, never
// from anything the caller can set (its gids, a login record of its own).
#include "ServiceTestFixture.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/ClientCheck.h"
#include "service/ipc/LoginSessions.h"
#include "service/TrustedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utmpx.h>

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
    EXPECT_EQ(AdminGroupNames(), (Names {"sudo", "wheel"}));
    setAdminGroups("staff; wheel ,, lpadmin\tops");
    EXPECT_EQ(AdminGroupNames(), (Names {"staff", "wheel", "lpadmin", "ops"}));
    setAdminGroups(" ,; ");
    EXPECT_EQ(AdminGroupNames(), (Names {"sudo", "wheel"}));

    // Membership by the user database: the passwd entry's group or a group listing the user.
    writeUserDatabase("root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/home/alice:/bin/sh\n"
                      "ops:x:1001:50::/home/ops:/bin/sh\n",
                      "root:x:0:\nalice:x:1000:\nsudo:x:27:bob,alice\nstaff:x:50:\n");
    EXPECT_TRUE(UserInGroups(0, {"no-such-group", "root"}));
    EXPECT_FALSE(UserInGroups(0, {"no-such-group"}));
    EXPECT_TRUE(UserInGroups(1000, {"wheel", "sudo"}));
    EXPECT_FALSE(UserInGroups(1000, {"staff"}));
    EXPECT_TRUE(UserInGroups(1001, {"staff"}));
    EXPECT_FALSE(UserInGroups(1001, {"sudo"}));
    EXPECT_FALSE(UserInGroups(4242, {"sudo", "staff", "root"})); // no passwd entry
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
            env().setVar("DOVREL_PKCHECK", env().root() + "/none/pkcheck");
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

// A self-made login record of `user` for this (live) process, in a login
// records file of the test's own that this process then reads as utmp.
void addOwnLoginRecord(const std::string &file, const std::string &user)
{
    dvtest::writeFile(file, "");
    ASSERT_EQ(utmpxname(file.c_str()), 0);
    utmpx entry {};
    entry.ut_type = USER_PROCESS;
    entry.ut_pid = ::getpid();
    std::strncpy(entry.ut_user, user.c_str(), sizeof entry.ut_user - 1);
    std::strncpy(entry.ut_line, "pts/97", sizeof entry.ut_line - 1);
    std::strncpy(entry.ut_id, "p97", sizeof entry.ut_id);
    setutxent();
    ASSERT_NE(pututxline(&entry), nullptr);
    endutxent();
}

TEST_F(CallerRightsTest, RightsComeFromTheKernelAndTheUserDatabaseOnly)
{
    writeUserDatabase("root:x:0:0::/root:/bin/sh\n"
                      "alice:x:1000:1000::/home/alice:/bin/sh\n"
                      "bob:x:1001:1001::/home/bob:/bin/sh\n"
                      "mallory:x:1002:1002::/home/mallory:/bin/sh\n"
                      "carol:x:1003:1003::/home/carol:/bin/sh\n"
                      "dave:x:1004:1004::/home/dave:/bin/sh\n"
                      "erin:x:1005:1005::/home/erin:/bin/sh\n"
                      "frank:x:1006:27::/home/frank:/bin/sh\n"
                      "gina:x:1007:1007::/home/gina:/bin/sh\n",
                      "root:x:0:\nadm:x:4:syslog,bob\nwheel:x:10:\nsudo:x:27:alice\n");
    const std::string run = env().root() + "/run";
    addLoginSession("c1", 1003, "active");
    addLoginSession("e1", 1005, "closing");
    addLoginSession("g1", 1007, "online");
    ASSERT_EQ(::chown((run + "/systemd/sessions/g1").c_str(), 1007, 1007), 0); // written by gina herself
    ASSERT_TRUE(platform::makeDirs(run + "/user/1004"));
    ASSERT_EQ(::chown((run + "/user/1004").c_str(), 1004, 1004), 0);
    ASSERT_TRUE(platform::makeDirs(run + "/user/1002")); // root's folder under mallory's number
    const std::string records = env().root() + "/utmp";
    addOwnLoginRecord(records, "mallory");
    env().setVar("DOVREL_PKCHECK", env().root() + "/none/pkcheck");

    struct Case {
        const char *what;
        std::uint32_t uid;
        std::uint32_t gid; // the process's effective gid at connect time
        bool full, admin, loggedOn;
    };
    const Case cases[] = {
        {"root", 0, 0, true, false, false},
        {"a member of sudo", 1000, 1000, false, true, true},
        {"a user whose passwd entry's group is sudo", 1006, 1006, false, true, true},
        {"a member of adm only (it reads the logs)", 1001, 1001, false, false, false},
        {"a process with sudo only as its effective gid (setgid)", 1002, 27, false, false, false},
        {"a self-made login record and no logind session", 1002, 1002, false, false, false},
        {"a logind session", 1003, 1003, false, false, true},
        {"a runtime folder of its own", 1004, 1004, false, false, true},
        {"a session that is closing", 1005, 1005, false, false, false},
        {"a session file the user wrote", 1007, 1007, false, false, false},
        {"no passwd entry", 4242, 27, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::PeerIdentity peer;
        peer.known = true;
        peer.pid = std::uint32_t(::getpid());
        peer.uid = c.uid;
        peer.gid = c.gid;
        const CallerRights rights = ReadCallerRights(peer);
        EXPECT_EQ(rights.full, c.full);
        EXPECT_EQ(rights.admin, c.admin);
        EXPECT_EQ(rights.loggedOn, c.loggedOn || c.admin);
        std::uint32_t err = 0;
        std::string msg;
        EXPECT_EQ(AuthorizeOp(rights, "firewall.addRule", err, msg), c.full || c.admin);
        EXPECT_EQ(AuthorizeOp(rights, "service.status", err, msg), c.full || c.admin || c.loggedOn);
    }
    utmpxname(_PATH_UTMPX);

    platform::PeerIdentity unknown;
    EXPECT_FALSE(ReadCallerRights(unknown).member());
}

TEST_F(CallerRightsTest, AnswersAreKeptBrieflyAndOnlyWhileNothingChanged)
{
    platform::PeerIdentity peer;
    peer.known = true;
    peer.pid = std::uint32_t(::getpid());
    peer.uid = 65534;
    peer.gid = 65534;
    CallerRights rights;
    // Root needs no lookup; a user does, once.
    platform::PeerIdentity root = peer;
    root.uid = 0;
    EXPECT_TRUE(QuickCallerRights(root, rights));
    EXPECT_TRUE(rights.full);
    EXPECT_FALSE(QuickCallerRights(peer, rights));
    EXPECT_FALSE(ReadCallerRights(peer).member());
    ASSERT_TRUE(QuickCallerRights(peer, rights));
    EXPECT_FALSE(rights.member());
    // A login is seen at once.
    addLoginSession("5", 65534, "active");
    EXPECT_FALSE(QuickCallerRights(peer, rights));
    EXPECT_TRUE(ReadCallerRights(peer).loggedOn);
    ASSERT_TRUE(QuickCallerRights(peer, rights));
    EXPECT_TRUE(rights.loggedOn);
    EXPECT_FALSE(rights.admin);
    // So is a change of the administrators' groups.
    setAdminGroups("nogroup");
    EXPECT_FALSE(QuickCallerRights(peer, rights));
    EXPECT_TRUE(ReadCallerRights(peer).admin);
}

TEST(TrustedPaths, OnlyPathsNobodyElseCouldHavePlacedCount)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the paths are given to another owner with chown";
    }
    dvtest::TestEnv env;
    const std::string root = env.root();
    ::chmod(root.c_str(), 0755);
    const auto folder = [&root](const std::string &name, mode_t mode, uid_t owner) {
        const std::string path = root + "/" + name;
        EXPECT_TRUE(platform::makeDirs(path));
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_EQ(::chown(path.c_str(), owner, 0), 0);
        return path;
    };
    const std::string plain = folder("plain", 0755, 0);
    const std::string groupWritable = folder("group", 0775, 0);
    const std::string users = folder("users", 0755, 65534);
    const std::string sticky = folder("sticky", 01777, 0);
    const std::string inSticky = folder("sticky/mine", 0755, 0);
    dvtest::writeFile(plain + "/file", "x");
    dvtest::writeFile(plain + "/open", "x");
    ::chmod((plain + "/open").c_str(), 0666);
    ASSERT_EQ(::symlink(plain.c_str(), (sticky + "/link").c_str()), 0);
    ASSERT_EQ(::lchown((sticky + "/link").c_str(), 65534, 65534), 0);
    struct Row {
        const char *why;
        std::string path;
        bool trusted;
    };
    const Row rows[] = {
        {"a folder of root's", plain, true},
        {"a file of root's in it", plain + "/file", true},
        {"a file anyone may write", plain + "/open", false},
        {"a folder its group may write", groupWritable, false},
        {"a folder of another user", users, false},
        {"below a folder of another user", users + "/passwd", false},
        {"a folder everyone may write, even with the sticky bit", sticky, false},
        {"a folder of root's in a sticky folder (like /tmp)", inSticky, true},
        {"a link another user placed, to a folder of root's", sticky + "/link", false},
        {"a missing file in a folder of root's", plain + "/missing/file", true},
        {"a missing folder right in a sticky folder (anyone could make it first)", sticky + "/missing", false},
        {"a relative path", "plain", false},
        {"a way back up", plain + "/../users", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(PathTrustedForService(row.path), row.trusted) << row.why << ": " << row.path;
    }
}

// As root, the environment chooses where the service keeps its stores, log
// and socket only among its own folders and root's throwaway folders: a file
// of the system's (a root-owned stand-in for /etc/passwd) is none of them.
TEST_F(CallerRightsTest, AsRootTheServicesOwnFilesStayInPlacesOfItsOwn)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the rule is root's";
    }
    const std::string root = env().root(); // a folder of root's in /tmp
    ::chmod(root.c_str(), 0755);
    ASSERT_TRUE(platform::makeDirs(root + "/etc"));
    ASSERT_TRUE(dvtest::writeFile(root + "/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n"));
    ASSERT_TRUE(platform::makeDirs(root + "/shared"));
    ::chmod((root + "/shared").c_str(), 01777);
    ASSERT_TRUE(platform::makeDirs(root + "/shared/roots"));
    ASSERT_TRUE(platform::makeDirs(root + "/shared/theirs"));
    ASSERT_EQ(::chown((root + "/shared/theirs").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(dvtest::writeFile(root + "/shared/fw.json", "{\"rules\": []}\n"));
    ASSERT_EQ(::symlink("/etc", (root + "/etc-link").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/etc").c_str(), (root + "/own-link").c_str()), 0);
    struct Row {
        const char *why;
        std::string path;
        bool place;
    };
    const Row rows[] = {
        {"the system's password file", "/etc/passwd", false},
        {"a new file in the system's configuration folder", "/etc/dovrel-firewall.json", false},
        {"root's home", "/root/firewall.json", false},
        {"a folder of the system's programs", "/usr/share/dovrel", false},
        {"the service's state folder", "/var/lib/dovrel/firewall.json", true},
        {"the service's pipe folder", "/run/dovrel", true},
        {"a stand-in for /etc/passwd in root's throwaway folder", root + "/etc/passwd", true},
        {"a folder of root's in a folder everyone may write with the sticky bit", root + "/shared/roots/logs", true},
        {"a folder of another user there", root + "/shared/theirs/logs", false},
        {"a store of root's in a folder everyone may write below the throwaway folder (others could make its lock)",
         root + "/shared/fw.json", false},
        {"a new store there", root + "/shared/new.json", false},
        {"a link of root's in its throwaway folder that leads into /etc", root + "/etc-link/dovrel.json", false},
        {"the link itself", root + "/etc-link", false},
        {"a link of root's that leads to a place", root + "/own-link/passwd", true},
        {"a folder that does not exist yet in /tmp (anyone could make it first)", "/tmp/dovrel-none-such/x", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(PlaceTrustedForService(row.path), row.place) << row.why << ": " << row.path;
    }
    // Named by the environment, such a place is dropped at the start (and
    // said in the log); the paths of the service's other kinds stay.
    env().setVar("DOVREL_FIREWALL_FILE", "/etc/passwd");
    env().setVar("DOVREL_REGISTRY_DIR", "/etc");
    env().setVar("DOVREL_PIPE_DIR", root + "/pipe");
    DropUntrustedServicePaths();
    EXPECT_EQ(std::getenv("DOVREL_FIREWALL_FILE"), nullptr);
    EXPECT_EQ(std::getenv("DOVREL_REGISTRY_DIR"), nullptr);
    ASSERT_NE(std::getenv("DOVREL_PIPE_DIR"), nullptr);
    EXPECT_EQ(std::string(std::getenv("DOVREL_PIPE_DIR")), root + "/pipe");
    EXPECT_NE(std::getenv("DOVREL_USER_DB"), nullptr);
    const std::string log = logText();
    EXPECT_NE(log.find("忽略环境变量 DOVREL_FIREWALL_FILE=/etc/passwd：以 root 运行时"), std::string::npos) << log;
    EXPECT_NE(log.find("忽略环境变量 DOVREL_REGISTRY_DIR=/etc：以 root 运行时"), std::string::npos) << log;
}

TEST_F(CallerRightsTest, OverridesAnotherUserCouldHavePlacedDecideNothing)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the overrides are given to another owner with chown";
    }
    ::chmod(env().root().c_str(), 0755);
    // uid 65534 lists itself in sudo in a user database of its own, writes a
    // logind state folder with a session of its own and a pkcheck that says yes.
    writeUserDatabase("root:x:0:0::/root:/bin/sh\nnobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n",
                      "root:x:0:\nsudo:x:27:nobody\nnogroup:x:65534:\n");
    addLoginSession("n1", 65534, "active");
    const std::string pkcheck = env().root() + "/theirs/pkcheck";
    dvtest::writeFile(pkcheck, "#!/bin/sh\necho asked > '" + env().root() + "/theirs/asked'\nexit 0\n");
    ::chmod(pkcheck.c_str(), 0755);
    env().setVar("DOVREL_PKCHECK", pkcheck);
    platform::PeerIdentity peer;
    peer.known = true;
    peer.pid = std::uint32_t(::getpid());
    peer.uid = 65534;
    peer.gid = 65534;
    // Root's own, they count (the tests' way of faking users).
    CallerRights rights = ReadCallerRights(peer);
    EXPECT_TRUE(rights.admin);
    EXPECT_TRUE(rights.loggedOn);
    // Another user's, the system's own files decide: nobody is in no
    // administrators' group and has no login here, and the pkcheck of
    // /usr/bin is the one asked.
    for (const std::string &path : {env().root() + "/userdb", env().root() + "/run", env().root() + "/theirs"}) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
    ForgetCallerRights();
    rights = ReadCallerRights(peer);
    EXPECT_FALSE(rights.admin);
    EXPECT_FALSE(rights.loggedOn);
    std::uint32_t err = 0;
    std::string msg;
    EXPECT_FALSE(AuthorizeOp(rights, "firewall.addRule", err, msg));
    EXPECT_FALSE(platform::isRegularFile(env().root() + "/theirs/asked"));
    EXPECT_EQ(RunStateDir(), "/run");
    const std::string log = logText();
    EXPECT_NE(log.find("忽略环境变量 DOVREL_USER_DB=" + env().root() + "/userdb"), std::string::npos) << log;
    EXPECT_NE(log.find("忽略环境变量 DOVREL_PKCHECK=" + pkcheck), std::string::npos) << log;
    // A program of root's that is not a pkcheck stands in for nothing: true
    // would say yes to everyone.
    env().setVar("DOVREL_PKCHECK", "/bin/true");
    EXPECT_FALSE(AuthorizeOp(rights, "firewall.addRule", err, msg));
    EXPECT_NE(logText().find("忽略环境变量 DOVREL_PKCHECK=/bin/true：程序名不是 pkcheck"), std::string::npos);
    // A file of the database that another user may change counts as empty.
    ASSERT_EQ(::chown((env().root() + "/userdb").c_str(), 0, 0), 0);
    ASSERT_EQ(::chown((env().root() + "/userdb/group").c_str(), 65534, 65534), 0);
    ForgetCallerRights();
    EXPECT_FALSE(ReadCallerRights(peer).admin);
}

} // namespace
