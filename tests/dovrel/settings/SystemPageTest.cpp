// The system page: the rule that picks the way a tweak goes, the switches
// read from seeded stores, the switches applied through the real service,
// a fake service that refuses a rule, the service row, and pictures.
#include "SettingsTestSupport.h"
#include "support/SvcClientRunningService.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/service/ServiceClient.h"
#include "dovrel/core/service/ServiceInstaller.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/settings/system/AdminMarkRow.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "platform/Firewall.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipeServer.h"
#include "platform/registry/Registry.h"
#include "shared/pipe/PipeEnvelope.h"
#include "support/ModalAnswerer.h"

#include <QListWidget>
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using platform::Hive;
using platform::Registry;

namespace {

// The tests both seed and check through these names, directly in the registry and not through the
// page.
const char *const kSysPageGuestKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\LanmanWorkstation";
const char *const kSysPageLuaKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char *const kSysPageLsaKey = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
const char *const kSysPageRdpKey = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";
const char *const kSysPageBlockedKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked";
// Unlike the keys above, this one is used in the current user's hive, and the key's existence
// alone is the switch: no value in it is read or written here.
const char *const kSysPageClassicKey =
    "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";
// Seeded as the package's SurrogateAppId and later expected as the name of the value under the
// Blocked key, which shows that the page carried the id from one place to the other.
const char *const kSysPageAmdId = "{5E2D6B4A-0000-4000-8000-00000000A4D0}";

// Read through sysPageProbe each time the elevation is asked for, so a test can change it while
// the page is open. SetUp puts it back to false.
bool g_sysPageElevated = false;
pid_t g_sysPageService = 0; // the service a test started
bool sysPageProbe()
{
    return g_sysPageElevated;
}

// A service that answers every request with what `respond` says and keeps
// the requests it got.
class SysPageFakeService {
public:
    using Responder = std::function<std::string(const Json::Value &request)>;
    // Listens before the thread starts, so a client can connect as soon as the object exists. The
    // thread is started in the body and not in the initialiser list, because serve() uses mutex_
    // and requests_, which are declared after thread_ and would not exist yet.
    explicit SysPageFakeService(Responder respond)
        : respond_(std::move(respond))
    {
        EXPECT_EQ(server_.listen(kServicePipeName), platform::kOk);
        thread_ = std::thread([this] { serve(); });
    }
    // serve() returns only when accept() reports the interruption, so interrupt() has to come
    // before join(), which would otherwise wait for a loop that does not end. The pipe is closed
    // once the thread no longer uses it.
    ~SysPageFakeService()
    {
        server_.interrupt();
        thread_.join();
        server_.close();
    }
    // Returns a copy, so the caller can go through it without the lock while the service thread
    // may still be adding requests.
    std::vector<Json::Value> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Runs on the service thread and handles one request per connection, one after another.
    void serve()
    {
        for (;;) {
            platform::PipeConnection connection;
            const platform::Error err = server_.accept(connection, -1);
            if (err == platform::kErrorOperationAborted) {
                return;
            }
            std::string text;
            // A connection that brings no readable frame gets no answer and is not recorded, so
            // requests() lists real requests only.
            if (err != platform::kOk || !readServiceFrame(&connection, text, 2000)) {
                continue; // a probe
            }
            Json::Value request;
            ParseJsonText(text, request);
            {
                // The request is recorded before it is answered, so a client that has its answer
                // can rely on finding the request in the list. The lock is released before
                // respond_ runs, which therefore needs its own lock for data shared with the test.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            writeServiceFrame(&connection, respond_(request));
        }
    }
    Responder respond_;
    platform::PipeServer server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Json::Value> requests_;
};

class SystemPageTest : public settingstest::SettingsCentreTest {
protected:
    // The folders are redirected before the data-root cache is dropped, so that the next lookup
    // uses the private ones. Each test starts as not elevated.
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        env().setVar("ProgramData", env().root() + "/programdata");
        env().setVar("SystemRoot", env().root() + "/windows");
        resetDataRootCacheForTest();
        g_sysPageElevated = false;
        setElevationProbe(&sysPageProbe);
    }
    // The service is ended while its environment still exists. The probe, launcher and program
    // folder are set for the whole process, so leaving them in place would carry them into the
    // next test.
    void TearDown() override
    {
        svcClientEndService(g_sysPageService);
        setElevationProbe(nullptr);
        setElevatedLauncher(nullptr);
        setServiceProgramFolder(QString());
        settingstest::SettingsCentreTest::TearDown();
        resetDataRootCacheForTest();
    }

