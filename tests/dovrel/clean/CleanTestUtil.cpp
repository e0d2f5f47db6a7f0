/*
 * Backs the cleaning tests with a process probe and with builders for files, ages and rules. The
 * fixture installs the probe in the cleaning engine before each test and takes it out afterwards;
 * the engine then asks it whether a named program runs. The probe reads /proc and accepts direct
 * children of the test process only.
 */
#include "CleanTestUtil.h"

#include "support/TestEnv.h"

#include "dovrel/clean/CleanEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QString>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace cleantest {

namespace {

// True when a child of this process goes by one of the names (its program's
// file name or the first word of its command line; case ignored, a listed
// ".exe" suffix ignored), as the program's own look-up decides.
bool childProcessRunning(const QStringList &imageNames)
{
    QStringList wanted;
    for (QString name : imageNames) {
        name = name.trimmed();
        // Rules may use Windows image names, so "tool.exe" is looked up as "tool".
        if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
            name.chop(4);
        }
        if (!name.isEmpty()) {
            wanted << name;
        }
    }
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        // The program name stands in parentheses and may itself contain blanks or a closing one,
        // so the last one counts. From "42 (a) b) S 7 ..." the rest is "S 7 ...", and field 1 is
        // the parent id 7.
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 2 || QString::fromLatin1(fields.at(1)) != self) {
            continue; // fields: state, ppid, ...
        }
        QStringList names{QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName()};
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly)) {
            names << QFileInfo(QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0))).fileName();
        }
        for (const QString &have : names) {
            for (const QString &name : wanted) {
                // Either name can be empty, for instance when the link cannot be read; an empty
                // one never matches.
                if (!have.isEmpty() && have.compare(name, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

void CleanEnvTest::installChildProcessProbe()
{
    dvclean::setProcessProbeForTest(&childProcessRunning);
}

void CleanEnvTest::removeChildProcessProbe()
{
    dvclean::setProcessProbeForTest(nullptr);
}

void makeFile(const std::string &path, size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(dvtest::writeFile(path, std::string(size, 'x'))) << path;
}

void setAgeHours(const std::string &path, double hours)
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2];
    times[0] = now;
    times[1] = now;
    // Only the modification time moves back: 1.5 hours give 5400 seconds, and the access time
    // stays at now.
    times[1].tv_sec -= static_cast<time_t>(hours * 3600.0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path << " " << errno;
}

bool exists(const std::string &path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link still counts as existing.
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
