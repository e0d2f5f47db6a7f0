/*
 * Checks how raw login sessions become a list of users, and how each user's folders are worked out
 * from that user's environment. A user's data root comes from the Root value in their registry
 * hive file, with a default below their home when that value can't be used. The data root tests
 * write the value through platform::Registry and read it back through userEnv(), so both sides
 * must name the same registry folder. The last test checks the text and exit code of the verb that
 * prints these roots.
 */
#include "ServiceTestFixture.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "service/host/SvcCommands.h"
#include "service/host/UserSessions.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Env = platform::Environment;

// An empty home leaves HOME out of the environment altogether instead of setting it to "", which
// is how a session with an unknown environment is made.
RawSession login(std::uint32_t id, int state, const std::string &user, const std::string &home)
{
    RawSession s;
    s.sessionId = id;
    s.state = state;
    s.userName = user;
    if (!home.empty()) {
        s.env["HOME"] = home;
    }
    return s;
}

TEST(UserSessionsList, ActiveFirstEachUserOnceUnknownOnesSkipped)
{
    const std::vector<RawSession> raw = {
        login(1, RawSession::Disconnected, "daemon", "/srv/daemon"),
        login(2, RawSession::Active, "root", "/root"),
        login(3, RawSession::Active, "root", "/elsewhere"),       // same user again
        login(4, RawSession::Other, "nobody", "/nonexistent"),     // not a user session state
        login(5, RawSession::Active, "no-such-user-xyz", "/home/x"),
        login(6, RawSession::Connected, "nobody", ""),           // environment not known
        login(7, RawSession::Connected, "bin", "/bin"),
    };
    // Sessions 2, 1 and 7 remain, in that order. Root's folder comes from session 2, so the second
    // root session does not replace the first. Among the users who are not active, disconnected
    // session 1 stays ahead of connected session 7.
    const std::vector<UserSession> users = BuildUserSessions(raw);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].sessionId, 2u);
    EXPECT_EQ(users[0].sid, "0");
    EXPECT_EQ(users[0].localAppData, "/root/.local/share");
    EXPECT_EQ(users[1].userName, "daemon");
    EXPECT_EQ(users[2].userName, "bin");
    EXPECT_TRUE(BuildUserSessions({}).empty());
}

TEST(UserSessionsList, LocalAppDataAndHiveFileFollowTheUsersEnvironment)
{
    // A relative XDG_DATA_HOME is ignored in favour of HOME, and the slash at the end of HOME is
    // not doubled in the result.
    EXPECT_EQ(UserLocalAppData(Env {{"HOME", "/home/a/"}, {"XDG_DATA_HOME", "rel"}}), "/home/a/.local/share");
    EXPECT_EQ(UserLocalAppData(Env {{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/d//x/"}}), "/d/x");
    EXPECT_EQ(UserLocalAppData(Env {}), "");
    EXPECT_EQ(UserHiveFile(Env {{"HOME", "/home/a"}}), "/home/a/.config/dovrel/registry/HKCU.json");
    EXPECT_EQ(UserHiveFile(Env {{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", "/c"}}), "/c/dovrel/registry/HKCU.json");
    // DOVREL_REGISTRY_DIR is the hive's folder itself: no dovrel/registry is added below it, as
    // happens with XDG_CONFIG_HOME.
    EXPECT_EQ(UserHiveFile(Env {{"HOME", "/home/a"}, {"DOVREL_REGISTRY_DIR", "/r/"}}), "/r/HKCU.json");
}

class UserDataRootTest : public ServiceTest {
protected:
    // The test's own user: its hive is this test environment's HKCU file.
    Env userEnv() { return Env {{"HOME", env().home()}, {"DOVREL_REGISTRY_DIR", env().registryDir()}}; }
    // The effective uid, because the hive file is created by this process and is read only when
    // its owner fits the sid asked about.
    std::string sid() { return std::to_string(::geteuid()); }
    std::string defaultRoot() { return env().home() + "/.local/share/Dovrel"; }
    // Takes a RegValue so that tests can store wrong types too. A failed ASSERT here leaves only
    // this helper, not the test that called it.
    void setRoot(const platform::RegValue &value)
    {
        ASSERT_EQ(platform::Registry::setValue(platform::Hive::CurrentUser, "Software\\Dovrel\\UserPaths", "Root",
                                               value),
                  platform::kOk);
    }
};

TEST_F(UserDataRootTest, RootIsUsedOnlyWhenItIsAnExistingAbsoluteFolder)
{
    EXPECT_EQ(ResolveUserDataRoot(sid(), userEnv()), defaultRoot()); // no value
    EXPECT_EQ(ResolveUserDataRoot("", userEnv()), "");

    const std::string chosen = env().path("chosen");
    platform::makeDirs(chosen);
    struct Case {
        platform::RegValue value;
        std::string expected;
    };
    // Each case overwrites the same Root value, so none needs cleaning up. The trailing slash is
    // trimmed from an accepted path, a DWORD is refused for its type, and "D:" is not absolute.
    const Case cases[] = {
        {platform::RegValue::fromString(chosen + "/"), chosen},
        {platform::RegValue::fromString(env().path("missing")), defaultRoot()},
        {platform::RegValue::fromString("relative/folder"), defaultRoot()},
        {platform::RegValue::fromString("D:"), defaultRoot()},
        {platform::RegValue::fromString(defaultRoot() + "/inner"), defaultRoot()},
        {platform::RegValue::fromDword(1), defaultRoot()},
        {platform::RegValue::fromString("%DV_TEST_ROOT%/chosen", platform::RegType::ExpandSz), chosen},
    };
    // The inner folder has to exist, so that its case is refused for lying inside the default root
    // and not for being missing.
    platform::makeDirs(defaultRoot() + "/inner");
    env().setVar("DV_TEST_ROOT", env().root()); // the service's own environment
    for (const Case &c : cases) {
        setRoot(c.value);
        EXPECT_EQ(ResolveUserDataRoot(sid(), userEnv()), c.expected) << c.value.text;
    }
}

TEST_F(UserDataRootTest, HiveOwnedBySomeoneElseIsNotRead)
{
    const std::string chosen = env().path("chosen");
    platform::makeDirs(chosen);
    setRoot(platform::RegValue::fromString(chosen));
    // Shows that the value is read while the owner fits, so the fallback below can only come from
    // the change of owner.
    ASSERT_EQ(ResolveUserDataRoot(sid(), userEnv()), chosen);
    // Giving a file to another user needs root, so other users run only the check above.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((env().registryDir() + "/HKCU.json").c_str(), 65534, 65534), 0);
        EXPECT_EQ(ResolveUserDataRoot("1", userEnv()), defaultRoot()); // neither that user's nor root's
        EXPECT_EQ(ResolveUserDataRoot("65534", userEnv()), chosen);
    }
}

TEST_F(UserDataRootTest, UserRootVerbPrintsEachUserOrSaysThereIsNone)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintUserRoots({}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[user-root] 没有已登录用户（用户 hive 未加载）\n");

    UserSession user;
    user.sessionId = 3;
    user.sid = sid();
    user.env = userEnv();
    // Copied before the name is set. Both entries share one session and sid, and both are printed:
    // the list is not reduced here, and an empty name shows as "?".
    UserSession nameless = user;
    nameless.userName.clear();
    user.userName = "me";
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintUserRoots({user, nameless}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[user-root] session=3 me " + sid() + "\n    " + defaultRoot() + "\n[user-root] session=3 ? " + sid() +
                  "\n    " + defaultRoot() + "\n");
}

} // namespace
