// The program's windows on a 200 % screen set up the Linux way (fonts at 192
// DPI, so the program's own scale is 2): every text fits the room its window
// gives it. Each window leaves a picture under build/test-shots/.
#include "../desktop/TestShots.h"
#include "../looks/TextRoom.h"

#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "dovrel/shell/update/UpdateToast.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class HighDpiWindowsTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        env().setVar("DOVREL_SOUND_COMMAND", "/bin/true");
        ScreenList::instance().refresh();
    }

    void expectRoom(QWidget *window, const QString &name)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        dvtest::saveTestShot(window->grab().toImage(), QStringLiteral("highdpi-") + name);
        const QStringList problems = textroom::crampedTexts(window);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(HighDpiWindowsTest, ScreenListSeesScale2)
{
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 192);
    EXPECT_DOUBLE_EQ(ScreenList::instance().primaryScale(), 2.0);
}

TEST_F(HighDpiWindowsTest, DialogsAndCleaningWindowFitTheirTexts)
{
    ASSERT_DOUBLE_EQ(ScreenList::instance().primaryScale(), 2.0);
    {
        DlgQuit quit;
        expectRoom(&quit, QStringLiteral("quit"));
    }
    {
        FeedbackDlg feedback;
        expectRoom(&feedback, QStringLiteral("feedback"));
    }
    {
        CleanWindow window;
        expectRoom(&window, QStringLiteral("clean"));
    }
}

TEST_F(HighDpiWindowsTest, UpdateToastFitsItsTexts)
{
    ASSERT_DOUBLE_EQ(ScreenList::instance().primaryScale(), 2.0);
    showUpdateDoneToast();
    QPointer<UpdateToast> toast;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<UpdateToast *>(w)) {
            toast = found;
        }
    }
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->width(), 760);
    expectRoom(toast, QStringLiteral("update-toast"));
    delete toast.data();
}

} // namespace