    // dlg_ keeps only the latest window. A test that wants a page built from newly seeded values
    // has to delete dlg_ before it calls this again; the last window is deleted by the base class
    // in TearDown.
    DeskSettingsDlg *openPage()
    {
        dlg_ = showSettingsCenter(nullptr);
        return dlg_->deskSettings;
    }

    // The process exists before it can answer, so this waits until a probe gets through. If it
    // never does, the ASSERT ends only this helper and the test itself goes on.
    void startService()
    {
        g_sysPageService = dvtest::spawnServiceRun();
        ASSERT_TRUE(QTest::qWaitFor([] { return probeService(); }, 60000));
    }

    // The status is ignored, so the value starts as 0xDEAD, which no check expects, and not as 0,
    // which several of them do.
    static std::uint32_t machineDword(const char *key, const char *name, std::uint32_t missing = 0xDEAD)
    {
        std::uint32_t value = missing;
        Registry::getDword(Hive::LocalMachine, key, name, value);
        return value;
    }

    // Plays an installed driver package that owns a desktop menu entry. The tests seed it before
    // they open the page.
    static void seedAmdPackage()
    {
        const std::string server = "PackagedCom\\Package\\AdvancedMicroDevicesInc-RSXCM_1.0_x64__abc\\Server\\0";
        ASSERT_EQ(Registry::createKey(Hive::ClassesRoot, server), platform::kOk);
        ASSERT_EQ(Registry::setString(Hive::ClassesRoot, server, "SurrogateAppId", kSysPageAmdId), platform::kOk);
    }

    BoxSettingsDlg *dlg_ = nullptr;
};

TEST_F(SystemPageTest, RunTweakPicksTheWay)
{
    DeskSettingsDlg *page = openPage();
    struct Calls {
        int direct = 0;
        int service = 0;
    };
    // The service action always fails and leaves its own text, so a true result can only come from
    // the direct action, and the text shows which of the two decided.
    const auto run = [page](bool directOk, Calls &calls, QString &error) {
        return page->runTweak(
            [&calls, directOk] {
                ++calls.direct;
                return directOk;
            },
            [&calls](QString &text) {
                ++calls.service;
                text = QStringLiteral("from the service");
                return false;
            },
            error);
    };
    // Elevated: a working direct action is all; a failing one without a
    // service is the locked-policy text.
    g_sysPageElevated = true;
    Calls calls;
    QString error;
    EXPECT_TRUE(run(true, calls, error));
    EXPECT_TRUE(page->groupPolicyReady());
    EXPECT_EQ(calls.direct, 1);
    EXPECT_EQ(calls.service, 0);
    // The counters are cleared before each run, so the numbers below belong to that run alone.
    calls = Calls();
    EXPECT_FALSE(run(false, calls, error));
    EXPECT_EQ(error, QStringLiteral("修改失败：系统策略可能被域控或组策略锁定。"));
    EXPECT_EQ(calls.service, 0);
    {
        // ... and with the service up the service action decides.
        SysPageFakeService service([](const Json::Value &) { return std::string(R"({"ok":true})"); });
        calls = Calls();
        error.clear();
        EXPECT_FALSE(run(false, calls, error));
        EXPECT_EQ(calls.direct, 1);
        EXPECT_EQ(calls.service, 1);
        EXPECT_EQ(error, QStringLiteral("from the service"));

        // Not elevated with the service there: no question, no direct action.
        g_sysPageElevated = false;
        calls = Calls();
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
        EXPECT_FALSE(run(true, calls, error));
        EXPECT_EQ(calls.direct, 0);
        EXPECT_EQ(calls.service, 1);
        // The answerer would decline any question, so the service action having run and the count
        // of 0 together show that none was asked.
        EXPECT_EQ(answerer.dialogCount(), 0);
    }
    // Not elevated, no service, the question declined: nothing runs, no text.
    calls = Calls();
    error.clear();
    dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
    EXPECT_FALSE(run(true, calls, error));
    // False with an empty text means that the user declined. An empty text shows no failure box,
    // so a refusal is not reported as an error.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(calls.direct + calls.service, 0);
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTexts().front(), QStringLiteral("修改这个设置需要 Dovrel 服务（以系统权限运行）。"));
}

