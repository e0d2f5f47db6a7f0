// The lock-screen switch of the screen-saver page: elevated it writes the
// machine value itself; otherwise it goes through the service (a real
// `dovrel_svc run` on the test's own pipe folder), and every failure sets the
// box back.
#include "saver/SaverPageTestSupport.h"

#include "dovrel/settings/saver/LockScreenSwitch.h"
#include "dovrel/core/service/ServiceInstaller.h"
#include "platform/pipe/PipePath.h"
#include "platform/registry/Registry.h"
#include "shared/pipe/PipeFrame.h"

#include "support/ChildProcess.h"
#include "support/ModalAnswerer.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace saverpagetest {
namespace {

bool lockSwitchElevated()
{
    return true;
}
bool lockSwitchNotElevated()
{
    return false;
}

// The real client with every call counted; the install offer can be declined
// without the question, or answered yes while the service is gone again.
class LockSwitchCountingClient : public LockScreenServiceClient {
public:
    bool probe() override
    {
        ++probes;
        return LockScreenServiceClient::probe();
    }
    ServiceReply registrySet(const std::string &hive, const std::string &key, const std::string &value,
                             const std::string &type, const Json::Value &data) override
    {
        sets << QStringList{QString::fromStdString(hive), QString::fromStdString(key), QString::fromStdString(value),
                            QString::fromStdString(type), QString::number(data.isIntegral() ? data.asInt() : -1)};
        return LockScreenServiceClient::registrySet(hive, key, value, type, data);
    }
    bool ensureService(DeskSettingsDlg &page, QString *error) override
    {
        ++ensures;
        if (decline) {
            error->clear();
            return false;
        }
        if (serviceGoneAfterCheck) {
            return true;
        }
        return LockScreenServiceClient::ensureService(page, error);
    }
    bool decline = false;
    bool serviceGoneAfterCheck = false;
    int ensures = 0;
    int probes = 0;
    QList<QStringList> sets;
};

// The service the injected elevated installer starts (one test at a time).
pid_t g_lockSwitchInstalledService = 0;
dvtest::TestEnv *g_lockSwitchEnv = nullptr;

platform::Error lockSwitchInstallByStartingTheService(const std::string &, const std::vector<std::string> &args, int,
                                                      int &exitCode)
{
    exitCode = 0;
    std::string socket;
    if (args.front() == "install" && platform::pipeSocketPath(kServicePipeName, socket) == platform::kOk) {
        g_lockSwitchInstalledService = dvtest::startServiceRun(*g_lockSwitchEnv, socket);
    }
    return platform::kOk;
}

class LockScreenSwitchTest : public SaverPageTest {
protected:
    void SetUp() override
    {
        SaverPageTest::SetUp();
        setLockScreenServiceClient(&client_);
    }
    void TearDown() override
    {
        dvtest::stopServiceRun(service_);
        dvtest::stopServiceRun(g_lockSwitchInstalledService);
        g_lockSwitchInstalledService = 0;
        g_lockSwitchEnv = nullptr;
        setElevatedLauncher(nullptr);
        setServiceProgramFolder(QString());
        SaverPageTest::TearDown();
    }

    void startService()
    {
        std::string socket;
        ASSERT_EQ(platform::pipeSocketPath(kServicePipeName, socket), platform::kOk);
        service_ = dvtest::startServiceRun(env(), socket);
        ASSERT_GT(service_, 0);
    }

    // The stored value, or -1 when there is none.
    static int storedValue()
    {
        std::uint32_t value = 0;
        if (platform::Registry::getDword(platform::Hive::LocalMachine, kNoLockScreenKey, kNoLockScreenValue, value) !=
            platform::kOk) {
            return -1;
        }
        return static_cast<int>(value);
    }

