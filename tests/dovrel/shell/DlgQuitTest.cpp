/*
 * Drives the quit dialog on two fake monitors, both directly and through the hub features and test
 * hotkeys that open it. The check boxes write straight to the autostart entry and the settings,
 * while the buttons decide the result of exec(). As exec() blocks, clicks are queued with a zero
 * timer beforehand and run inside the dialog's own event loop. DlgQuit::openDialog() is the shared
 * link: it gives the queued code and the hub the dialog that is open now.
 */
#include "ShellTestEnv.h"

#include "../core/FakeScreens.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/ProgramHubFeatures.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/core/screens/DpiTestHotkeys.h"
#include "platform/shell/Autostart.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleOption>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

class DlgQuitTest : public screentest::FakeScreensTest {
protected:
    void SetUp() override
    {
        FakeScreensTest::SetUp();
        // A 96 DPI primary monitor with a 144 DPI one to its right; moving between them changes
        // the scale from 1 to 1.5.
        setScreens({screentest::primary96(), screentest::right144()});
        dataConfig()->SetQuitConfirm(true);
    }
    std::string appName() const
    {
        // Has to be the name the dialog registers under, or the autostart checks would look at
        // another entry.
        return (QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Dovrel")
                                                              : QCoreApplication::applicationName())
            .toStdString();
    }
};

} // namespace

TEST_F(DlgQuitTest, CheckBoxesActAtOnceEvenWhenCancelled)
{
    // Enabled before the dialog is built, because the check box takes its first state from the
    // existing entry.
    platform::Autostart::enable(appName(), "/usr/bin/true");
    DlgQuit dialog;
    EXPECT_EQ(DlgQuit::openDialog(), &dialog);
    EXPECT_TRUE(dialog.checkBox->isChecked());
    EXPECT_FALSE(dialog.checkBox_no_confirm->isChecked());
    dialog.checkBox->setChecked(false);
    EXPECT_FALSE(platform::Autostart::isEnabled(appName()));
    dialog.checkBox_no_confirm->setChecked(true);
    EXPECT_FALSE(dataConfig()->GetQuitConfirm());
    QTimer::singleShot(0, dialog.btn_cancel, &QPushButton::click);
    EXPECT_EQ(dialog.exec(), 0);
    // Cancelling does not undo the tick: the setting was changed when the box was clicked.
    EXPECT_FALSE(dataConfig()->GetQuitConfirm());
    dialog.checkBox->setChecked(true);
    EXPECT_TRUE(platform::Autostart::isEnabled(appName()));
}

TEST_F(DlgQuitTest, OkAcceptsCloseRejectsAndTheHubRaisesAnOpenDialog)
{
    auto features = makeProgramHubFeatures(nullptr);
    EXPECT_FALSE(features->raiseOpenQuitDialog());
    QTimer::singleShot(0, [&] {
        DlgQuit *open = DlgQuit::openDialog();
        ASSERT_NE(open, nullptr);
        // With the dialog open, the hub reports that it raised it; the same call returned false
        // before there was one.
        EXPECT_TRUE(features->raiseOpenQuitDialog());
        shelltest::saveShellShot(open, QStringLiteral("quit_dialog"));
        open->btn_ok->click();
    });
    EXPECT_EQ(features->runQuitDialog(), 1);
    EXPECT_EQ(DlgQuit::openDialog(), nullptr);
    // The title bar's close button counts as a refusal, giving 0 like Cancel, where OK gave 1.
    QTimer::singleShot(0, [] { DlgQuit::openDialog()->btn_close->click(); });
    EXPECT_EQ(features->runQuitDialog(), 0);
}

TEST_F(DlgQuitTest, MovingToAScaledMonitorRescalesAfterItSettles)
{
    DlgQuit dialog;
    dialog.move(100, 100);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.scale, 1.0);
    EXPECT_EQ(dialog.btn_ok->size(), QSize(60, 20));
    dialog.move(2000, 100);
    EXPECT_DOUBLE_EQ(dialog.scale, 1.0); // not before the move settles
    // The rescale comes some time after the move, so the test polls for it. 144 / 96 = 1.5, which
    // turns the 60 x 20 button into 90 x 30 below; the long limit is there for slow machines and
    // costs nothing otherwise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.scale == 1.5; }, 60000));
    EXPECT_EQ(dialog.font().pixelSize(), 18);
    EXPECT_EQ(dialog.label_2->styleSheet(), QStringLiteral("font:23px; font-weight:bold;"));
    EXPECT_EQ(dialog.label_3->styleSheet(), QStringLiteral("font:17px;"));
    EXPECT_EQ(dialog.label->size(), QSize(75, 75));
    EXPECT_EQ(dialog.btn_ok->minimumSize(), QSize(90, 30));
    EXPECT_EQ(dialog.btn_cancel->maximumSize(), QSize(90, 30));
    EXPECT_EQ(dialog.frame->maximumHeight(), 45);
    EXPECT_GE(dialog.width(), 413);
    shelltest::saveShellShot(&dialog, QStringLiteral("quit_dialog_scaled"));
    // Another move on the same monitor changes nothing.
    const QSize before = dialog.size();
    dialog.move(2010, 110);
    // Gives a delayed rescale time to happen before the sizes are compared.
    QTest::qWait(450);
    EXPECT_EQ(dialog.size(), before);
}