TEST_F(SystemPageTest, SwitchesShowTheSystemAsSeeded)
{
    {
        // With nothing stored the page shows the defaults: guest access off, EnableLUA on, the new
        // context menu and port 3389.
        DeskSettingsDlg *page = openPage();
        EXPECT_FALSE(page->guestAuthBox->isChecked());
        EXPECT_TRUE(page->enableLuaBox->isChecked());
        EXPECT_FALSE(page->classicMenuBox->isChecked());
        EXPECT_FALSE(page->rdpPortBox->isChecked());
        EXPECT_EQ(page->rdpPortEdit->text(), QStringLiteral("3389"));
        EXPECT_TRUE(page->rdpPortEdit->isEnabled());
        EXPECT_TRUE(page->amdMenuBox->isChecked()); // no driver package
        EXPECT_FALSE(page->blankPasswordBox->isChecked()); // blank passwords limited
        // The next openPage() must build a new page that reads the values seeded below.
        delete dlg_;
    }
    // 0 and 70000 lie outside the valid ports 1 to 65535, so the page shows the default 3389 and
    // leaves the box unticked.
    for (std::uint32_t port : {0u, 70000u}) {
        ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageRdpKey), platform::kOk);
        ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageRdpKey, "PortNumber", port), platform::kOk);
        DeskSettingsDlg *page = openPage();
        EXPECT_FALSE(page->rdpPortBox->isChecked()) << port;
        EXPECT_EQ(page->rdpPortEdit->text(), QStringLiteral("3389")) << port;
        delete dlg_;
    }
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageRdpKey, "PortNumber", 3390), platform::kOk);
    ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageGuestKey), platform::kOk);
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageGuestKey, "AllowInsecureGuestAuth", 1), platform::kOk);
    ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageLuaKey), platform::kOk);
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageLuaKey, "EnableLUA", 0), platform::kOk);
    ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageLsaKey), platform::kOk);
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageLsaKey, "LimitBlankPasswordUse", 0), platform::kOk);
    ASSERT_EQ(Registry::createKey(Hive::CurrentUser, kSysPageClassicKey), platform::kOk);
    seedAmdPackage();
    ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageBlockedKey), platform::kOk);
    // The value's name is what hides the entry; its text does not matter, hence the plain "x".
    ASSERT_EQ(Registry::setString(Hive::LocalMachine, kSysPageBlockedKey, kSysPageAmdId, "x"), platform::kOk);
    DeskSettingsDlg *page = openPage();
    EXPECT_TRUE(page->guestAuthBox->isChecked());
    EXPECT_FALSE(page->enableLuaBox->isChecked());
    EXPECT_TRUE(page->classicMenuBox->isChecked());
    EXPECT_TRUE(page->rdpPortBox->isChecked());
    EXPECT_EQ(page->rdpPortEdit->text(), QStringLiteral("3390"));
    // While another port is in force the field is locked; the user has to untick the box to type a
    // new one.
    EXPECT_FALSE(page->rdpPortEdit->isEnabled());
    EXPECT_FALSE(page->amdMenuBox->isChecked());
    EXPECT_TRUE(page->blankPasswordBox->isChecked()); // 0: blank passwords allowed
}

