// Installing and removing the service: a missing program, scripted outcomes
// of the elevated start, and the real dovrel_svc installed and removed.
#include "dovrel/core/service/ServiceInstaller.h"
#include "support/SvcClientRunningService.h"

#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/process/Elevation.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One start request as the scripted launcher received it, kept so a test can check the program and
// arguments afterwards.
struct SvcInstallerCall {
    std::string program;
    std::vector<std::string> args;
};
// The scripted launcher is a plain function with no object behind it, so its record and its
// answers live at namespace scope. SetUp empties only the record; a test that reaches the launcher
// sets both answers itself.
std::vector<SvcInstallerCall> g_svcInstallerCalls;
platform::Error g_svcInstallerResult = platform::kOk;
int g_svcInstallerExit = 0;

platform::Error svcInstallerLauncher(const std::string &program, const std::vector<std::string> &args, int timeoutMs,
                                     int &exitCode)
{
    // Checked on every call, so installing and uninstalling must both ask for 60 seconds.
    EXPECT_EQ(timeoutMs, 60000);
    g_svcInstallerCalls.push_back({program, args});
    exitCode = g_svcInstallerExit;
    return g_svcInstallerResult;
}

class ServiceInstallerTest : public SvcClientRunningService {
protected:
    void SetUp() override
    {
        SvcClientRunningService::SetUp();
        g_svcInstallerCalls.clear();
        folder_ = QString::fromStdString(env().path("app"));
        QDir().mkpath(folder_);
        setServiceProgramFolder(folder_);
    }
    void TearDown() override
    {
        // Both overrides are set through free functions and would outlast the fixture, so they are
        // undone here for the tests that follow.
        setServiceProgramFolder(QString());
        setElevatedLauncher(nullptr);
        SvcClientRunningService::TearDown();
    }
    // An empty file is enough: the installer only has to find it, and the scripted launcher never
    // runs it.
    void placeProgram()
    {
        QFile file(folder_ + QStringLiteral("/dovrel_svc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString folder_;
};

TEST_F(ServiceInstallerTest, MissingProgramIsReportedBeforeAnyPrompt)
{
    setElevatedLauncher(&svcInstallerLauncher);
    QString error;
    EXPECT_FALSE(installService(&error));
    EXPECT_EQ(error, QStringLiteral("找不到 %1/dovrel_svc，请确认它和主程序在同一目录").arg(folder_));
    EXPECT_FALSE(uninstallService(&error));
    EXPECT_EQ(error, QStringLiteral("找不到 %1/dovrel_svc").arg(folder_));
    // The launcher was ready and still got no call, so the lookup comes before the elevated start.
    EXPECT_TRUE(g_svcInstallerCalls.empty());
}

TEST_F(ServiceInstallerTest, LaunchOutcomesBecomeTheirTexts)
{
    placeProgram();
    setElevatedLauncher(&svcInstallerLauncher);
    // start is what the launcher returns and exit is the program's exit code. With kOk and 5 the
    // start worked but the program failed, giving the system text for 5 plus "err=5"; 255 has no
    // text, so only the number is shown.
    const struct {
        platform::Error start;
        int exit;
        bool ok;
        const char *install;
        const char *uninstall;
    } cases[] = {
        {platform::kOk, 0, true, "", ""},
        {platform::kCancelled, -1, false, "已取消（需要管理员权限才能安装服务）", "已取消"},
        {platform::kFileNotFound, -1, false, "启动安装程序失败：系统找不到指定的文件。", "启动卸载程序失败：系统找不到指定的文件。"},
        {platform::kOk, 5, false, "安装失败：拒绝访问。（err=5）", "卸载失败：拒绝访问。（err=5）"},
        {platform::kOk, platform::kStillActive, false, "安装失败：没有可用的数据了。（err=259）",
         "卸载失败：没有可用的数据了。（err=259）"},
        {platform::kOk, 255, false, "安装失败：（err=255）", "卸载失败：（err=255）"},
    };
    for (const auto &c : cases) {
        g_svcInstallerResult = c.start;
        g_svcInstallerExit = c.exit;
        QString error;
        EXPECT_EQ(installService(&error), c.ok) << c.install;
        EXPECT_EQ(error, QString::fromUtf8(c.install));
        // Cleared so that the install text cannot pass for the uninstall text; success must leave
        // it empty.
        error.clear();
        EXPECT_EQ(uninstallService(&error), c.ok) << c.uninstall;
        EXPECT_EQ(error, QString::fromUtf8(c.uninstall));
    }
    // Six rows, each installing and then uninstalling, make 12 calls: even indexes are installs,
    // odd ones uninstalls.
    ASSERT_EQ(g_svcInstallerCalls.size(), 12u);
    EXPECT_EQ(g_svcInstallerCalls[0].program, (folder_ + QStringLiteral("/dovrel_svc")).toStdString());
    EXPECT_EQ(g_svcInstallerCalls[0].args, (std::vector<std::string>{"install", "--client", exePath().toStdString()}));
    EXPECT_EQ(g_svcInstallerCalls[1].args, std::vector<std::string>{"uninstall"});
}

TEST_F(ServiceInstallerTest, RealServiceIsInstalledAndRemoved)
{
    // Replaces the empty folder from SetUp with the one holding the built program. No launcher is
    // set, so the real start is used.
    setServiceProgramFolder(QString::fromStdString(platform::parentPath(dvtest::builtProgram("dovrel_svc"))));
    QString error;
    ASSERT_TRUE(installService(&error)) << error.toStdString();
    // A finished install does not mean the service answers yet, so it is polled for up to 60
    // seconds. After the uninstall it must be gone at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return probeService(); }, 60000));
    ASSERT_TRUE(uninstallService(&error)) << error.toStdString();
    EXPECT_FALSE(probeService());
    EXPECT_FALSE(platform::Registry::keyExists(platform::Hive::LocalMachine,
                                               platform::ServiceControl::serviceKey("DovrelSvc")));
}

} // namespace
