#include "CleanTestUtil.h"

#include "support/TestEnv.h"

#include <QString>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace cleantest {

void makeFile(const std::string &path, size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(dvtest::writeFile(path, std::string(size, 'x'))) << path;
}

void setAgeHours(const std::string &path, double hours)
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2];
    times[0] = now;
    times[1] = now;
    times[1].tv_sec -= static_cast<time_t>(hours * 3600.0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path << " " << errno;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

dvclean::CleanRule absRule(const std::string &root, const QStringList &targets)
{
    dvclean::CleanRule rule;
    rule.id = QStringLiteral("test.rule");
    rule.title_en = QStringLiteral("Test rule");
    rule.roots << dvclean::CleanRuleRoot{QStringLiteral("ABS"), QString::fromStdString(root)};
    rule.targets = targets;
    return rule;
}

} // namespace cleantest