TEST_F(SystemPageTest, BlankPasswordTickMeansBlankPasswordsAllowed)
{
    // The stored value limits blank passwords; the box's label allows them.
    const struct {
        int stored; // -1: no value
        bool ticked;
    } reads[] = {{-1, false}, {1, false}, {0, true}, {2, false}};
    for (const auto &c : reads) {
        if (c.stored >= 0) {
            ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageLsaKey), platform::kOk);
            ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageLsaKey, "LimitBlankPasswordUse",
                                         std::uint32_t(c.stored)),
                      platform::kOk);
        }
        DeskSettingsDlg *page = openPage();
        EXPECT_EQ(page->blankPasswordBox->isChecked(), c.ticked) << c.stored;
        delete dlg_;
    }
    // Removes the 2 left by the last case, so the direct round below starts without a stored
    // value.
    Registry::deleteValue(Hive::LocalMachine, kSysPageLsaKey, "LimitBlankPasswordUse");

    // Ticking allows them (0), unticking limits them again (1), directly and
    // through the service alike.
    for (const bool elevated : {true, false}) {
        g_sysPageElevated = elevated;
        if (!elevated) {
            startService();
        }
        DeskSettingsDlg *page = openPage();
        dvtest::ModalAnswerer answerer;
        ASSERT_FALSE(page->blankPasswordBox->isChecked());
        page->blankPasswordBox->click();
        EXPECT_TRUE(page->blankPasswordBox->isChecked());
        EXPECT_EQ(machineDword(kSysPageLsaKey, "LimitBlankPasswordUse"), 0u) << elevated;
        if (elevated) {
            page->blankPasswordBox->click();
            EXPECT_EQ(machineDword(kSysPageLsaKey, "LimitBlankPasswordUse"), 1u);
            // The third click ticks the box again, so both rounds reach the picture and the last
            // click in the same state.
            page->blankPasswordBox->click();
        }
        dlg_->navList->setCurrentItem(page->systemRow());
        QApplication::processEvents();
        // Finds the nearest scroll area around the box and scrolls it, since the box may otherwise
        // lie outside the visible part and be missing from the picture.
        for (QWidget *w = page->blankPasswordBox->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(page->blankPasswordBox);
                break;
            }
        }
        QApplication::processEvents();
        if (elevated) {
            EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("system-page-blank-password-ticked")));
        }
        // Any question or failure box would have been counted, and its text is printed if the
        // check fails.
        EXPECT_EQ(answerer.dialogCount(), 0) << answerer.dialogTexts().join(QLatin1Char('|')).toStdString();
        page->blankPasswordBox->click();
        EXPECT_FALSE(page->blankPasswordBox->isChecked());
        EXPECT_EQ(machineDword(kSysPageLsaKey, "LimitBlankPasswordUse"), 1u) << elevated;
        delete dlg_;
    }
}

