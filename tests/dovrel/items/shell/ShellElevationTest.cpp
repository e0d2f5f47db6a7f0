/*
 * Checks how the need for administrator rights is worked out for programs, shortcuts and packages,
 * and when an item gets the shield. The manifest tests hand raw bytes to the parser; the others
 * lay out programs with a .manifest beside them, registry layers or shortcut files in a temporary
 * environment and ask about the path. For a program, the compatibility layers are stronger than
 * the manifest. A shortcut gets the shield through its own run-as flag or through its target, and
 * the answer is kept until the shortcut file changes, so the order of writes and questions
 * matters.
 */
#include "support/FifoGuard.h"
#include "../../platform/LnkFixture.h"

#include "dovrel/items/shell/ShellElevation.h"
#include "platform/registry/Registry.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

// Widens each ASCII character to two bytes, low byte first: a becomes 61 00. The mark FF FE is put
// in front on request, since the parser has to manage with it and without it.
std::string utf16le(const std::string &ascii, bool bom)
{
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The level goes in as it stands, so a test can pass an unusual spelling.
std::string manifestAsking(const std::string &level)
{
    return "<assembly><trustInfo><security><requestedPrivileges>"
           "<requestedExecutionLevel level=\"" + level + "\" uiAccess=\"false\"/>"
           "</requestedPrivileges></security></trustInfo></assembly>";
}

TEST(ManifestTest, ExecutionLevelCases)
{
    // The 200 blanks push the attribute far away from the element's name. The reader looks only a
    // limited way ahead, so this case yields no level.
    const std::string far = "<requestedExecutionLevel " + std::string(200, ' ') + "level=\"requireAdministrator\"/>";
    // A comment hides what it holds, and one that is not closed hides the rest of the text, yet a
    // level found before it still counts. The attribute name must be in lower case, its value may
    // stand in either kind of quotes, and the element's bare name gives no level.
    const struct {
        std::string bytes;
        std::string level;
    } cases[] = {
        {manifestAsking("requireAdministrator"), "requireAdministrator"},
        {"<requestedExecutionLevel level='requireAdministrator'/>", "requireAdministrator"},
        {"<requestedExecutionLevel Level=\"requireAdministrator\"/>", ""},
        {"<!-- <requestedExecutionLevel level=\"requireAdministrator\"/> -->" + manifestAsking("asInvoker"),
         "asInvoker"},
        {"<!-- <requestedExecutionLevel level=\"requireAdministrator\"/> -->", ""},
        {manifestAsking("asInvoker") + "<!-- unterminated " + manifestAsking("requireAdministrator"), "asInvoker"},
        {"<!-- never closed " + manifestAsking("requireAdministrator"), ""},
        {utf16le(manifestAsking("requireAdministrator"), true), "requireAdministrator"},
        {utf16le(manifestAsking("highestAvailable"), false), "highestAvailable"},
        {far, ""},
        {"requestedExecutionLevel", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.level, manifestExecutionLevel(c.bytes)) << c.bytes;
    }
}

TEST(ManifestTest, DecodeKeepsSingleByteUnitsOnly)
{
    // After the mark come the units a, 0x0401 and b; the middle one has a high byte other than
    // zero and is dropped. The length is given because the literal contains zeros, and the literal
    // is split because a and b are hex digits that would lengthen the escapes before them.
    EXPECT_EQ("ab", decodeManifestText(std::string("\xFF\xFE" "a\0\x01\x04" "b\0", 8)));
    EXPECT_EQ("plain", decodeManifestText("plain"));
    // Without a mark, the zero after each character is what gives the wide text away.
    EXPECT_EQ("ab", decodeManifestText(std::string("a\0b\0", 4)));
}

class ElevationTest : public dvtest::TempEnvTest {
protected:
    // Makes an executable script and returns its full path, which serves both as the stem of the
    // manifest's name and as the name of the registry value.
    QString program(const std::string &rel)
    {
        const std::string path = env().path(rel);
        dvtest::writeFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return QString::fromStdString(path);
    }
    void setLayers(platform::Hive hive, const QString &prog, const platform::RegValue &value)
    {
        // A failing ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_EQ(platform::kOk,
                  platform::Registry::setValue(hive, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                                               prog.toStdString(), value));
    }
};

TEST_F(ElevationTest, CompatibilityLayersOfEitherHiveWinOverManifest)
{
    const QString user = program("bin/user-tool");
    const QString machine = program("bin/machine-tool");
    const QString dword = program("bin/dword-tool");
    // The manifest asks for no rights, so a true answer for this program can come only from its
    // layer.
    dvtest::writeFile(user.toStdString() + ".manifest", manifestAsking("asInvoker"));
    setLayers(platform::Hive::CurrentUser, user, platform::RegValue::fromString("~ RUNASADMIN"));
    // RUNASADMIN is one word in a list, here behind another layer, and an expandable string is
    // read like a plain one.
    setLayers(platform::Hive::LocalMachine, machine, platform::RegValue::fromString("~ HIGHDPIAWARE RUNASADMIN", platform::RegType::ExpandSz));
    // A number is no list of layers, and this program has no manifest either, so nothing asks for
    // rights.
    setLayers(platform::Hive::CurrentUser, dword, platform::RegValue::fromDword(1));
    EXPECT_TRUE(programRequiresAdmin(user));
    EXPECT_TRUE(programRequiresAdmin(machine));
    EXPECT_FALSE(programRequiresAdmin(dword));
}

