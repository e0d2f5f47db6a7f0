// The lock-screen switch of the screen-saver page: elevated it writes the
// machine value itself; otherwise it goes through the service (a real
// `dovrel_svc run` on the test's own pipe folder), and every failure sets the
// box back.
#include "saver/SaverPageTestSupport.h"

#include "dovrel/settings/saver/LockScreenSwitch.h"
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

// The stand-in client with every call counted (and the install offer declined on request).
class LockSwitchCountingClient : public seam_service::ServiceClient {
public:
    bool probe(int timeoutMs) override
    {
        probes << timeoutMs;
        return ServiceClient::probe(timeoutMs);
    }
    seam_service::ServiceReply registrySet(const QString &hive, const QString &key, const QString &value,
                                           const QString &type, const QJsonValue &data) override
    {
        sets << QStringList{hive, key, value, type, QString::number(data.toInt(-1))};
        return ServiceClient::registrySet(hive, key, value, type, data);
    }
    bool ensureService(QWidget *parent, QString *error) override
    {
        ++ensures;
        if (decline) {
            error->clear();
            return false;
        }
        return ServiceClient::ensureService(parent, error);
    }
    bool decline = false;
    int ensures = 0;
    QList<int> probes;
    QList<QStringList> sets;
};

class LockScreenSwitchTest : public SaverPageTest {
protected:
    void SetUp() override
    {
        SaverPageTest::SetUp();
        seam_service::setServiceClient(&client_);
    }
    void TearDown() override
    {
        dvtest::stopServiceRun(service_);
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
    EXPECT_TRUE(client_.probes.isEmpty());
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
    EXPECT_EQ(client_.probes, QList<int>{300});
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
        // No service: the box goes back and the warning says so.
        dvtest::ModalAnswerer boxes;
        page->noLockScreenBox->click();
        EXPECT_FALSE(page->noLockScreenBox->isChecked());
        ASSERT_EQ(boxes.dialogCount(), 1);
        EXPECT_EQ(boxes.dialogTitles().at(0), QStringLiteral("Dovrel"));
        EXPECT_EQ(boxes.dialogTexts().at(0), QStringLiteral("修改锁屏设置失败：\nDovrel 服务未运行"));
    }
    {
        // The user declined the service: back, and nothing is shown.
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

TEST(LockScreenReplyTextTest, ReplyTextCarriesCodeSystemTextAndMessage)
{
    seam_service::ServiceReply reply;
    reply.ok = true;
    EXPECT_EQ(reply.toText(), QStringLiteral("成功"));
    reply.ok = false;
    reply.err = 5;
    reply.msg = QStringLiteral("key not allowed");
    EXPECT_EQ(reply.toText(), QStringLiteral("err=5（%1） key not allowed")
                                  .arg(QString::fromStdString(platform::errorText(5))));
}

} // namespace
} // namespace saverpagetest