TEST_F(SystemPageTest, SwitchesGoThroughTheRealService)
{
    // The test is not elevated, so each change of a machine value below has to go through this
    // service.
    startService();
    seedAmdPackage();
    DeskSettingsDlg *page = openPage();
    dvtest::ModalAnswerer answerer;

    page->guestAuthBox->click();
    EXPECT_EQ(machineDword(kSysPageGuestKey, "AllowInsecureGuestAuth"), 1u);
    page->enableLuaBox->click();
    EXPECT_EQ(machineDword(kSysPageLuaKey, "EnableLUA"), 0u);
    page->blankPasswordBox->click();
    EXPECT_EQ(machineDword(kSysPageLsaKey, "LimitBlankPasswordUse"), 0u);

    // Ticking the box applies the port that stands in the field, so the text has to be set first.
    page->rdpPortEdit->setText(QStringLiteral("3390"));
    page->rdpPortBox->click();
    EXPECT_EQ(machineDword(kSysPageRdpKey, "PortNumber"), 3390u);
    platform::FirewallRule rule;
    ASSERT_EQ(platform::Firewall::findRule("RDPPORTLatest-TCP-In", rule), platform::kOk);
    EXPECT_EQ(rule.localPorts, "3390");
    ASSERT_EQ(platform::Firewall::findRule("RDPPORTLatest-UDP-In", rule), platform::kOk);
    EXPECT_EQ(rule.protocol, platform::kFwProtocolUdp);
    EXPECT_FALSE(page->rdpPortEdit->isEnabled());
    // Unticking undoes all of it: the port goes back to 3389, both firewall rules are removed and
    // the field is unlocked with the default in it.
    page->rdpPortBox->click();
    EXPECT_EQ(machineDword(kSysPageRdpKey, "PortNumber"), 3389u);
    EXPECT_EQ(platform::Firewall::findRule("RDPPORTLatest-TCP-In", rule), platform::kFileNotFound);
    EXPECT_EQ(platform::Firewall::findRule("RDPPORTLatest-UDP-In", rule), platform::kFileNotFound);
    EXPECT_TRUE(page->rdpPortEdit->isEnabled());
    EXPECT_EQ(page->rdpPortEdit->text(), QStringLiteral("3389"));

    // An empty edit applies the default port and keeps the box checked.
    page->rdpPortEdit->setText(QString());
    page->rdpPortBox->click();
    EXPECT_TRUE(page->rdpPortBox->isChecked());
    EXPECT_EQ(page->rdpPortEdit->text(), QStringLiteral("3389"));

    // The box means "show the entry", while the registry lists hidden ones. Unticking therefore
    // adds a value and ticking removes it.
    page->amdMenuBox->click(); // unchecked: the entry is hidden
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, kSysPageBlockedKey, kSysPageAmdId, text), platform::kOk);
    EXPECT_EQ(text, "AMD Software : Adrenalin Edition");
    page->amdMenuBox->click();
    EXPECT_NE(Registry::getString(Hive::LocalMachine, kSysPageBlockedKey, kSysPageAmdId, text), platform::kOk);
    EXPECT_EQ(answerer.dialogCount(), 0) << answerer.dialogTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SystemPageTest, ElevatedSwitchesActDirectly)
{
    g_sysPageElevated = true;
    seedAmdPackage();
    // A fresh install: the machine hive has no remote-desktop key yet.
    ASSERT_FALSE(Registry::keyExists(Hive::LocalMachine, kSysPageRdpKey));
    DeskSettingsDlg *page = openPage();
    ASSERT_TRUE(page->groupPolicyReady());
    dvtest::ModalAnswerer answerer;

    // A port typed while the box is off changes nothing.
    page->rdpPortEdit->setText(QStringLiteral("3392"));
    // setText() does not emit this signal, so the end of the typing is played by hand.
    emit page->rdpPortEdit->editingFinished();
    std::uint32_t untouched = 0;
    // The value must still be missing, not merely hold the default port.
    EXPECT_NE(Registry::getDword(Hive::LocalMachine, kSysPageRdpKey, "PortNumber", untouched), platform::kOk);
    EXPECT_FALSE(page->rdpPortBox->isChecked());

    page->rdpPortEdit->setText(QStringLiteral("3390"));
    page->rdpPortBox->click();
    EXPECT_EQ(machineDword(kSysPageRdpKey, "PortNumber"), 3390u);
    platform::FirewallRule rule;
    ASSERT_EQ(platform::Firewall::findRule("RDPPORTLatest-UDP-In", rule), platform::kOk);
    // Back to the default port the direct way removes both rules too.
    page->rdpPortBox->click();
    EXPECT_EQ(machineDword(kSysPageRdpKey, "PortNumber"), 3389u);
    EXPECT_EQ(platform::Firewall::findRule("RDPPORTLatest-TCP-In", rule), platform::kFileNotFound);
    EXPECT_EQ(platform::Firewall::findRule("RDPPORTLatest-UDP-In", rule), platform::kFileNotFound);

    // The entry of the id the page found is the one hidden and shown.
    page->amdMenuBox->click();
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, kSysPageBlockedKey, kSysPageAmdId, text), platform::kOk);
    page->amdMenuBox->click();
    EXPECT_NE(Registry::getString(Hive::LocalMachine, kSysPageBlockedKey, kSysPageAmdId, text), platform::kOk);

    page->blankPasswordBox->click();
    EXPECT_EQ(machineDword(kSysPageLsaKey, "LimitBlankPasswordUse"), 0u);
    EXPECT_EQ(answerer.dialogCount(), 0) << answerer.dialogTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(probeService()); // no service was ever asked
}

