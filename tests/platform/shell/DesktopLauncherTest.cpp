/*
 * Exercises freedesktop ".desktop" launchers as real files under the test environment's root.
 * Targets go out through writeLauncher and come back through readLauncherTarget, while other
 * launchers are laid down as raw text to fix what the readers accept and refuse. readLauncherTexts
 * and setLauncherName must agree on the lookup by locale, since a rename has to hit the very line
 * that a reader of that locale is shown.
 */
#include "platform/shell/DesktopLauncher.h"

#include "support/TestEnv.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DesktopLauncherTest : public dvtest::TempEnvTest {};

} // namespace

TEST_F(DesktopLauncherTest, TargetsSurviveTheRoundTrip)
{
    // The plain path needs no quoting, the blank needs quotes, and the third row holds the
    // characters that stay special inside quotes, plus "%", which would start a field code. A raw
    // newline would end the Exec line early, so it has to be escaped in the file and come back as
    // a newline.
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
        // The same path is used on each pass, so from the second target on writeLauncher has to
        // replace an existing launcher.
        const std::string path = env().path("desk/a.desktop");
        ASSERT_EQ(platform::writeLauncher(path, spec), platform::kOk);
        std::string target;
        ASSERT_EQ(platform::readLauncherTarget(path, target), platform::kOk);
        EXPECT_EQ(target, t);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }
}

TEST_F(DesktopLauncherTest, ReadsHandWrittenLaunchersAndRefusesOthers)
{
    // Only the program counts as the target: "/usr/bin/firefox %u" gives "/usr/bin/firefox". The
    // second row mixes CRLF line ends, blanks around "=" and a quoted path; the third has an Exec
    // in a foreign group, which must not be taken.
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
        // A fresh string for each row, so the empty target expected of a refused launcher shows
        // that nothing was stored before the refusal.
        std::string target;
        EXPECT_EQ(platform::readLauncherTarget(path, target) == platform::kOk, c.ok);
        EXPECT_EQ(target, c.target);
    }
    std::string target;
    EXPECT_NE(platform::readLauncherTarget(env().path("missing.desktop"), target), platform::kOk);
}

