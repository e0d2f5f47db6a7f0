// Opening a file the unpacking writes: what lies at its name decides.
#include "shared/update/install/InstallFileOps.h"

#include "support/TestEnv.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using update_engine::createFileForWrite;

struct OpenCase {
    const char *what;
    // Puts something at `path`; `outside` is a file beside the test folder a link may point at.
    void (*place)(const std::string &path, const std::string &outside);
    bool opens;
    const char *contentAfterWrite; // the file's text after "new" was written (when it opens)
};

const OpenCase kOpenCases[] = {
    // Nothing there: a new file.
    {"nothing", [](const std::string &, const std::string &) {}, true, "new"},
    // A file with bytes from an earlier version is emptied first, not written over in part.
    {"a longer file",
     [](const std::string &path, const std::string &) { ASSERT_TRUE(dvtest::writeFile(path, "old and longer")); },
     true, "new"},
    // An empty file needs no truncation and is simply written.
    {"an empty file", [](const std::string &path, const std::string &) { ASSERT_TRUE(dvtest::writeFile(path, "")); },
     true, "new"},
    // A link is never followed: what it points at stays as it was.
    {"a link",
     [](const std::string &path, const std::string &outside) { ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); },
     false, nullptr},
    // A named pipe nobody reads would hold the open: refused at once.
    {"a named pipe", [](const std::string &path, const std::string &) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     false, nullptr},
    // A folder is no file to write.
    {"a folder", [](const std::string &path, const std::string &) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
     false, nullptr},
};

TEST(InstallFileOpsTest, OnlyARegularFileOrNothingIsOpenedAndItStartsEmpty)
{
    for (const OpenCase &row : kOpenCases) {
        SCOPED_TRACE(row.what);
        dvtest::TestEnv env;
        const std::string path = env.path("unpacked.txt");
        const std::string outside = env.path("outside.txt");
        ASSERT_TRUE(dvtest::writeFile(outside, "keep me"));
        row.place(path, outside);
        std::string error;
        const int fd = createFileForWrite(path, false, error);
        EXPECT_EQ(fd >= 0, row.opens) << error;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
            EXPECT_EQ(dvtest::readFile(path), row.contentAfterWrite);
        } else {
            EXPECT_EQ(error.rfind("创建文件失败：" + path, 0), 0u) << error;
        }
        EXPECT_EQ(dvtest::readFile(outside), "keep me");
    }
}

TEST(InstallFileOpsTest, AnEmptiedFileTakesTheExecutableBitsOfTheNewOne)
{
    dvtest::TestEnv env;
    const std::string path = env.path("tool");
    ASSERT_TRUE(dvtest::writeFile(path, "#!/bin/sh\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    const int fd = createFileForWrite(path, true, error);
    ASSERT_GE(fd, 0) << error;
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u) << "read and write bits kept, the executable bits of the package";
    EXPECT_EQ(st.st_size, 0);
}

} // namespace
