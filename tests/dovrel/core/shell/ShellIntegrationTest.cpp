/*
 * Registers and unregisters the desktop menu entry and the application id, then reads the registry
 * directly to see what was written. The entry is a key with a "command" subkey in the current
 * user's hive. Unregistering also deals with a leftover in the machine hive: it is deleted where
 * that hive can be written, otherwise hidden for this user by a LegacyDisable value. Failures are
 * forced by freezing a hive, which must come after the test has written its own keys there.
 */
#include "dovrel/core/shell/ShellIntegration.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::Hive;
using platform::Registry;

namespace {

class ShellIntegrationTest : public dvtest::TempEnvTest {
protected:
    static std::string menuValue(const std::string &key, const std::string &name)
    {
        std::string v;
        return Registry::getString(Hive::CurrentUser, key, name, v) == platform::kOk ? v : std::string("<none>");
    }
    const std::string key = kDesktopMenuKey;
    const std::string command = std::string(kDesktopMenuKey) + "\\command";
};

} // namespace

TEST_F(ShellIntegrationTest, RegisterWritesTheEntryAndRepeatsIdempotently)
{
    const QString program = QStringLiteral("/opt/Dovrel/dovrel64");
    // The second round must give the same values and still a single subkey, "command".
    for (int round = 0; round < 2; ++round) {
        QString error;
        ASSERT_TRUE(registerDesktopMenu(program, &error));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(menuValue(key, ""), desktopMenuText().toStdString());
        EXPECT_EQ(menuValue(key, "Icon"), "/opt/Dovrel/dovrel64");
        EXPECT_EQ(menuValue(key, "Position"), "Top");
        // The quotes keep a program path with spaces together as one argument.
        EXPECT_EQ(menuValue(command, ""), "\"/opt/Dovrel/dovrel64\"");
        std::vector<std::string> subkeys;
        Registry::enumKeys(Hive::CurrentUser, key, subkeys);
        EXPECT_EQ(subkeys.size(), 1u);
    }
    EXPECT_TRUE(isDesktopMenuRegistered());
    EXPECT_EQ(desktopMenuText(), QStringLiteral("开启Dovrel"));
}

TEST_F(ShellIntegrationTest, RegisterAfterAHiddenLeftoverDropsLegacyDisable)
{
    // The value counts by being there, even when empty. If registering left it in place, the new
    // entry would stay hidden.
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, key, "LegacyDisable", ""), platform::kOk);
    EXPECT_FALSE(isDesktopMenuRegistered());
    ASSERT_TRUE(registerDesktopMenu(QStringLiteral("/usr/bin/dovrel64")));
    EXPECT_EQ(menuValue(key, "LegacyDisable"), "<none>");
    EXPECT_TRUE(isDesktopMenuRegistered());
}

TEST_F(ShellIntegrationTest, UnregisterRemovesTheEntryAndTreatsNothingAsSuccess)
{
    // Old text put in on purpose: a success with nothing to remove must still clear it.
    QString error = QStringLiteral("stale");
    EXPECT_TRUE(unregisterDesktopMenu(&error));
    EXPECT_TRUE(error.isEmpty());

    ASSERT_TRUE(registerDesktopMenu(QStringLiteral("/usr/bin/dovrel64")));
    EXPECT_TRUE(unregisterDesktopMenu(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, key));
    EXPECT_FALSE(isDesktopMenuRegistered());
}

TEST_F(ShellIntegrationTest, UnregisterClearsAMachineWideLeftoverWhenAllowed)
{
    if (!platform::isElevated()) {
        GTEST_SKIP() << "writing the machine hive needs uid 0";
    }
    // Writing the subkey also creates the menu key above it, so checking that key afterwards shows
    // the whole branch is gone.
    ASSERT_EQ(Registry::setString(Hive::LocalMachine, command, "", "\"/old/dovrel64\""), platform::kOk);
    QString error;
    EXPECT_TRUE(unregisterDesktopMenu(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, key));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, key));
}

// A hive whose lock file is a folder can still be read but no longer changed,
// whoever runs the test.
static void freezeHive(Hive hive)
{
    // The folder is made if missing, then a lock file left by earlier writes is removed, because
    // mkdir fails while anything has that name. Only the last step is asserted, as the first two
    // may have nothing to do.
    const std::string lock = platform::storeLockPath(Registry::hiveFilePath(hive));
    ::mkdir(platform::parentPath(lock).c_str(), 0700);
    ::unlink(lock.c_str());
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
}

TEST_F(ShellIntegrationTest, AMachineWideLeftoverThatStaysIsHiddenForThisUser)
{
    ASSERT_EQ(Registry::setString(Hive::LocalMachine, command, "", "\"/old/dovrel64\""), platform::kOk);
    ASSERT_TRUE(registerDesktopMenu(QStringLiteral("/usr/bin/dovrel64")));
    freezeHive(Hive::LocalMachine);
    QString error;
    EXPECT_TRUE(unregisterDesktopMenu(&error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(Registry::keyExists(Hive::LocalMachine, command));
    EXPECT_EQ(menuValue(key, "LegacyDisable"), "");
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, command));
    EXPECT_FALSE(isDesktopMenuRegistered());
}

TEST_F(ShellIntegrationTest, UnregisterFailsWhenTheUsersEntryStays)
{
    ASSERT_TRUE(registerDesktopMenu(QStringLiteral("/usr/bin/dovrel64")));
    // With the user's own hive frozen, the entry can be neither deleted nor hidden, so this is a
    // real failure.
    freezeHive(Hive::CurrentUser);
    QString error;
    EXPECT_FALSE(unregisterDesktopMenu(&error));
    // Only the start is compared, which leaves the error number open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("删注册表失败（err="))) << error.toStdString();
    EXPECT_TRUE(isDesktopMenuRegistered());
}

TEST_F(ShellIntegrationTest, AppUserModelIdNamesTheProgram)
{
    ASSERT_TRUE(registerAppUserModelId());
    const std::string aumid = "Software\\Classes\\AppUserModelId\\DovrelPlus";
    EXPECT_EQ(menuValue(aumid, "DisplayName"), "Dovrel");
    // The icon comes from the running executable, which here is the test program itself.
    EXPECT_EQ(menuValue(aumid, "IconUri"), platform::ownExecutablePath());
}
