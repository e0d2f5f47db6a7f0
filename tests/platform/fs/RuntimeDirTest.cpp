/*
 * Checks which folder runtimeDir() settles on. With XDG_RUNTIME_DIR unset it is a folder under
 * TMPDIR named after the user id, made private to the caller; where that name is taken by a link
 * or another user's folder, the same name with -1 is used.
 */
#include "platform/fs/KnownFolders.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

class RuntimeDirTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        tmp_ = env().path("tmp");
        ::mkdir(tmp_.c_str(), 01777);
        env().setVar("TMPDIR", tmp_);
        env().unsetVar("XDG_RUNTIME_DIR");
        base_ = tmp_ + "/dovrel-runtime-" + std::to_string(::getuid());
    }
    static bool isOurPrivateFolder(const std::string &dir)
    {
        struct stat st {};
        // lstat does not follow a link, so a link to a private folder fails here. Any group or
        // other bit fails too: 0755 & 077 is 055.
        return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
               && (st.st_mode & 077) == 0;
    }
    std::string tmp_;
    std::string base_;
};

} // namespace

TEST_F(RuntimeDirTest, WithoutXdgRuntimeDirAPrivateFolderInTheTempFolder)
{
    EXPECT_EQ(runtimeDir(), base_);
    EXPECT_TRUE(isOurPrivateFolder(base_));
    // A folder of ours that others may enter is closed.
    ::chmod(base_.c_str(), 0755);
    EXPECT_EQ(runtimeDir(), base_);
    EXPECT_TRUE(isOurPrivateFolder(base_));

    // The set variable wins over base_, which still exists, and loses its trailing slash.
    env().setVar("XDG_RUNTIME_DIR", "/run/user/4242/");
    EXPECT_EQ(runtimeDir(), "/run/user/4242");
}

TEST_F(RuntimeDirTest, ANameTakenFirstByALinkIsSkipped)
{
    const std::string elsewhere = env().path("elsewhere");
    ::mkdir(elsewhere.c_str(), 0777);
    ASSERT_EQ(::symlink(elsewhere.c_str(), base_.c_str()), 0);
    const std::string dir = runtimeDir();
    EXPECT_EQ(dir, base_ + "-1");
    EXPECT_TRUE(isOurPrivateFolder(dir));
    EXPECT_EQ(runtimeDir(), dir); // every call settles on the same folder
}

TEST_F(RuntimeDirTest, ANameTakenFirstByAnotherUserIsSkipped)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    ::mkdir(base_.c_str(), 0777);
    ::chmod(base_.c_str(), 0777);
    // A folder of ours this open would be closed and used, so the owner alone decides here.
    ASSERT_EQ(::chown(base_.c_str(), 65534, 65534), 0);
    const std::string dir = runtimeDir();
    EXPECT_EQ(dir, base_ + "-1");
    EXPECT_TRUE(isOurPrivateFolder(dir));
}
