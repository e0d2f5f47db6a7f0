/*
 * Checks how the folder for user data is chosen: a Root value in the current user's registry wins
 * if it passes the checks, otherwise the default under the data home is used. The tests store a
 * value with setRoot and then call resolveUserDataRoot, which tidies the path, creates the folder
 * if needed and returns the default when it refuses the value. The path helpers are tested on
 * their own, without an environment.
 */
#include "shared/update/settings/UserDataRoot.h"

#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace update_engine;
using platform::Hive;
using platform::RegType;
using platform::RegValue;
using platform::Registry;

namespace {

const char kKey[] = "Software\\Dovrel\\UserPaths";

class UserDataRootTest : public dvtest::TempEnvTest {
protected:
    std::string defaultRoot() { return env().dataHome() + "/Dovrel"; }
    void setRoot(const std::string &value, RegType type = RegType::Sz)
    {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_EQ(Registry::setValue(Hive::CurrentUser, kKey, "Root", RegValue::fromString(value, type)),
                  platform::kOk);
    }
};

TEST(DataPathTest, NormaliseAndInside)
{
    // Outer blanks and line ends go, doubled slashes shrink to one and the closing slash is
    // dropped.
    EXPECT_EQ(normalizeDataPath(" \t/srv//data/me/ \r\n"), "/srv/data/me");
    EXPECT_EQ(normalizeDataPath("  "), "");
    EXPECT_TRUE(isInsideFolder("/a/b", "/a/b/c"));
    // Shared characters are not enough: /a/bc starts with /a/b but is its sibling. The next check
    // shows that a folder does not lie inside itself, closing slash or not.
    EXPECT_FALSE(isInsideFolder("/a/b", "/a/bc"));
    EXPECT_FALSE(isInsideFolder("/a/b", "/a/b/"));
    EXPECT_FALSE(isInsideFolder("", "/a"));
}

TEST_F(UserDataRootTest, NoValueGivesDefault)
{
    EXPECT_EQ(defaultDataRoot(), defaultRoot());
    EXPECT_EQ(resolveUserDataRoot(), defaultRoot());
    std::string out;
    // The false result tells an unset value apart; resolveUserDataRoot gives a path either way.
    EXPECT_FALSE(readUserPathsRoot(out));
}

TEST_F(UserDataRootTest, CustomRootIsNormalisedAndCreated)
{
    const std::string wanted = env().root() + "/elsewhere/Data";
    setRoot("  " + env().root() + "//elsewhere/Data/ ");
    EXPECT_EQ(resolveUserDataRoot(), wanted);
    struct stat st {};
    ASSERT_EQ(::stat(wanted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(UserDataRootTest, RefusedRoots)
{
    const std::string file = env().root() + "/a-file";
    ASSERT_TRUE(dvtest::writeFile(file, "x"));
    // The default root itself, a folder inside it and the folder above it are all refused, so a
    // custom root can't overlap the default one.
    const std::string refused[] = {
        "relative/path",
        "C:",
        defaultRoot(),
        defaultRoot() + "/inner",
        env().dataHome(), // holds the default root
        file,             // not a folder
        file + "/below",  // cannot be created
        "",
    };
    for (const std::string &value : refused) {
        setRoot(value);
        EXPECT_EQ(resolveUserDataRoot(), defaultRoot()) << value;
    }
    // A folder no one can write into (not even root) is refused, as the
    // desktop program refuses it.
    struct stat st {};
    if (::stat("/proc", &st) == 0 && S_ISDIR(st.st_mode)) {
        setRoot("/proc");
        EXPECT_EQ(resolveUserDataRoot(), defaultRoot());
    }
    // The value's type counts too: an absolute path is refused when stored as ExpandSz, and so is
    // a number.
    setRoot(env().root() + "/expand", RegType::ExpandSz);
    EXPECT_EQ(resolveUserDataRoot(), defaultRoot());
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kKey, "Root", 1), platform::kOk);
    EXPECT_EQ(resolveUserDataRoot(), defaultRoot());
}

TEST_F(UserDataRootTest, ExistingFolderIsAccepted)
{
    const std::string folder = env().root() + "/existing";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    setRoot(folder);
    EXPECT_EQ(resolveUserDataRoot(), folder);
    std::string out;
    EXPECT_TRUE(readUserPathsRoot(out));
    EXPECT_EQ(out, folder);
}

} // namespace
