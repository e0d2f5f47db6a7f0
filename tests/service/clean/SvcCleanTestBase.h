#pragma once
// A service with its own rule folder, emulated Windows folder (W) and
// program-data folder (P), all inside the test's temporary root: every
// built-in rule path and every rule the tests write lies below it.
#include "ServiceOpsTestBase.h"
#include "platform/fs/Paths.h"
#include "service/clean/SvcCleanRules.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

class SvcCleanTest : public ServiceOpsTest {
protected:
    void SetUp() override
    {
        ServiceOpsTest::SetUp();
        // The built-in browser table must not find a folder of this machine.
        env().unsetVar("ProgramFiles");
        env().unsetVar("ProgramFiles(x86)");
        ruleDir_ = env().root() + "/svc";
        platform::makeDirs(ruleDir_);
        ResetCleanRules(ruleDir_);
    }
    void TearDown() override
    {
        for (const std::string &path : immutable_) {
            setInodeFlags(path, 0);
        }
        ResetCleanRules();
        ServiceOpsTest::TearDown();
    }

    std::string w(const std::string &rel) { return env().root() + "/windows/" + rel; }
    std::string p(const std::string &rel) { return env().root() + "/programdata/" + rel; }
    std::string ruleFile() { return ruleDir_ + "/clean_rules.json"; }
    void writeRules(const std::string &json)
    {
        ASSERT_TRUE(dvtest::writeFile(ruleFile(), json));
        ResetCleanRules(ruleDir_);
    }

    // A file of `size` bytes whose last write lies `ageSeconds` back.
    static void makeFile(const std::string &path, std::size_t size = 10, long ageSeconds = 0)
    {
        ASSERT_TRUE(dvtest::writeFile(path, std::string(size, 'x'))) << path;
        if (ageSeconds != 0) {
            setAge(path, ageSeconds);
        }
    }
    static void setAge(const std::string &path, long ageSeconds)
    {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - ageSeconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    static bool exists(const std::string &path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    // Sets the file's inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL); false when
    // the filesystem or the user cannot.
    bool setInodeFlags(const std::string &path, int flags)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        if (ok && flags != 0) {
            immutable_.push_back(path);
        }
        return ok;
    }

    static Json::Value request(const std::string &op, const std::string &args)
    {
        return call(R"({"id":1,"op":")" + op + R"(","args":)" + args + "}");
    }

    std::string ruleDir_;
    std::vector<std::string> immutable_;
};
