/*
 * Covers the three kinds of shortcut that readShortcut tells apart: desktop entries, symbolic
 * links and Windows ".lnk" files. Launchers are written by writeDesktopShortcut or as raw text,
 * then read back, changed by setDesktopShortcutWorkingDir, or refused. splitExecLine is also tried
 * alone, because quoting and field codes decide which words a program receives. Windows links are
 * built as bytes from an LnkSpec, and the tests cut or patch those bytes to show that damaged
 * sizes are rejected.
 */
#include "support/FifoGuard.h"
#include "LnkFixture.h"

#include "platform/shell/LnkReader.h"
#include "platform/shell/ShellLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

class ShellLinkTest : public dvtest::TempEnvTest {};

// An executable script that does nothing, at `rel` under the test root; the full path is returned
// to serve as a shortcut's target.
std::string makeProgram(dvtest::TestEnv &env, const std::string &rel)
{
    const std::string path = env.path(rel);
    dvtest::writeFile(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST_F(ShellLinkTest, DesktopLauncherRoundTripKeepsEveryField)
{
    // The blank in the program's name forces quotes in the Exec line, which must be gone again in
    // the target read back.
    const std::string program = makeProgram(env(), "bin/my tool");
    ShortcutInfo in;
    in.target = program;
    // A lone "%" would read as the start of a field code, so the writer has to double it and the
    // reader has to undo that.
    in.arguments = "--open \"a file.txt\" 100%";
    in.workingDir = env().path("work dir");
    in.iconLocation = "/usr/share/icons/x.png";
    // Written raw, the line break would end the key's line and leave the second half as a stray
    // line in the file.
    in.description = "A tool\nwith two lines";
    const std::string link = env().path("desk/Tool.desktop");
    ASSERT_EQ(kOk, writeDesktopShortcut(link, in));

    struct stat st {};
    ASSERT_EQ(0, ::stat(link.c_str(), &st));
    EXPECT_NE(0u, st.st_mode & 0100u);

    ShortcutInfo out;
    ASSERT_EQ(kOk, readShortcut(link, out));
    EXPECT_EQ(ShortcutKind::DesktopEntry, out.kind);
    EXPECT_EQ(program, out.target);
    // The argument string is compared character for character, so its quoting has to return as it
    // was given and not merely split into the same words.
    EXPECT_EQ(in.arguments, out.arguments);
    EXPECT_EQ(in.workingDir, out.workingDir);
    EXPECT_EQ(in.iconLocation, out.iconLocation);
    EXPECT_EQ(in.description, out.description);
    EXPECT_EQ((std::vector<std::string>{"--open", "a file.txt", "100%"}), splitCommandLine(out.arguments));
}

TEST_F(ShellLinkTest, FolderTargetBecomesLinkLauncherAndRefusesArguments)
{
    // A blank and a non-ASCII letter are characters that a URL escapes, so the folder's path has
    // to come back in plain form.
    const std::string folder = env().path("some folder/ü");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    ShortcutInfo in;
    in.target = folder;
    const std::string link = env().path("desk/Folder.desktop");
    ASSERT_EQ(kOk, writeDesktopShortcut(link, in));
    EXPECT_NE(std::string::npos, dvtest::readFile(link).find("Type=Link"));
    ShortcutInfo out;
    ASSERT_EQ(kOk, readShortcut(link, out));
    EXPECT_EQ(folder, out.target);

    // A folder is opened, not run, so arguments make no sense for it and the write is refused
    // instead of dropping them. A shortcut without any target gets the same code below.
    in.arguments = "-x";
    EXPECT_EQ(kInvalidParameter, writeDesktopShortcut(env().path("desk/F2.desktop"), in));
    in = ShortcutInfo();
    EXPECT_EQ(kInvalidParameter, writeDesktopShortcut(env().path("desk/F3.desktop"), in));
}

TEST_F(ShellLinkTest, SymbolicLinkReadsItsTarget)
{
    const std::string target = env().path("data/file.txt");
    dvtest::writeFile(target, "x");
    // The link's name has no extension, so its kind has to come from the file system and not from
    // the name.
    const std::string link = env().path("desk/file link");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    ShortcutInfo out;
    ASSERT_EQ(kOk, readShortcut(link, out));
    EXPECT_EQ(ShortcutKind::SymLink, out.kind);
    EXPECT_EQ(target, out.target);
    // An ordinary file is no shortcut of any kind, which is kNotSupported and not kInvalidData.
    EXPECT_EQ(kNotSupported, readShortcut(target, out));
}

TEST_F(ShellLinkTest, BrokenLaunchersAreInvalidData)
{
    const struct {
        const char *text;
    } cases[] = {
        {"no group at all\n"},
        {"[Desktop Entry]\nType=Application\n"},                       // no Exec
        {"[Desktop Entry]\nType=Application\nExec=\"unterminated\n"},   // bad quoting
        {"[Desktop Entry]\nType=Directory\nExec=/bin/true\n"},          // wrong type
        {"[Other]\nType=Application\nExec=/bin/true\n[Desktop Entry]\n"}, // keys in another group
    };
    for (const auto &c : cases) {
        const std::string path = env().path("bad.desktop");
        dvtest::writeFile(path, c.text);
        ShortcutInfo out;
        EXPECT_EQ(kInvalidData, readShortcut(path, out)) << c.text;
    }
}

TEST_F(ShellLinkTest, LauncherThatIsANamedPipeIsRefusedWithoutWaiting)
{
    const std::string path = env().path("desk/pipe.desktop");
    // Writing a neighbour first makes sure that the folder exists, since creating a pipe makes no
    // parent folders.
    dvtest::writeFile(env().path("desk/keep"), "");
    fifoguard::FifoGuard pipe(path);
    ASSERT_TRUE(pipe.created());
    ShortcutInfo out;
    EXPECT_EQ(kInvalidData, readShortcut(path, out));
    // Setting the folder keeps the launcher's other lines, so it has to read the file first and
    // could hang on the pipe just as well.
    EXPECT_NE(kOk, setDesktopShortcutWorkingDir(path, "/tmp"));
    // Asked only after both calls, so that a wait in either of them is noticed.
    EXPECT_TRUE(pipe.finish()) << "the reader waited on the pipe";
}

TEST_F(ShellLinkTest, ExecLineDropsFieldCodesAndUnquotes)
{
    std::vector<std::string> words;
    // Without a third argument the field codes are dropped: the bare %U vanishes, while the quoted
    // "%f" stays as ordinary text. "50%%" becomes "50%", and the escaped quotes around hi become
    // part of the word.
    ASSERT_TRUE(splitExecLine("\"/opt/my app/run\" --x %U \"%f\" 50%% \"say \\\"hi\\\"\"", words));
    EXPECT_EQ((std::vector<std::string>{"/opt/my app/run", "--x", "%f", "50%", "say \"hi\""}), words);
    // Blanks alone hold no program to run, so the split fails instead of giving an empty list.
    EXPECT_FALSE(splitExecLine("   ", words));
}

TEST_F(ShellLinkTest, ExecLineQuotingFollowsTheDesktopEntryRules)
{
    struct Case {
        const char *exec;
        ExecFieldCodes codes;
        std::vector<std::string> words;
    };
    // The quotes in --q="a b" open in the middle of a word and do not split it. Tab and newline
    // separate words as a blank does. With Keep the codes stay as written and "100%%" is not
    // reduced to "100%".
    const Case cases[] = {
        // Inside quotes only '"', '`', '$' and '\' are escaped; other backslashes stay.
        {R"(run "C:\dir\x" "\`\$\\" --q="a b")", ExecFieldCodes::Drop, {"run", R"(C:\dir\x)", R"(`$\)", "--q=a b"}},
        {"run\t%f\n100%%", ExecFieldCodes::Drop, {"run", "100%"}},
        {R"(run %f "%F" 100%% %k)", ExecFieldCodes::Keep, {"run", "%f", "%F", "100%%", "%k"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        std::vector<std::string> words;
        EXPECT_TRUE(splitExecLine(c.exec, words, c.codes));
        EXPECT_EQ(c.words, words);
    }
    std::vector<std::string> words;
    EXPECT_FALSE(splitExecLine("run \"open", words, ExecFieldCodes::Keep));
    // "run" stood complete before the open quote was met, yet a failed split must hand back no
    // words at all.
    EXPECT_TRUE(words.empty());
    // The first word is the program, and an empty one cannot be started, even though another word
    // follows.
    EXPECT_FALSE(splitExecLine("\"\" run", words));
}

TEST_F(ShellLinkTest, WorkingFolderIsSetAndOtherLinesKept)
{
    const std::string link = env().path("desk/App.desktop");
    // The entry has no Path line yet, and a second group follows it, so the place where the new
    // line goes matters.
    dvtest::writeFile(link, "# keep me\n[Desktop Entry]\nType=Application\nExec=/opt/app/run\nName=App\n"
                            "[Desktop Action New]\nExec=/opt/app/run --new\n");
    ASSERT_EQ(kOk, setDesktopShortcutWorkingDir(link, "/opt/app"));
    ShortcutInfo out;
    ASSERT_EQ(kOk, readShortcut(link, out));
    EXPECT_EQ("/opt/app", out.workingDir);
    const std::string text = dvtest::readFile(link);
    EXPECT_NE(std::string::npos, text.find("# keep me\n"));
    // Path has to stand inside [Desktop Entry]; appended at the end of the file it would belong to
    // the action group. If Path were missing, find would give npos, the largest value, and the
    // check would fail too.
    EXPECT_LT(text.find("Path=/opt/app"), text.find("[Desktop Action New]"));

    // A second call must replace the Path line and not add another one beside it.
    ASSERT_EQ(kOk, setDesktopShortcutWorkingDir(link, "/srv"));
    ASSERT_EQ(kOk, readShortcut(link, out));
    EXPECT_EQ("/srv", out.workingDir);
    EXPECT_EQ(std::string::npos, dvtest::readFile(link).find("Path=/opt/app"));
    // No x.lnk was ever made, yet the answer is kNotSupported and not kFileNotFound.
    EXPECT_EQ(kNotSupported, setDesktopShortcutWorkingDir(env().path("x.lnk"), "/srv"));
}

TEST_F(ShellLinkTest, WindowsLinkReadsPathArgumentsIconAndFlags)
{
    lnkfixture::LnkSpec spec;
    spec.localPath = "C:\\Tools\\app.exe";
    spec.description = "My app";
    spec.workingDir = "C:\\Tools";
    spec.arguments = "--fast \"two words\"";
    spec.iconLocation = "C:\\Tools\\app.ico";
    spec.iconIndex = 3;
    spec.runAsUser = true;
    const std::string path = env().path("App.lnk");
    ASSERT_TRUE(dvtest::writeFile(path, lnkfixture::buildLnk(spec)));

    LnkInfo info;
    // The same link is read at two levels. readLnkFile keeps the icon's path and index apart,
    // while readShortcut joins them into one text, "C:\Tools\app.ico,3".
    ASSERT_EQ(kOk, readLnkFile(path, info));
    EXPECT_EQ(spec.localPath, info.target());
    EXPECT_EQ(spec.arguments, info.arguments);
    EXPECT_EQ(spec.workingDir, info.workingDir);
    EXPECT_EQ(spec.iconLocation, info.iconLocation);
    EXPECT_EQ(3, info.iconIndex);
    EXPECT_EQ(spec.description, info.description);
    EXPECT_NE(0u, info.dataFlags & kLnkRunAsUser);

    ShortcutInfo shortcut;
    ASSERT_EQ(kOk, readShortcut(path, shortcut));
    EXPECT_EQ(ShortcutKind::WindowsLink, shortcut.kind);
    EXPECT_EQ(spec.localPath, shortcut.target);
    EXPECT_EQ("C:\\Tools\\app.ico,3", shortcut.iconLocation);
}

TEST_F(ShellLinkTest, WindowsLinkWithOnlyRelativePath)
{
    lnkfixture::LnkSpec spec;
    spec.relativePath = ".\\docs\\readme.txt";
    const std::string path = env().path("Readme.lnk");
    ASSERT_TRUE(dvtest::writeFile(path, lnkfixture::buildLnk(spec)));
    LnkInfo info;
    ASSERT_EQ(kOk, readLnkFile(path, info));
    // With no local path in the link, target() falls back to the relative path, exactly as it is
    // stored and without resolving it against the link's folder.
    EXPECT_EQ(spec.relativePath, info.target());
    EXPECT_EQ(0u, info.dataFlags & kLnkRunAsUser);
}

TEST_F(ShellLinkTest, TruncatedOrForeignLinkIsRejected)
{
    lnkfixture::LnkSpec spec;
    spec.localPath = "C:\\Tools\\app.exe";
    spec.arguments = "--fast";
    spec.iconLocation = "C:\\Tools\\app.ico";
    const std::string full = lnkfixture::buildLnk(spec);
    const std::string path = env().path("Cut.lnk");
    // The header is 76 bytes long, so 0, 10 and 75 end inside it, the last of them one byte short.
    // 100 ends in the data behind it, and the last cut takes only 12 bytes off the tail, which
    // must still not pass as a whole link.
    for (std::size_t cut : {std::size_t(0), std::size_t(10), std::size_t(75), std::size_t(100), full.size() - 12}) {
        ASSERT_TRUE(dvtest::writeFile(path, full.substr(0, cut)));
        LnkInfo info;
        EXPECT_EQ(kInvalidData, readLnkFile(path, info)) << "cut at " << cut;
    }
    // Long enough to hold a header, but without the content of one, so the refusal cannot come
    // from the length.
    ASSERT_TRUE(dvtest::writeFile(path, std::string(200, 'x')));
    LnkInfo info;
    EXPECT_EQ(kInvalidData, readLnkFile(path, info));
    EXPECT_EQ(kFileNotFound, readLnkFile(env().path("missing.lnk"), info));
}

TEST_F(ShellLinkTest, LinkWhoseBlockSizesPassTheFileIsRejectedBeforeTheLibraryReadsIt)
{
    lnkfixture::LnkSpec spec;
    spec.localPath = "C:\\Tools\\app.exe";
    const std::string full = lnkfixture::buildLnk(spec);
    const std::string path = env().path("Sizes.lnk");
    // The location information follows the 0x4C-byte header; its first four
    // bytes give its size. The library would allocate whatever they claim.
    std::string huge = full;
    // Read in little-endian order these bytes are 0x0FFFFFF0, a claim of 268,435,440 bytes in a
    // tiny file. The explicit length makes the string exactly the four bytes to be replaced.
    huge.replace(0x4C, 4, std::string("\xf0\xff\xff\x0f", 4));
    // An item list flag whose 16-bit size runs past the end of the file.
    std::string list = full;
    // Only the flag in the header is set and no list is inserted, so the bytes that follow the
    // header are taken for the list's size.
    list[0x14] = char(list[0x14] | 0x1);
    const std::string cases[] = {huge, list};
    for (const std::string &bytes : cases) {
        ASSERT_TRUE(dvtest::writeFile(path, bytes));
        LnkInfo info;
        EXPECT_EQ(kInvalidData, readLnkFile(path, info));
    }
    // The untouched bytes are accepted, so the two refusals above come from the patched fields
    // alone.
    ASSERT_TRUE(dvtest::writeFile(path, full));
    LnkInfo info;
    EXPECT_EQ(kOk, readLnkFile(path, info));
}

} // namespace
