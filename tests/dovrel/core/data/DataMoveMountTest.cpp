// A data-folder move onto file systems mounted for the test, each in a child
// process with a mount namespace of its own (as root, or with user
// namespaces; skipped where neither is there): a disk too small for the data,
// a disk full before the move starts, and the chosen folder mounted inside
// the data folder itself, which no path text shows.
#include "dovrel/core/data/DataMove.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/Paths.h"
#include "platform/process/Process.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *kChildVar = "DV_TEST_MOUNT_CHILD"; // the parent's test root, in the child

// The variables that place a test's world, as TestEnv sets them under its root.
const std::pair<const char *, const char *> kWorld[] = {
    {"HOME", "/home"},          {"XDG_DATA_HOME", "/data"},         {"XDG_CONFIG_HOME", "/config"},
    {"XDG_CACHE_HOME", "/cache"}, {"DOVREL_REGISTRY_DIR", "/registry"},
};

class DataMoveMountTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // The child works in its parent's world (a process of its own, so
        // that what the move starts, its log writer, is its own).
        const char *parent = std::getenv(kChildVar);
        root_ = parent ? parent : env().root();
        for (const auto &var : kWorld) {
            env().setVar(var.first, root_ + var.second);
        }
        resetDataRootCacheForTest();
        old_ = defaultDataRoot();
        mnt_ = root_ + "/mnt";
        if (parent) {
            return;
        }
        std::string piece(256u << 10, 'x');
        for (int i = 0; i < 12; ++i) { // 3 MB
            piece[0] = char('a' + i);
            ASSERT_TRUE(dvtest::writeFile(old_ + "/data/bulk/f" + std::to_string(i) + ".bin", piece));
        }
        ASSERT_TRUE(dvtest::writeFile(old_ + "/dvconfig.dat", "[settings]\n"));
        ASSERT_TRUE(platform::makeDirs(mnt_));
    }
    void TearDown() override
    {
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }

    // Runs `body` in a fresh run of this test program with a mount namespace
    // of its own, in which `mount` has been done; what the body returns is
    // the test's text. "skip" when no mount namespace can be had here.
    template <typename Mount, typename Body>
    std::string inMountNamespace(Mount mount, Body body)
    {
        const std::string result = root_ + "/child.out";
        if (std::getenv(kChildVar)) {
            const bool root = ::geteuid() == 0;
            if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount()) {
                dvtest::writeFile(result, "skip");
            } else {
                dvtest::writeFile(result, body());
            }
            std::fflush(nullptr);
            ::_exit(0);
        }
        ::unlink(result.c_str());
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter =
            std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        const std::string self = platform::ownExecutablePath();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv(kChildVar, root_.c_str(), 1);
            ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return dvtest::readFile(result);
    }

    bool mountTmpfs(const char *size)
    {
        return ::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }

    // What the move answered, and what it left.
    std::string moveAndTell(const std::string &target)
    {
        initDiagnostics(QString::fromStdString(old_));
        DataMoveFailure failure;
        QString error;
        const unsigned code = changeDataRoot(QString::fromStdString(target), &error, &failure);
        flushDiagLog();
        const std::string log = dvtest::readFile(old_ + "/diag/app.log");
        std::string out = "code=" + std::to_string(code);
        out += failure.error == platform::kDiskFull ? " disk-full" : " error=" + std::to_string(failure.error);
        out += failure.nested ? " nested" : "";
        out += failure.folder == QString::fromStdString(target) ? " folder-named" : " folder=" + failure.folder.toStdString();
        out += log.find("[config] data folder move to \"" + target + "\" refused:") != std::string::npos ? " logged"
                                                                                                          : " not-logged";
        out += log.find("not enough space on the disk") != std::string::npos ? " log-says-full" : "";
        std::size_t left = 0;
        for (const std::string &name : dvtest::namesIn(target)) {
            left += platform::isHiddenCopyName(name) ? 100 : 1;
        }
        out += " left=" + std::to_string(left);
        out += dataRoot().toStdString() == old_ ? " root-kept" : " root-changed";
        shutdownDiagnostics();
        return out;
    }

    std::string root_;
    std::string old_;
    std::string mnt_;
};

} // namespace

TEST_F(DataMoveMountTest, ADiskTooSmallForTheDataSaysTheDiskIsFullAndNamesTheFolder)
{
    const std::string target = mnt_ + "/new";
    const std::string out = inMountNamespace([&] { return mountTmpfs("1m"); }, [&] { return moveAndTell(target); });
    if (out == "skip") {
        GTEST_SKIP() << "no mount namespace here";
    }
    // The copy stopped on the full disk, named the chosen folder, left
    // nothing in it and kept the data folder in use.
    EXPECT_EQ(out, "code=6 disk-full folder-named logged log-says-full left=0 root-kept");
}

TEST_F(DataMoveMountTest, ADiskFullBeforeTheMoveSaysSoInsteadOfNotWritable)
{
    const std::string target = mnt_ + "/new";
    const std::string out = inMountNamespace(
        [&] {
            if (!mountTmpfs("256k")) {
                return false;
            }
            // Filled to the last block.
            std::string block(4096, 'f');
            for (int i = 0; dvtest::writeFile(mnt_ + "/fill" + std::to_string(i), block); ++i) {
            }
            return platform::makeDirs(target);
        },
        [&] { return moveAndTell(target); });
    if (out == "skip") {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(out, "code=5 disk-full folder-named logged log-says-full left=0 root-kept");
}

// The chosen folder lies elsewhere by every path, but is also mounted inside
// the data folder: the copy meets it there and stops, instead of copying its
// own copy into itself.
TEST_F(DataMoveMountTest, TheCopyNeverEntersItsOwnTargetMountedInsideTheDataFolder)
{
    const std::string target = root_ + "/chosen";
    ASSERT_TRUE(platform::makeDirs(target));
    ASSERT_TRUE(platform::makeDirs(old_ + "/data/bulk/view"));
    const std::string out = inMountNamespace(
        [&] { return ::mount(target.c_str(), (old_ + "/data/bulk/view").c_str(), nullptr, MS_BIND, nullptr) == 0; },
        [&] { return moveAndTell(target); });
    if (out == "skip") {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(out, "code=4 error=0 nested folder-named logged left=0 root-kept");
}

// A disk mounted inside the chosen folder, where the copy's folders must go:
// they cannot be renamed across it, so they are copied there, whole.
TEST_F(DataMoveMountTest, AMountInsideTheChosenFolderTakesItsPartOfTheCopy)
{
    const std::string target = root_ + "/chosen";
    ASSERT_TRUE(platform::makeDirs(target + "/data"));
    const std::string out = inMountNamespace(
        [&] { return ::mount("tmpfs", (target + "/data").c_str(), "tmpfs", 0, "size=16m") == 0; },
        [&] {
            const std::string told = moveAndTell(target);
            std::string files;
            for (int i = 0; i < 12; ++i) {
                const std::string copy = dvtest::readFile(target + "/data/bulk/f" + std::to_string(i) + ".bin");
                files += copy.size() == (256u << 10) && copy[0] == char('a' + i) ? "" : " f" + std::to_string(i);
            }
            return told + (files.empty() ? " all-copied" : " missing:" + files);
        });
    if (out == "skip") {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(out, "code=0 error=0 folder-named not-logged left=3 root-changed all-copied"); // data, diag, dvconfig.dat
}
