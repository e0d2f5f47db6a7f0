// Opens the program's windows, pages and dialogs in Chinese and in English at
// the scales 1.0 and 1.5 and fails where a text needs more room than it gets.
// Each state leaves a picture under build/test-shots/textroom-*.png.
#include "TextRoom.h"

#include "settings/SettingsTestSupport.h"

#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"
#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/settings/BoxSettingsDlg.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/data/TodoStore.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/window/DVTodoWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Look {
    bool english;
    double dpi;
};

void PrintTo(const Look &look, std::ostream *os)
{
    *os << (look.english ? "English" : "Chinese") << " at " << look.dpi << " dpi";
}

std::string lookName(const testing::TestParamInfo<Look> &info)
{
    return std::string(info.param.english ? "English" : "Chinese") + (info.param.dpi > 100 ? "Scale150" : "Scale100");
}

class TextRoomTest : public settingstest::SettingsCentreTest, public testing::WithParamInterface<Look> {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        useMonitors({settingstest::settingsMonitor(QStringLiteral("A"), QRect(0, 0, 1920, 1080), GetParam().dpi, true)});
        // Every window below is built after the language is chosen.
        if (GetParam().english) {
            ASSERT_TRUE(switchToEnglish());
        }
    }

    void TearDown() override
    {
        if (DVTimedShutoffDlg *open = timedShutoffDlg()) {
            open->runCommand(50);
        }
        settingstest::SettingsCentreTest::TearDown();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    // Measures what `window` shows now and keeps a picture of it.
    void expectRoom(QWidget *window, const QString &what)
    {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
        settle();
        QTest::qWait(30);
        settle();
        const QString name = QStringLiteral("textroom-%1-%2-%3")
                                 .arg(what, GetParam().english ? QStringLiteral("en") : QStringLiteral("zh"),
                                      GetParam().dpi > 100 ? QStringLiteral("150") : QStringLiteral("100"));
        EXPECT_TRUE(settingstest::saveTestShot(window, name));
        const QStringList problems = textroom::crampedTexts(window);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(TextRoomTest, SettingsCentrePages)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_NE(dlg, nullptr);
    settle();
    for (int i = 0; i < dlg->navList->count(); ++i) {
        dlg->navList->setCurrentRow(i);
        settle();
        expectRoom(dlg, QStringLiteral("settings-page%1").arg(i));
    }
}

// On a screen smaller than the settings centre (640x480 and its like at
// 150 %), the window is shown as wide as the screen (the fitting lowers its
// least size to the screen's): the general page still shows every label and
// control whole, its rows wrapping where a label and its control have no room
// side by side.
TEST_P(TextRoomTest, SettingsCentreGeneralPageAsWideAsASmallScreen)
{
    const double scale = GetParam().dpi / 96;
    const QRect screen(0, 0, qRound(640 * scale), qRound(480 * scale));
    useMonitors({settingstest::settingsMonitor(QStringLiteral("A"), screen, GetParam().dpi, true)});
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    settle();
    const QSize shown = screen.adjusted(0, 0, 0, -40).size(); // the monitor's work area
    dlg->setMinimumSize(dlg->minimumSize().boundedTo(shown));
    dlg->resize(shown);
    dlg->navList->setCurrentRow(0);
    expectRoom(dlg, QStringLiteral("settings-general-small-screen"));
    EXPECT_EQ(dlg->width(), shown.width());
}

// The row of the settings centre's navigation whose page holds `widget`.
int navRowOf(BoxSettingsDlg *dlg, QWidget *widget)
{
    for (int i = 0; i < dlg->pages->count(); ++i) {
        if (dlg->pages->widget(i)->isAncestorOf(widget)) {
            return i;
        }
    }
    return -1;
}

// Scrolls the page around `widget` so that its picture shows it.
void scrollIntoView(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(widget);
            return;
        }
    }
}

void setUpdateKey(const char *name, const QVariant &value)
{
    dataConfig()->setValue(QLatin1String("update/") + QLatin1String(name), value);
    dataConfig()->sync();
}