TEST_F(SystemPageTest, RefusedUdpRulePutsThePortAndTheRuleBack)
{
    // Refuses only the UDP rule for 3391. By then the port and the TCP rule have been accepted, so
    // there is something to put back, and the requests for 3390 that do so succeed.
    SysPageFakeService service([](const Json::Value &request) {
        if (request["op"].asString() == "firewall.addRule" && request["args"]["protocol"].asString() == "udp" &&
            request["args"]["port"].asString() == "3391") {
            return std::string(R"({"err":5,"id":1,"msg":"rule refused","ok":false})");
        }
        return std::string(R"({"err":0,"id":1,"msg":"","ok":true})");
    });
    ASSERT_EQ(Registry::createKey(Hive::LocalMachine, kSysPageRdpKey), platform::kOk);
    // A port other than the default is in force at the start, so putting things back must lead to
    // 3390 and not to 3389.
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, kSysPageRdpKey, "PortNumber", 3390), platform::kOk);
    DeskSettingsDlg *page = openPage();
    ASSERT_TRUE(page->rdpPortBox->isChecked());
    // The field is locked while the box is ticked, so the test unlocks it to enter another port.
    page->rdpPortEdit->setEnabled(true);
    page->rdpPortEdit->setText(QStringLiteral("3391"));
    dvtest::ModalAnswerer answerer;
    // Calls the handler directly, because a click would untick the box and ask for the default
    // port instead.
    page->on_checkBox_RemoteDesktopConnectionPort_clicked(true);
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTexts().front(),
              QStringLiteral("修改远程桌面端口失败：\nerr=5（拒绝访问。） rule refused"));
    EXPECT_FALSE(page->rdpPortBox->isChecked()); // the box goes back
    const std::vector<Json::Value> requests = service.requests();
    std::vector<std::string> seen;
    for (const Json::Value &r : requests) {
        // A registry request carries its number as "data", a firewall request as "port", so one
        // expression reads both. Without a protocol the line ends in a blank, as in "registry.set
        // 3391 ".
        seen.push_back(r["op"].asString() + " " + r["args"].get("data", r["args"]["port"]).asString() + " " +
                       r["args"].get("protocol", "").asString());
    }
    // The order matters: port, TCP rule, refused UDP rule, then the old port and the old TCP rule.
    // No UDP rule is sent for 3390.
    EXPECT_EQ(seen, (std::vector<std::string>{"registry.set 3391 ", "firewall.addRule 3391 tcp",
                                              "firewall.addRule 3391 udp", "registry.set 3390 ",
                                              "firewall.addRule 3390 tcp"}));
}

TEST_F(SystemPageTest, DeclinedQuestionClassicMenuAndMissingDriver)
{
    DeskSettingsDlg *page = openPage();
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
        page->guestAuthBox->click();
        EXPECT_FALSE(page->guestAuthBox->isChecked());
        EXPECT_EQ(answerer.dialogCount(), 1); // the question only, no failure box
    }
    {
        dvtest::ModalAnswerer answerer;
        page->classicMenuBox->click();
        EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, kSysPageClassicKey));
        page->classicMenuBox->click();
        // The box is already off and the key already gone; switching off once more must pass
        // without a failure box.
        page->on_checkBox_ClassicContexMenu_clicked(false);
        EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, kSysPageClassicKey));
        EXPECT_FALSE(page->classicMenuBox->isChecked());
        EXPECT_EQ(answerer.dialogCount(), 0);

        // No driver package was seeded, so the click can only lead to the message, and the box
        // returns to ticked.
        page->amdMenuBox->click();
        ASSERT_EQ(answerer.dialogCount(), 1);
        EXPECT_EQ(answerer.dialogTexts().front(), QStringLiteral("没有检测到 AMD 的桌面右键菜单项（可能没装 AMD 显卡驱动）。"));
        EXPECT_TRUE(page->amdMenuBox->isChecked());
    }
    // The window is shown and the row selected before the positions are compared, because the
    // layout places the badges only then.
    dlg_->exec();
    dlg_->navList->setCurrentItem(page->systemRow());
    QApplication::processEvents();
    // Each badge stands right of its control, inside the row.
    const QList<AdminMarkRow *> rows = page->systemGroup->findChildren<AdminMarkRow *>();
    ASSERT_EQ(rows.size(), 5);
    for (AdminMarkRow *row : rows) {
        EXPECT_GT(row->badge()->x(), row->control()->geometry().right());
        EXPECT_TRUE(row->badge()->isVisible());
    }
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-system-page")));
}

