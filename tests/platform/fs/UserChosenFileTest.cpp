// A save dialog's target is written where the user meant it: through the
// user's own link, never into a pipe, and every refusal comes at once.
#include "platform/fs/UserChosenFile.h"

#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;
namespace fs = std::filesystem;

const std::string kOld = "an older and much longer text of the user's";

class UserChosenFileTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        folder = env().path("exports");
        fs::create_directories(folder + "/real");
    }
    std::string folder;
};

TEST_F(UserChosenFileTest, TheUsersLinkStaysALinkAndItsFileTakesTheText)
{
    struct Row {
        const char *what;
        const char *linkTarget; // relative to the folder, as a user's own link is often made
        bool targetExists;
    };
    const Row rows[] = {
        // The case: todo.txt -> real/todo-real.txt, emptied and written.
        {"a link to the user's file", "real/todo-real.txt", true},
        // A link to a file not made yet: the file comes into being where the link points.
        {"a link to nothing yet", "real/later.txt", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string real = folder + "/" + row.linkTarget;
        const std::string link = folder + "/todo.txt";
        ::unlink(link.c_str());
        if (row.targetExists) {
            ASSERT_TRUE(dvtest::writeFile(real, kOld));
            ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
        }
        ASSERT_EQ(::symlink(row.linkTarget, link.c_str()), 0);
        ASSERT_EQ(writeUserChosenFile(link, std::string("- [ ] milk\n")), kOk);
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        EXPECT_EQ(dvtest::readFile(real), "- [ ] milk\n");
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        if (row.targetExists) {
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "the user's file keeps its mode";
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
            << "nothing beside: no temporary file, no second file";
    }
}

TEST_F(UserChosenFileTest, WhatIsNoFileIsRefusedAtOnceAndNeverWritten)
{
    const std::string pipe = folder + "/pipe.txt";
    fifoguard::FifoGuard unread(pipe, std::chrono::seconds(10));
    ASSERT_TRUE(unread.created());
    EXPECT_EQ(writeUserChosenFile(pipe, std::string("x")), kInvalidData) << "a pipe nobody reads";
    {
        // A pipe somebody reads would take the bytes: refused before any is written.
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        EXPECT_EQ(writeUserChosenFile(pipe, std::string("x")), kInvalidData) << "a pipe being read";
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing came through";
        ::close(reader);
    }
    EXPECT_TRUE(unread.finish()) << "no write waited on the pipe";
    const std::string linkToPipe = folder + "/pipe-link.txt";
    ASSERT_EQ(::symlink(pipe.c_str(), linkToPipe.c_str()), 0);
    EXPECT_EQ(writeUserChosenFile(linkToPipe, std::string("x")), kInvalidData) << "a link to a pipe";
    EXPECT_EQ(writeUserChosenFile(folder + "/real", std::string("x")), kAccessDenied) << "a folder";
    EXPECT_EQ(writeUserChosenFile(folder + "/missing/x.txt", std::string("x")), kFileNotFound) << "a missing folder";
    EXPECT_EQ(writeUserChosenFile("", std::string("x")), kInvalidParameter);
}

} // namespace