TEST_F(ElevationTest, ExternalManifestDecidesAndEmptyOneIsIgnored)
{
    const QString admin = program("bin/admin");
    const QString invoker = program("bin/invoker");
    const QString empty = program("bin/empty");
    // The capital R is deliberate: the level's value is compared without regard to case, unlike
    // the attribute's name.
    dvtest::writeFile(admin.toStdString() + ".manifest", utf16le(manifestAsking("RequireAdministrator"), true));
    dvtest::writeFile(invoker.toStdString() + ".manifest", manifestAsking("asInvoker"));
    dvtest::writeFile(empty.toStdString() + ".manifest", "");
    EXPECT_TRUE(programRequiresAdmin(admin));
    EXPECT_FALSE(programRequiresAdmin(invoker));
    EXPECT_FALSE(programRequiresAdmin(empty));
    EXPECT_FALSE(programRequiresAdmin(QString()));
}

TEST_F(ElevationTest, ManifestThatIsANamedPipeIsNotWaitedOn)
{
    const QString prog = program("desk/piped");
    // The pipe has the very name under which the manifest is looked for. A plain blocking open
    // would wait there for a writer, so a pipe has to count as no manifest.
    fifoguard::FifoGuard pipe(prog.toStdString() + ".manifest");
    ASSERT_TRUE(pipe.created());
    EXPECT_FALSE(programRequiresAdmin(prog));
    EXPECT_TRUE(pipe.finish()) << "the manifest reader waited on the pipe";
}

TEST_F(ElevationTest, ShortcutsPackagesAndRunAsFlag)
{
    lnkfixture::LnkSpec runAs;
    runAs.localPath = "C:\\Tools\\plain.exe";
    runAs.runAsUser = true;
    const std::string runAsLink = env().path("desk/RunAs.lnk");
    dvtest::writeFile(runAsLink, lnkfixture::buildLnk(runAs));
    const ElevationInfo info = elevationInfo(QString::fromStdString(runAsLink));
    // The flag belongs to the shortcut and requiresAdmin to what it points to. They are reported
    // apart, and either one is enough for the shield.
    EXPECT_TRUE(info.runAsFlag);
    EXPECT_FALSE(info.requiresAdmin);
    EXPECT_EQ("C:\\Tools\\plain.exe", info.targetPath);
    EXPECT_TRUE(needsUacShield(QString::fromStdString(runAsLink)));

    // No run-as flag is set here: the installer package earns the shield by its suffix, matched
    // without regard to case.
    lnkfixture::LnkSpec package;
    package.localPath = "C:\\Setup\\product.MSI";
    const std::string packageLink = env().path("desk/Setup.lnk");
    dvtest::writeFile(packageLink, lnkfixture::buildLnk(package));
    EXPECT_TRUE(needsUacShield(QString::fromStdString(packageLink)));
    // The test creates no file at this path, so the suffix alone decides.
    EXPECT_TRUE(elevationInfo("/some/where/update.msu").requiresAdmin);
    EXPECT_FALSE(needsUacShield(QString::fromStdString(env().path("desk/readme.txt"))));
    EXPECT_FALSE(needsUacShield(QString()));
}

TEST_F(ElevationTest, ShieldFollowsTheShortcutFileNotItsTarget)
{
    const QString prog = program("bin/app");
    const std::string manifest = prog.toStdString() + ".manifest";
    dvtest::writeFile(manifest, manifestAsking("requireAdministrator"));
    const std::string launcher = env().path("desk/App.desktop");
    // The program is quoted and followed by an argument, so the target has to be parsed out of
    // Exec before its manifest can be found.
    dvtest::writeFile(launcher, "[Desktop Entry]\nType=Application\nExec=\"" + prog.toStdString() + "\" --x\n");
    const QString link = QString::fromStdString(launcher);
    EXPECT_TRUE(needsUacShield(link));

    dvtest::writeFile(manifest, manifestAsking("asInvoker"));
    EXPECT_TRUE(needsUacShield(link)); // the launcher did not change

    // Both times are set to a moment long past, older than the one remembered. A different time
    // must be enough to drop the kept answer; a check for newer files only would miss a launcher
    // restored from a backup.
    struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(0, ::utimes(launcher.c_str(), times));
    EXPECT_FALSE(needsUacShield(link));
}

} // namespace
