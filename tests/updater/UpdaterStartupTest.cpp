#include "updater/UpdaterStartup.h"
#include "updater/UpdaterOptions.h"

#include "shared/update/settings/UpdateSettings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

class UpdaterStartupTest : public dvtest::TempEnvTest {};

// The settings file's update keys reach the manifest address whole, even
// when a write cut short left NUL bytes after them.
TEST_F(UpdaterStartupTest, TheManifestAddressComesFromTheSettingsFile)
{
    env().setVar("DOVREL_UPDATE_SERVER", "https://mirror.example");
    ASSERT_TRUE(dvtest::writeFile(update_engine::settingsFilePath(),
                                  "[update]\nchannel=beta\ncid=9" + std::string(32, '\0')));
    updater::UpdaterOptions options;
    options.install_dir = env().root() + "/install";
    updater::resolveStartupOptions(options);
    EXPECT_EQ(options.channel, "beta");
    EXPECT_EQ(options.cid, "9");
    EXPECT_EQ(options.manifest_url, "https://mirror.example/quorbel/beta/9/x64/latest.json");
}

} // namespace
