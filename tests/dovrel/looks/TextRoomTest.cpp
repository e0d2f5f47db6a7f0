// Opens the program's windows, pages and dialogs in Chinese and in English at
// the scales 1.0 and 1.5 and fails where a text needs more room than it gets.
// Each state leaves a picture under build/test-shots/textroom-*.png.
#include "TextRoom.h"

#include "settings/SettingsTestSupport.h"

#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"
#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/settings/BoxSettingsDlg.h"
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
#include <QListWidget>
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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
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
