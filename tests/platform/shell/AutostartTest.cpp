/*
 * Checks that starting a program at login keeps two records in step: a string value under the run
 * key of the CurrentUser hive, and a .desktop launcher in the autostart folder of the config home.
 * enable writes both and takes the value back when the launcher fails; disable removes both and
 * reports a launcher it could not remove. migrate carries an entry from one name to another by way
 * of the same two records.
 */
#include "platform/shell/Autostart.h"
#include "platform/shell/DesktopLauncher.h"
#include "platform/registry/Registry.h"

#include "support/TestEnv.h"

#include <sys/stat.h>

using platform::Autostart;
using platform::Hive;
using platform::Registry;

namespace {

class AutostartTest : public dvtest::TempEnvTest {};

bool fileExists(const std::string &path)
{
    // stat succeeds for a folder too, so true means that something is there, not that it is a
    // regular file.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(AutostartTest, EnableWritesValueAndLauncherDisableRemovesBoth)
{
    // The blank matters: the stored value and the target read from the launcher must both be the
    // whole path, neither cut at the blank nor wrapped in quotes.
    const std::string program = "/opt/Dovrel Apps/dovrel64";
    const std::string launcher = env().configHome() + "/autostart/dovrel.desktop";
    // The launcher's file name is in lower case, while the registry value keeps the spelling
    // Dovrel.
    EXPECT_EQ(Autostart::launcherPath("Dovrel"), launcher);
    EXPECT_FALSE(Autostart::isEnabled("Dovrel"));

    ASSERT_EQ(Autostart::enable("Dovrel", program), platform::kOk);
    EXPECT_TRUE(Autostart::isEnabled("Dovrel"));
    std::string stored;
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, Autostart::runKey(), "Dovrel", stored), platform::kOk);
    EXPECT_EQ(stored, program);
    std::string target;
    ASSERT_EQ(platform::readLauncherTarget(launcher, target), platform::kOk);
    EXPECT_EQ(target, program);
    EXPECT_NE(dvtest::readFile(launcher).find("X-GNOME-Autostart-enabled=true"), std::string::npos);

    ASSERT_EQ(Autostart::disable("Dovrel"), platform::kOk);
    EXPECT_FALSE(Autostart::isEnabled("Dovrel"));
    EXPECT_FALSE(fileExists(launcher));
    // Nothing left to remove still counts as removed.
    EXPECT_EQ(Autostart::disable("Dovrel"), platform::kOk);
}

TEST_F(AutostartTest, LauncherThatCannotBeWrittenTakesTheValueBack)
{
    // A file where the autostart folder should be.
    ASSERT_TRUE(dvtest::writeFile(env().configHome() + "/autostart", "not a folder"));
    EXPECT_NE(Autostart::enable("Dovrel", "/usr/bin/dovrel64"), platform::kOk);
    EXPECT_FALSE(Autostart::isEnabled("Dovrel"));
}

TEST_F(AutostartTest, DisableReportsALauncherThatStays)
{
    ASSERT_EQ(Autostart::enable("Dovrel", "/usr/bin/dovrel64"), platform::kOk);
    const std::string launcher = Autostart::launcherPath("Dovrel");
    // Replace the launcher by a non-empty folder: unlink fails and must be reported.
    ASSERT_EQ(::unlink(launcher.c_str()), 0);
    ASSERT_TRUE(dvtest::writeFile(launcher + "/inner", "x"));
    EXPECT_NE(Autostart::disable("Dovrel"), platform::kOk);
}

TEST_F(AutostartTest, BadNamesAreRefused)
{
    for (const char *name : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Autostart::launcherPath(name), "");
        EXPECT_EQ(Autostart::enable(name, "/usr/bin/dovrel64"), platform::kInvalidParameter);
        EXPECT_EQ(Autostart::disable(name), platform::kInvalidParameter);
    }
    EXPECT_EQ(Autostart::enable("Dovrel", ""), platform::kInvalidParameter);
}

TEST_F(AutostartTest, MigrateMovesTheOldNameOnlyWhenTheNewIsMissing)
{
    ASSERT_EQ(Autostart::enable("dovrel64", "/old/dovrel64"), platform::kOk);
    ASSERT_EQ(Autostart::migrate("dovrel64", "Dovrel"), platform::kOk);
    EXPECT_FALSE(Autostart::isEnabled("dovrel64"));
    EXPECT_FALSE(fileExists(Autostart::launcherPath("dovrel64")));
    EXPECT_EQ(Autostart::programPath("Dovrel"), "/old/dovrel64");

    // Now both names exist. migrate still succeeds and drops the old entry, but Dovrel keeps
    // /old/dovrel64 and does not take over /older/dovrel64.
    ASSERT_EQ(Autostart::enable("dovrel64", "/older/dovrel64"), platform::kOk);
    ASSERT_EQ(Autostart::migrate("dovrel64", "Dovrel"), platform::kOk);
    EXPECT_FALSE(Autostart::isEnabled("dovrel64"));
    EXPECT_EQ(Autostart::programPath("Dovrel"), "/old/dovrel64");
}
