// The desktop program's start clears what copies, video cache builds and
// store downloads of a run that was cut off left behind, and the note pictures
// it stored that no note names, as its journal says, and nothing else.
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
#include <vector>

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
    // A video cache build, a theme download and a preset's swap cut off, and
    // a note picture stored that no note names: noted as the run noted them.
    const std::string part = data + "/cache/wallpaper/0123.mp4.part.mp4";
    ASSERT_TRUE(dvtest::writeFile(part, "half a video"));
    ASSERT_TRUE(dvtest::writeFile(data + "/themes/.ocean.tmp/theme.json", "half a theme"));
    ASSERT_TRUE(dvtest::writeFile(data + "/Glimra/.stars.old/index.html", "an install set aside"));
    const std::string picture = data + "/data/note_images/img_1_0.png";
    ASSERT_TRUE(dvtest::writeFile(picture, "a picture no note names"));
    for (const std::string &made : {part, data + "/themes/.ocean.tmp", data + "/Glimra/.stars.old", picture}) {
        platform::EntryMark mark;
        ASSERT_EQ(platform::markAt(AT_FDCWD, made, mark), 0);
        journal += platform::hidden_detail::journalLine("made:" + platform::entryMarkText(mark) + " " + made);
    }
    ASSERT_TRUE(dvtest::writeFile(data + "/copies-in-progress", journal));
    // What a backup of the Desktop taken while a paste ran brings back: hidden
    // names of ours, never made by this machine's runs.
    ASSERT_TRUE(dvtest::writeFile(desk + "/.dvpart-AbCdEfGh1234/thesis.txt", "the user's thesis"));
    ASSERT_TRUE(dvtest::writeFile(desk + "/.dvpart-ZyXwVuTs9876", "restored from the backup"));
    // The same for the other names a start clears: restored or put there by
    // hand, whatever their names, they stay.
    const std::vector<std::string> kept = {data + "/cache/wallpaper/4567.mp4.part.mp4",
                                           data + "/themes/.forest.tmp/theme.json",
                                           data + "/Glimra/.rain.old/index.html",
                                           data + "/data/note_images/img_2_0.png"};
    for (const std::string &path : kept) {
        ASSERT_TRUE(dvtest::writeFile(path, "the user's"));
    }

    dvtest::RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("program.out")));
    const bool cleared = dvtest::waitSleeping(
        [&] {
            return !present(desk + "/.dvpart-Ab3dE6gH9jK1") && !present(box + "/.dvpart-Zz9yX8wV7uT6") &&
                   !present(data + "/.dvpart-Dd4eE5fF6gG7") && !present(part) &&
                   !present(data + "/themes/.ocean.tmp") && present(data + "/Glimra/stars") && !present(picture);
        },
        60000);
    EXPECT_TRUE(cleared) << dvtest::readFile(env().path("program.out"));
    // The journal starts again: what the copies' sweep removed is no longer
    // noted (what other clean-ups remove after it is dropped at the next start).
    EXPECT_EQ(dvtest::readFile(data + "/copies-in-progress").find(".dvpart-"), std::string::npos)
        << dvtest::readFile(data + "/copies-in-progress");
    EXPECT_EQ(dvtest::readFile(data + "/Glimra/stars/index.html"), "an install set aside");
    EXPECT_EQ(dvtest::readFile(desk + "/note.txt"), "the user's");
    EXPECT_EQ(dvtest::readFile(desk + "/.dvpart-user"), "the user's, not ours");
    EXPECT_EQ(dvtest::readFile(desk + "/.dvpart-AbCdEfGh1234/thesis.txt"), "the user's thesis");
    EXPECT_EQ(dvtest::readFile(desk + "/.dvpart-ZyXwVuTs9876"), "restored from the backup");
    EXPECT_EQ(dvtest::namesIn(box), std::vector<std::string>{"kept.txt"});
    for (const std::string &path : kept) {
        EXPECT_EQ(dvtest::readFile(path), "the user's") << path;
    }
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
    for (const std::string &line :
         {"[video] removed " + part + ": ", "[store] removed " + data + "/themes/.ocean.tmp: ",
          "[store] gave " + data + "/Glimra/.stars.old its name " + data + "/Glimra/stars back",
          "[notes] removed " + picture + ": ", "[video] left alone " + kept[0] + ": ",
          "[store] left alone " + data + "/themes/.forest.tmp: ", "[store] left alone " + data + "/Glimra/.rain.old: ",
          "[notes] left alone, named by no note but no note of this program's noted it in its journal: " + kept[3]}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}
