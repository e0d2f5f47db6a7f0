/*
 * Writes launcher files and reads their target back, then feeds hand-written files to the reader
 * alone. The first test shows that quoting and unquoting agree; the second fixes what the reader
 * accepts and refuses.
 */
#include "platform/DesktopLauncher.h"

#include "support/TestEnv.h"

#include <sys/stat.h>

namespace {

class DesktopLauncherTest : public dvtest::TempEnvTest {};

} // namespace

TEST_F(DesktopLauncherTest, TargetsSurviveTheRoundTrip)
{
    // These paths hold characters with a special meaning in an Exec line: spaces, quotes, dollar
    // signs, backticks, backslashes, percent signs and a newline.
    const char *targets[] = {
        "/usr/bin/dovrel64",
        "/opt/My Apps/dovrel64",
        "/opt/we\"ird/$HOME/`x`/back\\slash/100%/dovrel64",
        "/tmp/new\nline",
    };
    for (const char *t : targets) {
        SCOPED_TRACE(t);
        platform::LauncherSpec spec;
        spec.name = "Dovrel";
        spec.target = t;
        spec.workingDir = "/opt";
        const std::string path = env().path("desk/a.desktop");
        ASSERT_EQ(platform::writeLauncher(path, spec), platform::kOk);
        std::string target;
        ASSERT_EQ(platform::readLauncherTarget(path, target), platform::kOk);
        EXPECT_EQ(target, t);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The file must be executable by its owner, not just readable.
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }
}

TEST_F(DesktopLauncherTest, ReadsHandWrittenLaunchersAndRefusesOthers)
{
    // Accepted files may use CRLF, comments, spaces around the equals sign and arguments, which
    // are dropped: "/a b/c" --x gives /a b/c. An Exec in another group is ignored. Links, a
    // missing Exec and an unclosed quote are refused.
    struct Case {
        const char *text;
        bool ok;
        const char *target;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/firefox %u\n", true, "/usr/bin/firefox"},
        {"# c\n[Desktop Entry]\r\nExec = \"/a b/c\" --x\r\nType=Application\r\n", true, "/a b/c"},
        {"[Other]\nExec=/x\n[Desktop Entry]\nType=Application\nExec=/y\n", true, "/y"},
        {"[Desktop Entry]\nType=Link\nURL=http://x\n", false, ""},
        {"[Desktop Entry]\nType=Application\n", false, ""},
        {"[Desktop Entry]\nType=Application\nExec=\"/unterminated\n", false, ""},
        {"\x01\x02garbage", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = env().path("l.desktop");
        ASSERT_TRUE(dvtest::writeFile(path, c.text));
        std::string target;
        EXPECT_EQ(platform::readLauncherTarget(path, target) == platform::kOk, c.ok);
        EXPECT_EQ(target, c.target);
    }
    std::string target;
    EXPECT_NE(platform::readLauncherTarget(env().path("missing.desktop"), target), platform::kOk);
}