TEST_F(DlgQuitTest, OnlyALeftButtonDragOnTheTitleBarMovesTheDialog)
{
    DlgQuit dialog;
    dialog.move(100, 100);
    dialog.show();
    const QPoint start = dialog.pos();
    QTest::mousePress(dialog.frame, Qt::RightButton, Qt::NoModifier, QPoint(40, 10));
    // Built by hand so that the move carries the held button. This drag is the same as the left
    // one below except for that button, so the button alone explains the different outcome.
    QMouseEvent rightMove(QEvent::MouseMove, QPointF(80, 30), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.frame, &rightMove);
    QTest::mouseRelease(dialog.frame, Qt::RightButton, Qt::NoModifier, QPoint(80, 30));
    EXPECT_EQ(dialog.pos(), start);
    QTest::mousePress(dialog.frame, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QMouseEvent leftMove(QEvent::MouseMove, QPointF(80, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.frame, &leftMove);
    QTest::mouseRelease(dialog.frame, Qt::LeftButton, Qt::NoModifier, QPoint(80, 30));
    // The shift is the distance between the two points on the frame: (80, 30) - (40, 10) = (40,
    // 20).
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 20));
}

TEST_F(DlgQuitTest, DpiTestKeysOpenTheRealQuitAndFeedbackDialogs)
{
    installShellTestDialogs();
    auto features = makeProgramHubFeatures(nullptr);
    // Counts visible top-level windows by class name, which shows both that a dialog opened and
    // that no second copy did.
    auto visible = [](const char *cls) {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            n += w->isVisible() && qstrcmp(w->metaObject()->className(), cls) == 0 ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(runDpiTestHotkey(kDpiKeyQuitOther));
    EXPECT_EQ(visible("DlgQuit"), 1);
    ASSERT_TRUE(runDpiTestHotkey(kDpiKeyQuitPrimary)); // reuses the open one
    EXPECT_EQ(visible("DlgQuit"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DlgQuit::openDialog() == nullptr; }, 60000)); // dumped and closed

    ASSERT_TRUE(runDpiTestHotkey(kDpiKeyFeedback));
    EXPECT_EQ(visible("FeedbackDlg"), 1);
    ASSERT_TRUE(runDpiTestHotkey(kDpiKeyPopup));
    QComboBox *combo = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "FeedbackDlg") == 0) {
            combo = w->findChild<QComboBox *>();
        }
    }
    ASSERT_NE(combo, nullptr);
    // Waits for the popup to close by itself, so that closing the dialog below does not cut the
    // hotkey's run short.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); }, 60000)); // popup shown, then closed
    combo->window()->close();
}

TEST_F(DlgQuitTest, UntickedCheckBoxesShowTheirBoxOnTheDarkPanel)
{
    DlgQuit dialog;
    dialog.show();
    QApplication::processEvents();
    for (QCheckBox *box : {dialog.checkBox, dialog.checkBox_no_confirm}) {
        // Without the blocker, unticking would act at once on the autostart entry and the quit
        // setting; here it is wanted for the looks alone.
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
    shelltest::saveShellShot(&dialog, QStringLiteral("quit-dialog-unticked-boxes"));
    for (QCheckBox *box : {dialog.checkBox, dialog.checkBox_no_confirm}) {
        QStyleOptionButton opt;
        opt.initFrom(box);
        // The style gives the indicator's rectangle in the check box's own coordinates, which
        // match the picture grabbed from that same widget.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
        ASSERT_TRUE(indicator.isValid());
        const QImage image = box->grab().toImage();
        // The frame of the box: clearly lighter than the panel behind it.
        int frame = 0;
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
                frame += qGray(image.pixel(x, y)) > 120 ? 1 : 0;
            }
        }
        // More light pixels than one row of the indicator holds, so a single line is not enough. A
        // full one-pixel frame around a 13-pixel square would have 4 x 13 - 4 = 48.
        EXPECT_GT(frame, indicator.width()) << box->text().toStdString();
    }
}
