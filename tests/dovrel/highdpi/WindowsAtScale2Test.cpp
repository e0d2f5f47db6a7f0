// The program's windows on a 200 % screen set up the Linux way (fonts at 192
// DPI, so the program's own scale is 2): every text fits the room its window
// gives it. Each window leaves a picture under build/test-shots/.
#include "../desktop/TestShots.h"
#include "../looks/TextRoom.h"
#include "settings/SettingsTestSupport.h"

#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "dovrel/shell/update/UpdateToast.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"

#include <QApplication>
#include <QCursor>
#include <QFontInfo>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One 2880 x 1800 monitor at 192 DPI unless a test chooses others.
class HighDpiWindowsTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        env().setVar("DOVREL_SOUND_COMMAND", "/bin/true");
        useMonitors({settingstest::settingsMonitor(QStringLiteral("A"), QRect(0, 0, 2880, 1800), 192, true)});
    }

    void expectRoom(QWidget *window, const QString &name)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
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

TEST_F(HighDpiWindowsTest, QuitAndFeedbackDialogsFitTheirTexts)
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

// A 1920 x 1080 screen at 200 %: the settings centre and the cleaning window
// are sized from the scale (1600 x 1200 and 1560 x 1400) but must stay inside
// the work area, texts still fitting; on a larger screen they keep that size.
TEST_F(HighDpiWindowsTest, WindowsSizedFromTheScaleStayInsideTheWorkArea)
{
    struct Case {
        QSize screen;
        QSize settings;
        QSize cleaning;
    };
    const Case cases[] = {
        {QSize(2880, 1800), QSize(1600, 1200), QSize(1560, 1400)},
        {QSize(1920, 1080), QSize(1600, 1040), QSize(1560, 1040)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        useMonitors({settingstest::settingsMonitor(QStringLiteral("A"), QRect(QPoint(0, 0), c.screen), 192, true)});
        ASSERT_DOUBLE_EQ(ScreenList::instance().primaryScale(), 2.0);
        const QString screen = QStringLiteral("%1x%2").arg(c.screen.width()).arg(c.screen.height());
        {
            BoxSettingsDlg *settings = showSettingsCenter(nullptr);
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->size(), c.settings);
            expectRoom(settings, QStringLiteral("settings-") + screen);
            delete settings;
        }
        {
            CleanWindow window;
            EXPECT_EQ(window.size(), c.cleaning);
            expectRoom(&window, QStringLiteral("clean-") + screen);
        }
    }
}

// The timed-shutdown window grows with the screen it opens on, as the other
// floating windows do: its size, its pictures and its text.
TEST_F(HighDpiWindowsTest, TimedShutdownWindowGrowsWithTheScreen)
{
    for (const double dpi : {144.0, 192.0}) {
        const double scale = dpi / 96.0;
        SCOPED_TRACE(scale);
        useMonitors({settingstest::settingsMonitor(QStringLiteral("A"), QRect(0, 0, 2880, 1800), dpi, true)});
        QCursor::setPos(400, 400);
        showTimedShutoffDlg(nullptr);
        DVTimedShutoffDlg *dlg = timedShutoffDlg();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        QApplication::processEvents();
        EXPECT_EQ(dlg->size(), QSize(qRound(378 * scale), qRound(270 * scale)));
        // A digit picture, 30 x 44 at 100 %.
        ASSERT_NE(dlg->control(1700), nullptr);
        EXPECT_EQ(dlg->control(1700)->size(), QSize(qRound(30 * scale), qRound(44 * scale)));
        // The texts: the state line and a radio button's label.
        for (const int id : {1900, 1031}) {
            ASSERT_NE(dlg->control(id), nullptr);
            EXPECT_GE(QFontInfo(dlg->control(id)->font()).pixelSize(), qRound(11 * scale)) << id;
        }
        const QImage shot = dlg->grab().toImage();
        dvtest::saveTestShot(shot, QStringLiteral("highdpi-shutoff-at-%1").arg(qRound(scale * 100)));
        // The digits are drawn at their size: the digit face fills its control.
        const QRect digit = dlg->control(1700)->geometry().translated(dlg->control(1700)->parentWidget()->mapTo(dlg, QPoint()));
        const QColor face = shot.pixelColor(digit.left() + digit.width() / 8, digit.top() + digit.height() * 3 / 4);
        EXPECT_EQ(face, QColor(0x3b, 0x4a, 0x5e)) << "the digit's face near its lower left corner";
        const QStringList problems = textroom::crampedTexts(dlg);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        dlg->runCommand(50);
    }
}

} // namespace
