// The timed-shutdown window is laid out in fixed pixels; on a screen whose
// fonts run at 192 DPI its texts must still fit their panes.
#include "../desktop/TestShots.h"
#include "../looks/TextRoom.h"

#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Opens the timed-shutdown window through its global accessor, shows its three panels one at a
// time, and checks each for cramped texts after saving a picture.
class HighDpiSkinDialogTest : public dvtest::TempEnvTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, so the window is dealt with here, while the
        // base class's environment still exists.
        if (DVTimedShutoffDlg *open = timedShutoffDlg()) {
            open->runCommand(50);
        }
        dvtest::TempEnvTest::TearDown();
    }
};

TEST_F(HighDpiSkinDialogTest, TimedShutdownTextsFitTheirPanes)
{
    // At a lower font DPI the texts would be smaller and the check could pass without proving
    // anything.
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 192);
    showTimedShutoffDlg(nullptr);
    DVTimedShutoffDlg *dlg = timedShutoffDlg();
    ASSERT_NE(dlg, nullptr);
    const int panels[] = {1000, 2000, 3000};
    for (int panel : panels) {
        // Exactly one panel stays visible per pass: for 2000, both 1000 and 3000 are hidden.
        for (int other : panels) {
            ASSERT_NE(dlg->control(other), nullptr);
            dlg->control(other)->setVisible(other == panel);
        }
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 60000));
        QApplication::processEvents();
        // Delivers layout requests still queued, so the picture and the check see settled
        // geometry.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString name = QStringLiteral("highdpi-shutoff-panel%1").arg(panel);
        dvtest::saveTestShot(dlg->grab().toImage(), name);
        const QStringList problems = textroom::crampedTexts(dlg);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