TEST_F(DesktopLauncherTest, ANamedPipeInPlaceOfALauncherIsRefusedWithoutWaiting)
{
    // The desktop scan reads every "*.desktop" there on the GUI thread: a
    // pipe of that name must not hold it. Read in a child that an alarm ends
    // if it waits (the alarm is far beyond any real read).
    const std::string path = env().path("desk/pipe.desktop");
    // Nobody opens the writing end, so a plain blocking open for reading would wait here without
    // end.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child answers through its exit status alone: 0 for kInvalidData with an empty target, 1
    // for anything else. It leaves by _exit, because returning would run the fixture's teardown
    // and the remaining tests a second time in the copy.
    if (pid == 0) {
        ::alarm(30);
        std::string target;
        ::_exit(platform::readLauncherTarget(path, target) == platform::kInvalidData && target.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // SIGALRM ends the child by default, so death by a signal means the read hung. This is
    // asserted first because WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the reader waited on the pipe";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DesktopLauncherTest, NameAndCommentFollowTheLocaleLookupOrder)
{
    const std::string path = env().path("desk/t.desktop");
    ASSERT_TRUE(dvtest::writeFile(path, "[Desktop Entry]\nType=Application\nExec=/bin/true\n"
                                        "Name=Terminal\nName[sr@latin]=Terminal (latinica)\nName[sr_RS@latin]=RS latinica\n"
                                        "Name[de]=Terminal (de)\nName[de_AT]=Terminal (AT)\n"
                                        "Comment=Command line\nComment[de]=Befehlszeile\n"
                                        "[Desktop Action new]\nName=New window\n"));
    // The encoding is ignored and the order is language_COUNTRY@modifier, language_COUNTRY,
    // language@modifier, language, then the plain key. Name and Comment are looked up separately:
    // de_AT finds Name[de_AT], but its comment comes from Comment[de].
    const struct {
        const char *locale;
        const char *name;
        const char *comment;
    } cases[] = {
        {"de_AT.UTF-8", "Terminal (AT)", "Befehlszeile"},
        {"de_CH", "Terminal (de)", "Befehlszeile"},
        {"sr_RS.UTF-8@latin", "RS latinica", "Command line"},
        {"sr_ME@latin", "Terminal (latinica)", "Command line"},
        {"fr_FR", "Terminal", "Command line"},
        {"C", "Terminal", "Command line"},
        {"", "Terminal", "Command line"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        platform::LauncherTexts texts;
        ASSERT_EQ(platform::readLauncherTexts(path, c.locale, texts), platform::kOk);
        EXPECT_EQ(texts.name, c.name);
        EXPECT_EQ(texts.comment, c.comment);
    }

    // Renaming changes the key that is shown, and nothing else.
    ASSERT_EQ(platform::setLauncherName(path, "de_CH", "Konsole"), platform::kOk);
    platform::LauncherTexts texts;
    // For de_CH the name shown was that of Name[de], so that line took the new text; the plain
    // Name, which fr_FR falls back to, must still be the old one.
    ASSERT_EQ(platform::readLauncherTexts(path, "de_CH", texts), platform::kOk);
    EXPECT_EQ(texts.name, "Konsole");
    ASSERT_EQ(platform::readLauncherTexts(path, "fr_FR", texts), platform::kOk);
    EXPECT_EQ(texts.name, "Terminal");
    EXPECT_NE(dvtest::readFile(path).find("[Desktop Action new]\nName=New window\n"), std::string::npos);

    // A line whose text ends in a return (written "\r\r\n") keeps it.
    ASSERT_TRUE(dvtest::writeFile(path, "[Desktop Entry]\r\nName=A\r\nComment=c\r\r\n"));
    ASSERT_EQ(platform::setLauncherName(path, "", "B"), platform::kOk);
    // Ordinary CRLF ends come back as a bare newline, but the Comment line keeps both returns. A
    // reader strips one return before the newline, so writing "c\r\n" would lose the one that
    // belongs to the text.
    EXPECT_EQ(dvtest::readFile(path), "[Desktop Entry]\nName=B\nComment=c\r\r\n");
    ASSERT_EQ(platform::readLauncherTexts(path, "", texts), platform::kOk);
    EXPECT_EQ(texts.comment, "c\r");

    ASSERT_TRUE(dvtest::writeFile(env().path("desk/none.desktop"), "[Desktop Entry]\nType=Application\n"));
    EXPECT_EQ(platform::readLauncherTexts(env().path("desk/none.desktop"), "de", texts), platform::kInvalidData)
        << "a launcher without a Name";
}

// A text shown is UTF-8: a localised line in another encoding counts as
// missing, and the next one of the lookup order is shown (and renamed), as
// the desktops show it.
TEST_F(DesktopLauncherTest, ALocalisedLineThatIsNoUtf8IsPassedOver)
{
    const std::string path = env().path("desk/t.desktop");
    // The bad Name[sr@latin] begins with continuation bytes that have no lead byte, and "\xe4"
    // opens a three-byte sequence that the line end cuts short.
    ASSERT_TRUE(dvtest::writeFile(path, "[Desktop Entry]\nType=Application\nExec=/bin/true\n"
                                        "Name=Editor\nName[sr@latin]=\xae\x8d\x9a\x9bnik\nName[sr]=Uređivač\n"
                                        "Comment=Edit\nComment[de]=Bearbeiten \xe4\n"));
    platform::LauncherTexts texts;
    ASSERT_EQ(platform::readLauncherTexts(path, "sr_RS.UTF-8@latin", texts), platform::kOk);
    EXPECT_EQ(texts.name, "Uređivač");
    ASSERT_EQ(platform::readLauncherTexts(path, "de_DE", texts), platform::kOk);
    EXPECT_EQ(texts.name, "Editor");
    EXPECT_EQ(texts.comment, "Edit");

    // The rename follows the same detour: Name[sr@latin] is passed over, Name[sr] takes the new
    // text, and the unreadable line stays byte for byte.
    ASSERT_EQ(platform::setLauncherName(path, "sr_RS@latin", "Novi"), platform::kOk);
    const std::string text = dvtest::readFile(path);
    EXPECT_NE(text.find("Name[sr]=Novi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name[sr@latin]=\xae\x8d\x9a\x9bnik\n"), std::string::npos) << text;

    // The bytes 0xFF and 0xFE occur nowhere in UTF-8, and no other Name line is left to fall back
    // on.
    ASSERT_TRUE(dvtest::writeFile(path, "[Desktop Entry]\nName=\xff\xfe\n"));
    EXPECT_EQ(platform::readLauncherTexts(path, "", texts), platform::kInvalidData) << "no Name in UTF-8";
}
