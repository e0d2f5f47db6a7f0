// The desktop program's start clears what copies, video cache builds and
// store downloads of a run that was cut off left behind, and nothing else.
#include "RunningProgram.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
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
    ASSERT_TRUE(dvtest::writeFile(data + "/copies-in-progress", box + "\n"));
    // A data move's hidden copy left in the data folder, which no journal line names.
    ASSERT_TRUE(dvtest::writeFile(data + "/.dvpart-Dd4eE5fF6gG7/data/sub/f.bin", "half a data folder"));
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
    EXPECT_EQ(dvtest::namesIn(box), std::vector<std::string>{"kept.txt"});
    // The start goes on to its window and ends cleanly.
    EXPECT_TRUE(program.waitReady());
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}
