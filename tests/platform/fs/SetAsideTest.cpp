/*
 * Checks that setting something aside renames it within its folder under the first free name and
 * reports that name in movedTo. Regular files are told apart by content, other kinds by their
 * lstat type.
 */
#include "platform/fs/SetAside.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::setAsideFile;

class SetAsideTest : public dvtest::TempEnvTest {};

TEST_F(SetAsideTest, EachCopyGetsTheNextFreeNumberAndNothingIsReplaced)
{
    const std::string file = env().path("store/doc.json");
    // Numbers start with the second copy and go before the suffix: the third doc.json becomes
    // doc.json.2.corrupt.
    const std::vector<std::string> expected = {file + ".corrupt", file + ".1.corrupt", file + ".2.corrupt"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(dvtest::writeFile(file, "copy " + std::to_string(i)));
        std::string movedTo;
        ASSERT_EQ(setAsideFile(file, ".corrupt", movedTo), platform::kOk);
        EXPECT_EQ(movedTo, expected[i]);
    }
    // Read only after all moves, so a later copy that replaced an earlier one would show.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dvtest::readFile(expected[i]), "copy " + std::to_string(i));
    }
    struct stat st {};
    EXPECT_NE(::lstat(file.c_str(), &st), 0);
}

TEST_F(SetAsideTest, PipesFoldersAndLinksAreMovedAsTheyAre)
{
    env().path("store/.keep"); // makes the folder
    const std::string fifo = env().root() + "/store/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = env().root() + "/store/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string link = env().root() + "/store/link";
    // The target does not exist, so the move succeeds only if the link itself is moved, not
    // followed.
    ASSERT_EQ(::symlink("/nowhere", link.c_str()), 0);
    struct stat st {};
    std::string movedTo;
    ASSERT_EQ(setAsideFile(fifo, ".x", movedTo), platform::kOk);
    ASSERT_EQ(::lstat(movedTo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(setAsideFile(folder, ".x", movedTo), platform::kOk);
    ASSERT_EQ(::lstat(movedTo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(setAsideFile(link, ".x", movedTo), platform::kOk);
    ASSERT_EQ(::lstat(movedTo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // movedTo still holds the link's new name here, so finding it empty shows that a failure
    // clears it.
    EXPECT_NE(setAsideFile(env().root() + "/store/missing", ".x", movedTo), platform::kOk);
    EXPECT_TRUE(movedTo.empty());
}

} // namespace