TEST_F(SystemPageTest, ServiceRowQuestionAndButton)
{
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->serviceButton->text(), QStringLiteral("安装服务"));
    EXPECT_EQ(page->serviceStatusLabel->text(),
              QStringLiteral("未安装。上面那些系统设置要写 HKLM/组策略，安装服务后无需管理员权限即可修改。"));
    g_sysPageElevated = true;
    // The status text does not follow a change of elevation by itself; the row has to be
    // refreshed.
    page->refreshServiceRow();
    EXPECT_EQ(page->serviceStatusLabel->text(),
              QStringLiteral("当前已以管理员身份运行，可以直接改上面的系统设置；安装服务后普通权限下也能改。"));
    g_sysPageElevated = false;

    // "取消": false and no text.
    QString error;
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
        EXPECT_FALSE(page->ensureService(&error));
        EXPECT_TRUE(error.isEmpty());
    }
    // "安装服务": the installer starts the real service, which then answers.
    QFile placeholder(QString::fromStdString(env().path("app/dovrel_svc")));
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();
    setServiceProgramFolder(QString::fromStdString(env().path("app")));
    // Takes the place of the elevated start: "install" starts the real service, and any other
    // command ends it. The process id goes to g_sysPageService, so TearDown can end the service if
    // the test stops half-way.
    setElevatedLauncher([](const std::string &, const std::vector<std::string> &args, int, int &exitCode) {
        exitCode = 0;
        if (args.front() == "install") {
            g_sysPageService = dvtest::spawnServiceRun();
        } else {
            svcClientEndService(g_sysPageService);
        }
        return platform::kOk;
    });
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::clickButton(QStringLiteral("安装服务")),
                                       dvtest::ModalAnswerer::closeMenu());
        EXPECT_TRUE(page->ensureService(&error)) << error.toStdString();
        // Only the question appeared; a failed install would have added a box of its own.
        EXPECT_EQ(answerer.dialogCount(), 1);
    }
    // The row was refreshed right after the install; a fresh look sees the service.
    page->refreshServiceRow();
    EXPECT_EQ(page->serviceButton->text(), QStringLiteral("卸载服务"));
    EXPECT_EQ(page->serviceStatusLabel->text(),
              QStringLiteral("运行中。上面那些需要管理员权限的系统设置会交给它完成，不再弹 UAC。"));
    dlg_->exec();
    dlg_->navList->setCurrentItem(page->systemRow());
    QApplication::processEvents();
    EXPECT_TRUE(page->serviceGroup->grab().save(settingstest::testShotPath(QStringLiteral("settings-service-row")), "PNG"));

    // The button removes the service and puts the desktop-menu box right
    // without running its handler.
    ASSERT_TRUE(registerDesktopMenu(exePath()));
    QSignalSpy toggled(page->shellMenuBox, &QCheckBox::toggled);
    {
        // Signals are blocked so that unticking does not run the box's handler, which could change
        // the registration, and does not count in the spy.
        const QSignalBlocker blocker(page->shellMenuBox);
        page->shellMenuBox->setChecked(false);
    }
    page->serviceButton->click();
    EXPECT_FALSE(probeService());
    EXPECT_EQ(page->serviceButton->text(), QStringLiteral("安装服务"));
    EXPECT_TRUE(page->shellMenuBox->isChecked());
    // Still 0 although the box has changed twice, so the page also set it with its signals
    // blocked.
    EXPECT_EQ(toggled.count(), 0);
}

} // namespace
