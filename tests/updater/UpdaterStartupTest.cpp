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

// Every line of "[update]" reads in the updater as the desktop program
// reads it: a line with a NUL byte inside is not there, a byte-order mark
// after a quote is dropped, a rectangle whose edges pass 32 bits is its text.
TEST_F(UpdaterStartupTest, TheUpdateKeysReadAsTheDesktopReadsThem)
{
    using namespace std::string_literals;
    env().setVar("DOVREL_UPDATE_SERVER", "https://mirror.example");
    const struct {
        const char *name;
        std::string text;
        const char *channel;
        const char *cid;
        const char *cidSegment; // as the address carries it
    } rows[] = {
        {"a NUL inside a line", "[update]\nchannel=beta\ncid=9\0x\nauto-check=true\n"s, "beta", "", ""},
        {"a NUL inside the last line", "[update]\ncid=9\nchannel=beta\0\nx=1"s, "stable", "9", "9"},
        {"a byte-order mark after a quote",
         "\xEF\xBB\xBF[update]\nchannel=\"beta\"\xEF\xBB\xBF\ncid=\\x37\xEF\xBB\xBF\n", "beta", "7", "7"},
        {"a rectangle past 32 bits", "[update]\ncid=@Rect(2147483647 0 2 2)\n", "stable", "@Rect(2147483647 0 2 2)",
         "%40Rect%282147483647%200%202%202%29"},
        {"a rectangle within 32 bits", "[update]\ncid=@Rect(1 2 3 4)\n", "stable", "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(dvtest::writeFile(update_engine::settingsFilePath(), row.text));
        updater::UpdaterOptions options;
        options.install_dir = env().root() + "/install";
        updater::resolveStartupOptions(options);
        EXPECT_EQ(options.channel, row.channel);
        EXPECT_EQ(options.cid, row.cid);
        const std::string cidPart = *row.cidSegment ? std::string(row.cidSegment) + "/" : std::string();
        EXPECT_EQ(options.manifest_url,
                  "https://mirror.example/quorbel/" + std::string(row.channel) + "/" + cidPart + "x64/latest.json");
    }
}

} // namespace
