/*
 * Tests the updater's access to the settings file at two levels: edits and lookups on plain
 * strings, then reads and writes of a file below the temporary root. writeUpdateSetting takes only
 * a value, which lands under skipped-version in the update section, while readUpdateSetting takes
 * a key and a fallback. The last tests cover the installed version found through a marker file and
 * the check that a folder can be written to.
 */
#include "shared/update/settings/ProfileIni.h"
#include "shared/update/settings/UpdateSettings.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

using namespace update_engine;

namespace {

class UpdateSettingsTest : public dvtest::TempEnvTest {};

// The updater edits the settings file by the desktop program's rules
// (shared/ini): sections and keys are compared with their letter case, so
// "[Update]" is a section of its own.
TEST(ProfileIniTest, EditKeepsEverythingElse)
{
    // The text mixes comments, blank lines, spaces around an equals sign and a last line without a
    // line end. Comparing the whole result therefore shows any change beyond the one asked for.
    const std::string before = "; written by the desktop program\n"
                               "[settings]\n"
                               "quit_confirm=true\n"
                               "\n"
                               "[update]\n"
                               "last_check=1700000000\n"
                               "# note\n"
                               "skipped-version = 1.2\n"
                               "channel=beta\n"
                               "\n"
                               "[box]\n"
                               "border=2";
    std::string replaced;
    ASSERT_TRUE(setProfileValue(before, "update", "skipped-version", "1.6.0.0", replaced));
    std::string expected = before;
    // Only the three characters of 1.2 are swapped, so the spaces around the equals sign must
    // survive the edit.
    expected.replace(expected.find("1.2\n"), 3, "1.6.0.0");
    EXPECT_EQ(replaced, expected);

    std::string added;
    ASSERT_TRUE(setProfileValue(before, "update", "cid", "x", added));
    expected = before;
    // A new key goes behind the last key of its section and before the blank line. The + 1 steps
    // past the line end of channel=beta.
    expected.insert(expected.find("\n\n[box]") + 1, "cid=x\n");
    EXPECT_EQ(added, expected);

    std::string out;
    ASSERT_TRUE(setProfileValue("[Update]\nskipped-version=1\n", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[Update]\nskipped-version=1\n\n[update]\nskipped-version=2\n");
    // The added lines take over the line ends of the text, so the blank line, the header and the
    // key all end in CRLF here.
    ASSERT_TRUE(setProfileValue("[a]\r\nk=v\r\n", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[a]\r\nk=v\r\n\r\n[update]\r\nskipped-version=2\r\n");
    // With nothing before it, the new section gets no blank line in front.
    ASSERT_TRUE(setProfileValue("", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[update]\nskipped-version=2\n");
    // The header has no line end of its own; one must be added first, or the key would run on
    // behind the bracket.
    ASSERT_TRUE(setProfileValue("[update]", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[update]\nskipped-version=2\n");
}

TEST(ProfileIniTest, Lookup)
{
    // The text starts with the UTF-8 byte-order mark, which must not hide the first section
    // header.
    const std::string text = "\xEF\xBB\xBF[update]\nchannel = \"beta\" \n;cid=commented\n[other]\ncid=no\n"
                             "[UPDATE]\nskipped-version=case\n";
    std::string value;
    ASSERT_TRUE(findProfileValue(text, "update", "channel", value));
    // The spaces around the value and its quotes are not part of the result.
    EXPECT_EQ(value, "beta");
    EXPECT_FALSE(findProfileValue(text, "update", "CHANNEL", value));
    // cid stands in this section only behind a comment sign, and the real one belongs to [other];
    // neither may be found.
    EXPECT_FALSE(findProfileValue(text, "update", "cid", value));
    EXPECT_FALSE(findProfileValue(text, "update", "skipped-version", value));
    ASSERT_TRUE(findProfileValue(text, "UPDATE", "skipped-version", value));
    EXPECT_EQ(value, "case");
}

// The skip-version write after a last line that a cut-short write ended
// with NUL bytes: the NULs go, and the desktop reads every key back.
TEST_F(UpdateSettingsTest, SkippedVersionAfterANulTail)
{
    const std::string file = env().root() + "/data/Dovrel/dvconfig.dat";
    // The last line ends in 32 NUL bytes instead of a line end, so the edit must also add one
    // before the new key.
    ASSERT_TRUE(dvtest::writeFile(file, "[update]\nauto-check=true" + std::string(32, '\0')));
    ASSERT_TRUE(writeUpdateSetting(file, "1.7.0"));
    EXPECT_EQ(dvtest::readFile(file), "[update]\nauto-check=true\nskipped-version=1.7.0\n");
    EXPECT_EQ(readUpdateSetting(file, "auto-check", ""), "true");
    EXPECT_EQ(readUpdateSetting(file, "skipped-version", ""), "1.7.0");
}

// A file the edit could not keep whole is left as it is.
TEST_F(UpdateSettingsTest, AFileThatCannotBeEditedSafelyIsLeftAlone)
{
    const std::string file = env().root() + "/data/Dovrel/dvconfig.dat";
    // There is no update section, so the edit would be a mere append; the unclosed quote before it
    // is what makes the write refuse.
    const std::string text = "[a]\nnote=\"an open quote\n";
    ASSERT_TRUE(dvtest::writeFile(file, text));
    EXPECT_FALSE(writeUpdateSetting(file, "1.7.0"));
    EXPECT_EQ(dvtest::readFile(file), text);
}

TEST_F(UpdateSettingsTest, ReadDefaultsAndWrite)
{
    const std::string file = env().root() + "/data/Dovrel/dvconfig.dat";
    // The file does not exist yet, and a missing file gives the fallback just as a missing section
    // does below.
    EXPECT_EQ(readUpdateSetting(file, "channel", "stable"), "stable");
    ASSERT_TRUE(dvtest::writeFile(file, "[settings]\nlanguage=en\n"));
    EXPECT_EQ(readUpdateSetting(file, "channel", "stable"), "stable");
    EXPECT_EQ(readUpdateSetting(file, "cid", ""), "");

    ASSERT_TRUE(writeUpdateSetting(file, "1.6.0.0"));
    EXPECT_EQ(dvtest::readFile(file), "[settings]\nlanguage=en\n\n[update]\nskipped-version=1.6.0.0\n");
    EXPECT_EQ(readUpdateSetting(file, "skipped-version", ""), "1.6.0.0");
    ASSERT_TRUE(writeUpdateSetting(file, ""));
    // An empty value is stored as such: the fallback would come back here if the write had dropped
    // the key.
    EXPECT_EQ(readUpdateSetting(file, "skipped-version", "gone"), "");

    // The line break would turn the rest of the value into a section header, so the write is
    // refused and the empty value from before stays.
    EXPECT_FALSE(writeUpdateSetting(file, "1.0\n[evil]"));
    EXPECT_EQ(readUpdateSetting(file, "skipped-version", "gone"), "");

    ASSERT_TRUE(dvtest::writeFile(file, "[update]\nchannel=" + std::string(600, 'c') + "\n"));
    // Long values are cut on reading: 600 characters come back as 511.
    EXPECT_EQ(readUpdateSetting(file, "channel", "").size(), 511u);
}

TEST_F(UpdateSettingsTest, WriteCreatesMissingDataFolder)
{
    const std::string file = env().root() + "/new/deep/dvconfig.dat";
    ASSERT_TRUE(writeUpdateSetting(file, "2.0"));
    EXPECT_EQ(readUpdateSetting(file, "skipped-version", ""), "2.0");
    // A plain file now stands where the folder would have to be, so the missing folder cannot be
    // made and the write reports failure.
    ASSERT_TRUE(dvtest::writeFile(env().root() + "/blocker", "x"));
    EXPECT_FALSE(writeUpdateSetting(env().root() + "/blocker/dvconfig.dat", "2.0"));
}

TEST_F(UpdateSettingsTest, DefaultFileIsInTheDataFolder)
{
    // The expected ending is 20 characters long. A shorter path would make the subtraction wrap
    // and substr throw.
    EXPECT_EQ(settingsFilePath().substr(settingsFilePath().size() - 20), "/Dovrel/dvconfig.dat");
}

TEST_F(UpdateSettingsTest, InstalledVersion)
{
    const std::string install = env().root() + "/install";
    ::mkdir(install.c_str(), 0755);
    InstalledVersion v;
    EXPECT_FALSE(detectInstalledVersion(install, v));
    EXPECT_EQ(v.source, "unknown");
    // A failed detection still fills in the result, with the version as all zeros.
    EXPECT_EQ(formatVersion(v.version), "0.0.0.0");

    ASSERT_TRUE(dvtest::writeFile(install + "/.dvversion", " 1.6.2\r\n"));
    ASSERT_TRUE(detectInstalledVersion(install, v));
    EXPECT_EQ(v.source, "marker");
    // The space and the line end around the marker's text are ignored, and the absent fourth
    // number reads as 0.
    EXPECT_EQ(formatVersion(v.version), "1.6.2.0");

    for (const char *bad : {"", "garbage"}) {
        ASSERT_TRUE(dvtest::writeFile(install + "/.dvversion", bad));
        EXPECT_FALSE(detectInstalledVersion(install, v)) << bad;
        // On the first round v still holds "marker" from the success above, so the failing call
        // has to reset it.
        EXPECT_EQ(v.source, "unknown");
    }
    ::unlink((install + "/.dvversion").c_str());
    ::mkdir((install + "/.dvversion").c_str(), 0755);
    // The marker name now belongs to a folder, so it exists but gives no version text.
    EXPECT_FALSE(detectInstalledVersion(install, v));
}

TEST_F(UpdateSettingsTest, ProbeWritable)
{
    const std::string folder = env().root() + "/probe";
    ::mkdir(folder.c_str(), 0755);
    EXPECT_TRUE(probeWritable(folder));
    // Listing the folder afterwards shows whether the probe left anything of its own behind.
    DIR *dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (::readdir(dir))
        ++entries;
    ::closedir(dir);
    EXPECT_EQ(entries, 2) << "only . and .. remain";
    EXPECT_FALSE(probeWritable(""));
    EXPECT_FALSE(probeWritable(folder + "/missing"));
    EXPECT_FALSE(probeWritable("/proc")); // not writable, not even for root
}

} // namespace
