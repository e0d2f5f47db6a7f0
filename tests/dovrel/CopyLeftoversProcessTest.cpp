// The desktop program's start clears what copies, video cache builds and
// store downloads of a run that was cut off left behind, and nothing else.
#include "RunningProgram.h"

#include "platform/fs/EntryMark.h"
#include "platform/fs/HiddenCopy.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

class CopyLeftoversProcessTest : public dvtest::TempEnvTest {};

bool present(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(CopyLeftoversProcessTest, StartClearsWhatACutOffRunLeftAndKeepsTheRest)
{
    const std::string data = env().dataHome() + "/Dovrel";
    const std::string desk = env().home() + "/Desktop";
    const std::string box = env().root() + "/box folder";
    // A paste cut off on the desktop, a folder drop cut off in a box folder
    // (found through the journal), a user's own hidden file beside them.
    ASSERT_TRUE(dvtest::writeFile(desk + "/.dvpart-Ab3dE6gH9jK1", "half a paste"));
    ASSERT_TRUE(dvtest::writeFile(desk + "/note.txt", "the user's"));
    ASSERT_TRUE(dvtest::writeFile(desk + "/.dvpart-user", "the user's, not ours"));
    ASSERT_TRUE(dvtest::writeFile(box + "/.dvpart-Zz9yX8wV7uT6/sub/a.bin", "half a folder"));
    ASSERT_TRUE(dvtest::writeFile(box + "/kept.txt", "k"));
    // A data move's hidden copy left in the data folder, whose folder no journal line names.
    ASSERT_TRUE(dvtest::writeFile(data + "/.dvpart-Dd4eE5fF6gG7/data/sub/f.bin", "half a data folder"));
    // What the cut-off run noted of the entries it made, as it notes them.
    std::string journal = platform::hidden_detail::journalLine(box);
    for (const std::string &made : {desk + "/.dvpart-Ab3dE6gH9jK1", box + "/.dvpart-Zz9yX8wV7uT6",
                                    data + "/.dvpart-Dd4eE5fF6gG7"}) {
        platform::EntryMark mark;
        ASSERT_EQ(platform::markAt(AT_FDCWD, made, mark), 0);
        journal += platform::hidden_detail::journalLine("part:" + made) +
                   platform::hidden_detail::journalLine("made:" + platform::entryMarkText(mark) + " " + made);
    }
    ASSERT_TRUE(dvtest::writeFile(data + "/copies-in-progress", journal));
    // What a backup of the Desktop taken while a paste ran brings back: hidden
    // names of ours, never made by this machine's runs.
    ASSERT_TRUE(dvtest::writeFile(desk + "/.dvpart-AbCdEfGh1234/thesis.txt", "the user's thesis"));
    ASSERT_TRUE(dvtest::writeFile(desk + "/.dvpart-ZyXwVuTs9876", "restored from the backup"));
    // A video cache build and a theme download cut off.
    const std::string part = data + "/cache/wallpaper/0123.mp4.part.mp4";
    ASSERT_TRUE(dvtest::writeFile(part, "half a video"));
    const utimbuf past{1000000000, 1000000000};
    ASSERT_EQ(::utime(part.c_str(), &past), 0);
    ASSERT_TRUE(dvtest::writeFile(data + "/themes/.ocean.tmp/theme.json", "half a theme"));
    ASSERT_TRUE(dvtest::writeFile(data + "/Glimra/.stars.old/index.html", "an install set aside"));

    dvtest::RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("program.out")));
    const bool cleared = dvtest::waitSleeping(
        [&] {
            return !present(desk + "/.dvpart-Ab3dE6gH9jK1") && !present(box + "/.dvpart-Zz9yX8wV7uT6") &&
                   !present(data + "/.dvpart-Dd4eE5fF6gG7") &&
                   !present(part) && !present(data + "/themes/.ocean.tmp") && present(data + "/Glimra/stars");
        },
        60000);
    EXPECT_TRUE(cleared) << dvtest::readFile(env().path("program.out"));
    EXPECT_FALSE(present(data + "/copies-in-progress")) << "the journal starts again";
    EXPECT_EQ(dvtest::readFile(data + "/Glimra/stars/index.html"), "an install set aside");
    EXPECT_EQ(dvtest::readFile(desk + "/note.txt"), "the user's");
    EXPECT_EQ(dvtest::readFile(desk + "/.dvpart-user"), "the user's, not ours");
    EXPECT_EQ(dvtest::readFile(desk + "/.dvpart-AbCdEfGh1234/thesis.txt"), "the user's thesis");
    EXPECT_EQ(dvtest::readFile(desk + "/.dvpart-ZyXwVuTs9876"), "restored from the backup");
    EXPECT_EQ(dvtest::namesIn(box), std::vector<std::string>{"kept.txt"});
    // The start goes on to its window and ends cleanly.
    EXPECT_TRUE(program.waitReady());
    // Each removal and each hidden name left alone is in the log, with its path and why.
    const std::string log = dvtest::readFile(data + "/diag/app.log");
    for (const std::string &removed : {desk + "/.dvpart-Ab3dE6gH9jK1", box + "/.dvpart-Zz9yX8wV7uT6",
                                       data + "/.dvpart-Dd4eE5fF6gG7"}) {
        EXPECT_NE(log.find("[copies] removed " + removed + ": "), std::string::npos) << removed << "\n" << log;
    }
    for (const std::string &alone : {desk + "/.dvpart-AbCdEfGh1234", desk + "/.dvpart-ZyXwVuTs9876"}) {
        EXPECT_NE(log.find("[copies] left alone " + alone + ": no copy of this program's noted it"), std::string::npos)
            << alone << "\n" << log;
    }
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}
