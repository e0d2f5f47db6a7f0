// A due task reaches the user once: as the tray icon's balloon where the
// notification area shows one, else through the desktop's notification
// service (here on a bus of the test's own).
#include "ManagerTestSupport.h"

#include "dovrel/shell/DVTrayIcon.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Stands for the desktop's notification service.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Each entry has the form "summary|body", which g_balloons uses too, so kNotice can be
    // compared with either list.
    QStringList notices;
public slots:
    // The parameter types form the D-Bus signature a caller has to match, so changing one would
    // stop calls from reaching this slot. The id returned is the list size after the append, 1 for
    // the first notice, because the notification protocol does not allow 0 as an id.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        notices << summary + QLatin1Char('|') + body;
        return static_cast<uint>(notices.size());
    }
};

// Global because the free function recordBalloon fills it; TearDown empties it so that one test's
// balloons are not counted in the next.
QStringList g_balloons;

void recordBalloon(const QString &title, const QString &text)
{
    g_balloons << title + QLatin1Char('|') + text;
}

bool trayShown()
{
    return true;
}

bool noTray()
{
    return false;
}

class TodoNoticeTest : public todotest::ManagerTest {
protected:
    // The probe and the observer are static hooks that outlive each test's tray icon, so both are
    // taken out here before the base fixture shuts down.
    void TearDown() override
    {
        DVTrayIcon::setTrayProbeForTest(nullptr);
        DVTrayIcon::setBalloonObserverForTest(nullptr);
        g_balloons.clear();
        ManagerTest::TearDown();
    }
    // A task due a minute ago, its notices handed to the tray icon as the
    // desktop window hands them; then three checks a minute apart.
    void remindThreeTimes(DVTrayIcon &tray)
    {
        start();
        const std::string id = manager->AddTodo(firstList(), QStringLiteral("交房租"), "");
        manager->SetTodoDue(id, todotest::clockNow() - 60);
        // The connection has to exist before the first check, because that check is the one
        // expected to send the notice.
        QObject::connect(manager.get(), &DVTodoManager::sigNotify, &tray, &DVTrayIcon::Notify);
        for (int i = 0; i < 3; ++i) {
            manager->CheckReminders();
            // Moved after each check, so the checks see the task 60, 120 and 180 seconds overdue.
            todotest::clockNow() += 60;
        }
    }
};

const QString kNotice = QStringLiteral("待办清单|有 1 个任务已到期：交房租");

TEST_F(TodoNoticeTest, WithATrayTheDueTaskGivesExactlyOneBalloon)
{
    DVTrayIcon::setTrayProbeForTest(&trayShown);
    DVTrayIcon::setBalloonObserverForTest(&recordBalloon);
    DVTrayIcon tray;
    remindThreeTimes(tray);
    EXPECT_EQ(g_balloons, QStringList{kNotice});
}

TEST_F(TodoNoticeTest, WithoutATrayTheDueTaskGivesExactlyOneDesktopNotification)
{
    dvtest::PrivateBus bus(env().path("bus"));
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // Set before the tray icon is created, so that a session bus connection opened from then on
    // leads to the private bus.
    env().setVar("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("notification-service"));
    FakeNotifications notifications;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DVTrayIcon::setTrayProbeForTest(&noTray);
    DVTrayIcon::setBalloonObserverForTest(&recordBalloon);
    DVTrayIcon tray;
    remindThreeTimes(tray);
    // Waiting runs the event loop, which the fake service needs to receive the call, as it lives
    // in this same thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.notices.isEmpty(); }, 60000));
    // Leaves time for a wrongly sent second notice to arrive before the list is compared.
    QTest::qWait(200);
    EXPECT_EQ(notifications.notices, QStringList{kNotice});
    EXPECT_TRUE(g_balloons.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
}

TEST_F(TodoNoticeTest, WithNeitherTrayNorNotificationServiceTheNoticeReportsNothingShown)
{
    dvtest::PrivateBus bus(env().path("bus"));
    ASSERT_FALSE(bus.address().empty());
    env().setVar("DBUS_SESSION_BUS_ADDRESS", bus.address());
    DVTrayIcon::setTrayProbeForTest(&noTray);
    DVTrayIcon tray;
    // The bus runs but nobody has registered the notification name on it, so neither way can show
    // the notice.
    EXPECT_FALSE(tray.Notify(QStringLiteral("t"), QStringLiteral("x")));
}

} // namespace

#include "TodoNoticeTest.moc"