    LockSwitchCountingClient client_;
    pid_t service_ = 0;
};

TEST_F(LockScreenSwitchTest, ElevatedWritesTheValueWithoutTheService)
{
    startService(); // running, and still never asked
    setElevationProbe(&lockSwitchElevated);
    DeskSettingsDlg *page = openPage();
    EXPECT_FALSE(page->noLockScreenBox->isChecked());
    EXPECT_EQ(page->noLockScreenBox->toolTip(), QStringLiteral("锁定后不再先显示锁屏壁纸页，省去一次点击。"));
    QWidget *row = page->noLockScreenBox->parentWidget();
    EXPECT_EQ(row->toolTip(), QStringLiteral("设置需要管理员权限"));
    EXPECT_NE(row->findChild<QWidget *>(QStringLiteral("adminMark")), nullptr);
    dvtest::ModalAnswerer boxes;
    page->noLockScreenBox->click();
    EXPECT_EQ(storedValue(), 1);
    EXPECT_TRUE(page->noLockScreenBox->isChecked());
    page = openPage();
    EXPECT_TRUE(page->noLockScreenBox->isChecked());
    page->noLockScreenBox->click();
    EXPECT_EQ(storedValue(), 0); // written as 0, not deleted
    EXPECT_FALSE(openPage()->noLockScreenBox->isChecked());
    EXPECT_EQ(client_.ensures, 0);
    EXPECT_EQ(client_.probes, 0);
    EXPECT_TRUE(client_.sets.isEmpty());
    EXPECT_EQ(boxes.dialogCount(), 0);
}

TEST_F(LockScreenSwitchTest, NotElevatedSendsOneRegistrySetThroughTheRunningService)
{
    startService();
    setElevationProbe(&lockSwitchNotElevated);
    DeskSettingsDlg *page = openPage();
    dvtest::ModalAnswerer boxes;
    page->noLockScreenBox->click();
    EXPECT_EQ(client_.ensures, 1);
    EXPECT_EQ(client_.probes, 1);
    ASSERT_EQ(client_.sets.size(), 1);
    EXPECT_EQ(client_.sets[0], (QStringList{QStringLiteral("HKLM"),
                                            QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization"),
                                            QStringLiteral("NoLockScreen"), QStringLiteral("dword"),
                                            QStringLiteral("1")}));
    EXPECT_EQ(storedValue(), 1);
    EXPECT_TRUE(page->noLockScreenBox->isChecked());
    page->noLockScreenBox->click();
    EXPECT_EQ(storedValue(), 0);
    EXPECT_FALSE(page->noLockScreenBox->isChecked());
    EXPECT_EQ(boxes.dialogCount(), 0);
}

TEST_F(LockScreenSwitchTest, FailuresSetTheBoxBack)
{
    setElevationProbe(&lockSwitchNotElevated);
    DeskSettingsDlg *page = openPage();
    {
        // The service went away after the page's check: the box goes back and the warning says so.
        client_.serviceGoneAfterCheck = true;
        dvtest::ModalAnswerer boxes;
        page->noLockScreenBox->click();
        EXPECT_FALSE(page->noLockScreenBox->isChecked());
        ASSERT_EQ(boxes.dialogCount(), 1);
        EXPECT_EQ(boxes.dialogTitles().at(0), QStringLiteral("Dovrel"));
        EXPECT_EQ(boxes.dialogTexts().at(0), QStringLiteral("修改锁屏设置失败：\nDovrel 服务未运行"));
    }
    {
        // The user declined the service: back, and nothing is shown.
        client_.serviceGoneAfterCheck = false;
        client_.decline = true;
        dvtest::ModalAnswerer boxes;
        page->noLockScreenBox->click();
        EXPECT_FALSE(page->noLockScreenBox->isChecked());
        QTest::qWait(50);
        EXPECT_EQ(boxes.dialogCount(), 0);
    }
    EXPECT_TRUE(client_.sets.isEmpty());
    EXPECT_EQ(storedValue(), -1);

    // Without the page's rights step, the switch itself reports the missing service.
    QString error;
    EXPECT_FALSE(setNoLockScreen(true, &error));
    EXPECT_EQ(error, QStringLiteral("Dovrel 服务未运行"));
    EXPECT_FALSE(setNoLockScreen(true, nullptr));
}

TEST_F(LockScreenSwitchTest, MissingServiceIsOfferedForInstallAndThenWritesTheValue)
{
    setElevationProbe(&lockSwitchNotElevated);
    DeskSettingsDlg *page = openPage();
    const QString question = QStringLiteral("修改这个设置需要 Dovrel 服务（以系统权限运行）。");
    {
        // "取消": only the question was shown and the box is back.
        dvtest::ModalAnswerer boxes(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
        page->noLockScreenBox->click();
        EXPECT_FALSE(page->noLockScreenBox->isChecked());
        QTest::qWait(50);
        ASSERT_EQ(boxes.dialogCount(), 1);
        EXPECT_EQ(boxes.dialogTexts().at(0), question);
    }
    EXPECT_TRUE(client_.sets.isEmpty());
    EXPECT_EQ(storedValue(), -1);

    // "安装服务": the installer (the real service started in its place) runs, the
    // service comes up and takes the registry.set.
    QFile placeholder(QString::fromStdString(env().path("app/dovrel_svc")));
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();
    setServiceProgramFolder(QString::fromStdString(env().path("app")));
    g_lockSwitchEnv = &env();
    setElevatedLauncher(&lockSwitchInstallByStartingTheService);
    {
        dvtest::ModalAnswerer boxes(dvtest::ModalAnswerer::clickButton(QStringLiteral("安装服务")),
                                    dvtest::ModalAnswerer::closeMenu());
        page->noLockScreenBox->click();
        ASSERT_GT(g_lockSwitchInstalledService, 0);
        EXPECT_TRUE(page->noLockScreenBox->isChecked());
        ASSERT_EQ(boxes.dialogCount(), 1);
        EXPECT_EQ(boxes.dialogTexts().at(0), question);
    }
    EXPECT_EQ(client_.ensures, 2);
    ASSERT_EQ(client_.sets.size(), 1);
    EXPECT_EQ(storedValue(), 1);
}

TEST_F(LockScreenSwitchTest, ElevatedWriteFailureShowsTheErrorCodeAndSetsTheBoxBack)
{
    setElevationProbe(&lockSwitchElevated);
    DeskSettingsDlg *page = openPage();
    // The registry folder is a file now: nothing can be written.
    const std::string blocked = env().path("blocked");
    ASSERT_TRUE(dvtest::writeFile(blocked, "x"));
    env().setVar("DOVREL_REGISTRY_DIR", blocked);
    dvtest::ModalAnswerer boxes;
    page->noLockScreenBox->click();
    EXPECT_FALSE(page->noLockScreenBox->isChecked());
    ASSERT_EQ(boxes.dialogCount(), 1);
    EXPECT_TRUE(boxes.dialogTexts().at(0).startsWith(QStringLiteral("修改锁屏设置失败：\nerr=")))
        << boxes.dialogTexts().at(0).toStdString();
    EXPECT_EQ(client_.ensures, 0);
}

} // namespace
} // namespace saverpagetest