TEST_P(TextRoomTest, AboutPageInEveryUpdateState)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_NE(dlg, nullptr);
    DeskSettingsDlg *about = dlg->deskSettings;
    ASSERT_NE(about, nullptr);
    const int row = navRowOf(dlg, about->aboutCard);
    ASSERT_GE(row, 0);
    dlg->navList->setCurrentRow(row);
    const struct {
        const char *name;
        bool available;
        bool ignored;
        bool failed;
    } states[] = {
        {"offered", true, false, false},  // four buttons and the longest status
        {"ignored", true, true, false},   // "restore reminders" beside the check
        {"failed", false, false, true},   // the error after a check without network
        {"current", false, false, false}, // up to date, with the check time
    };
    for (const auto &state : states) {
        setUpdateKey("available", state.available);
        setUpdateKey("latest-version", QStringLiteral("9.8.12"));
        setUpdateKey("check-time", QStringLiteral("2026-12-15 06:00"));
        setUpdateKey("ignored-version", state.ignored ? QStringLiteral("9.8.12") : QString());
        setUpdateKey("check-failed", state.failed);
        about->refreshUpdateCard();
        settle();
        expectRoom(dlg, QStringLiteral("about-%1").arg(QLatin1String(state.name)));
    }
}

TEST_P(TextRoomTest, OnlinePagesOffline)
{
    // The fixture points the online lists at a loopback port where nothing listens.
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(dlg->themeList, nullptr);
    dlg->navList->setCurrentRow(navRowOf(dlg, dlg->themeList));
    dlg->RefreshOnlineThemes();
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return !dlg->themeBusy; }, 60000));
    ASSERT_TRUE(dlg->themesBuiltInOnly) << "the theme list was reached";
    scrollIntoView(dlg->themeStatus);
    expectRoom(dlg, QStringLiteral("themes-offline"));

    DeskSettingsDlg *desk = dlg->deskSettings;
    ASSERT_NE(desk->saverPage, nullptr);
    dlg->navList->setCurrentRow(navRowOf(dlg, desk->saverPage));
    desk->RefreshSaverPresets();
    ASSERT_TRUE(QTest::qWaitFor([desk] { return !desk->presetBusy(); }, 60000));
    ASSERT_NE(desk->presetStatusLabel, nullptr);
    EXPECT_FALSE(desk->presetStatusLabel->text().isEmpty()) << "the failure is shown";
    scrollIntoView(desk->presetStatusLabel);
    expectRoom(dlg, QStringLiteral("saver-offline"));
}

TEST_P(TextRoomTest, TimedShutdownPanels)
{
    showTimedShutoffDlg(nullptr);
    DVTimedShutoffDlg *dlg = timedShutoffDlg();
    ASSERT_NE(dlg, nullptr);
    const int panels[] = {1000, 2000, 3000};
    for (int panel : panels) {
        for (int other : panels) {
            ASSERT_NE(dlg->control(other), nullptr);
            dlg->control(other)->setVisible(other == panel);
        }
        expectRoom(dlg, QStringLiteral("shutoff-panel%1").arg(panel));
    }
}

TEST_P(TextRoomTest, QuitAndFeedbackDialogs)
{
    DlgQuit quit;
    quit.show();
    expectRoom(&quit, QStringLiteral("quit"));
    FeedbackDlg feedback;
    feedback.show();
    expectRoom(&feedback, QStringLiteral("feedback"));
}

TEST_P(TextRoomTest, CleaningWindowAndItsDialogs)
{
    CleanWindow window;
    window.show();
    expectRoom(&window, QStringLiteral("clean"));
    if (GetParam().english) {
        // The rule table's own English names, not the Chinese ones.
        const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (QCheckBox *box : window.findChildren<QCheckBox *>()) {
            EXPECT_FALSE(box->text().contains(chinese)) << box->text().toStdString();
        }
    }
    {
        BrowserCleanDialog browsers(&window);
        browsers.show();
        expectRoom(&browsers, QStringLiteral("clean-browsers"));
    }
    {
        AgentCleanDialog agents(&window);
        agents.show();
        expectRoom(&agents, QStringLiteral("clean-agents"));
    }
}

TEST_P(TextRoomTest, TodoWindow)
{
    resetDataRootCacheForTest();
    {
        QObject owner;
        DVTodoManager manager(&owner);
        const std::string list = manager.Lists().front().list_id;
        const std::string task = manager.AddTodo(list, QStringLiteral("季度报告"), std::string());
        manager.SetTodoDue(task, QDateTime(QDate(2026, 12, 15), QTime(18, 30)).toSecsSinceEpoch());
        DVTodoWindow window(nullptr, &manager, GetParam().dpi > 100 ? 1.5 : 1.0);
        window.show();
        expectRoom(&window, QStringLiteral("todo"));
    }
    closeTodoStore();
    while (userDatabaseHolders() > 0) {
        releaseUserDatabase();
    }
    resetDataRootCacheForTest();
}

INSTANTIATE_TEST_SUITE_P(Looks, TextRoomTest,
                         testing::Values(Look{false, 96}, Look{true, 96}, Look{false, 144}, Look{true, 144}),
                         lookName);

} // namespace
