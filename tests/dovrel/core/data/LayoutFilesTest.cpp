/*
 * Checks how a list of screens becomes a key, how keys become JSON file names, and how a damaged
 * data file is moved aside. Each screen that takes part adds a text part ended by "#"; the parts
 * are hashed together, and the second bracket of the key counts them. The slot key appends one
 * more bracket, and the file names embed whichever key they are given. Only the tests that touch
 * the data folder or real files use the temporary environment.
 */
#include "dovrel/core/data/LayoutFiles.h"

#include "dovrel/core/data/DataRoot.h"
#include "support/TestEnv.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

ScreenInfo screen(double dpi, QRect rect, const QString &id)
{
    ScreenInfo s;
    s.dpiX = dpi;
    s.dpiY = dpi;
    s.monitorRect = rect;
    s.deviceId = id;
    return s;
}

// Digests worked out from the hashed text with an independent MD5 tool.
const ScreenInfo kWithId = screen(143.9, QRect(0, 0, 1920, 1080), "MON1");
const ScreenInfo kLeftNoId = screen(96, QRect(-1280, 0, 1280, 1024), "");
const ScreenInfo kMainNoId = screen(120, QRect(0, 0, 2560, 1440), "");

class LayoutFilesTest : public dvtest::TempEnvTest {};

} // namespace

// A dpi of 143.9 gives 143, not 144. The part is hashed text, so rounding instead would change the
// key and every file name built from it.
TEST(ScreenLayoutKey, PartTruncatesTheDpi)
{
    EXPECT_EQ(screenLayoutKeyPart(kWithId), "(143)(0_0_1920_1080)(MON1)");
    EXPECT_EQ(screenLayoutKeyPart(kLeftNoId), "(96)(-1280_0_1280_1024)()");
}

TEST(ScreenLayoutKey, OnlyScreensWithIdsTakePartWhenAnyHasOne)
{
    // md5("dovrel(143)(0_0_1920_1080)(MON1)#")
    EXPECT_EQ(screenLayoutKey({kLeftNoId, kWithId}), "(f112cf8c311e66ae550ae26335486ac0)(1)");
    // Equal to the key above: a screen without an id drops out of both the hash and the count once
    // another screen has one.
    EXPECT_EQ(screenLayoutKey({kWithId}), "(f112cf8c311e66ae550ae26335486ac0)(1)");
}

TEST(ScreenLayoutKey, AllTakePartWithoutIdsAndOrderMatters)
{
    // md5("dovrel(96)(-1280_0_1280_1024)()#(120)(0_0_2560_1440)()#")
    EXPECT_EQ(screenLayoutKey({kLeftNoId, kMainNoId}), "(903bbfd2fcd0aa17277c458a28684ddd)(2)");
    // md5("dovrel(120)(0_0_2560_1440)()#(96)(-1280_0_1280_1024)()#")
    EXPECT_EQ(screenLayoutKey({kMainNoId, kLeftNoId}), "(69d2f6c35f836b88c619edf44f81221f)(2)");
    // md5("dovrel")
    EXPECT_EQ(screenLayoutKey({}), "(ec381d9d0b58ee83704eb3c4b143cd2f)(0)");
}

TEST(ScreenLayoutKey, NonAsciiIdsAreHashedAsUtf8AndSlotKeyAppendsTheNumber)
{
    const ScreenInfo s = screen(96, QRect(1920, 0, 1280, 1024), QString::fromUtf8("显示器2"));
    EXPECT_EQ(screenLayoutKey({s}), "(5619f6f2ab793483c5a44ab375b452ee)(1)");
    EXPECT_EQ(screenSlotKey({s}, 48), "(5619f6f2ab793483c5a44ab375b452ee)(1)(48)");
}

TEST(LayoutFileNames, AreNamedInTheGivenFolder)
{
    EXPECT_EQ(deskLayoutFilePathIn("/d/data", "(k)(1)(48)"), "/d/data/userv1-desk-(k)(1)(48).json");
    // The folder ends in a slash here and not above; neither form may double or lose the
    // separator.
    EXPECT_EQ(boxPosFilePathIn("/d/data/", "(k)(1)"), "/d/data/userv1-box-pos-(k)(1).json");
    EXPECT_EQ(boxPublicFilePathIn("/d/data"), "/d/data/userv1-box-public.json");
}

TEST_F(LayoutFilesTest, DefaultNamesLieInTheUserDataFolder)
{
    // Drops any remembered folder so that this test's environment decides the path; the reset at
    // the end keeps that path from later tests.
    resetDataRootCacheForTest();
    const std::string dataDir = userDataDir().toStdString();
    EXPECT_EQ(deskLayoutFilePath("K"), dataDir + "/userv1-desk-K.json");
    EXPECT_EQ(boxPosFilePath("K"), dataDir + "/userv1-box-pos-K.json");
    EXPECT_EQ(boxPublicFilePath(), dataDir + "/userv1-box-public.json");
    resetDataRootCacheForTest();
}

TEST_F(LayoutFilesTest, ArchiveCorruptDataFile)
{
    const std::string path = env().path("data/doc.json");
    EXPECT_FALSE(archiveCorruptDataFile(""));
    EXPECT_FALSE(archiveCorruptDataFile(path)); // missing

    ASSERT_TRUE(dvtest::writeFile(path, ""));
    EXPECT_FALSE(archiveCorruptDataFile(path)); // empty files stay
    EXPECT_TRUE(std::filesystem::exists(path));

    ASSERT_TRUE(dvtest::writeFile(path, "{broken"));
    EXPECT_TRUE(archiveCorruptDataFile(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(dvtest::readFile(path + ".corrupt"), "{broken");

    // A later damaged copy never replaces an earlier one: each gets a number.
    ASSERT_TRUE(dvtest::writeFile(path, "{second"));
    // The second argument is optional and receives the path the file was moved to, which the
    // caller cannot predict once numbers are in play.
    std::string movedTo;
    EXPECT_TRUE(archiveCorruptDataFile(path, &movedTo));
    EXPECT_EQ(movedTo, path + ".1.corrupt");
    EXPECT_EQ(dvtest::readFile(path + ".corrupt"), "{broken");
    EXPECT_EQ(dvtest::readFile(path + ".1.corrupt"), "{second");
    // Both ".corrupt" and ".1.corrupt" are taken by now, so the third copy gets number 2.
    ASSERT_TRUE(dvtest::writeFile(path, "{third"));
    EXPECT_TRUE(archiveCorruptDataFile(path));
    EXPECT_EQ(dvtest::readFile(path + ".2.corrupt"), "{third");
}
