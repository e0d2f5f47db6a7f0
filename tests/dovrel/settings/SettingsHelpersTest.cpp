/*
 * Checks the helpers and small widgets of the settings pages one at a time, from size texts and
 * painted pixels to restarting the program. The restart tests put in a stub starter that records
 * its arguments in two globals, and they must take it out again with setRestartStarter(nullptr). A
 * message box would block the test in its own event loop, so a zero timer is queued beforehand to
 * find the box and close it.
 */
#include "dovrel/settings/SettingsComboBox.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/WrapLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(SettingsHelpersTest, ByteSizesKeepThreeSignificantDigits)
{
    struct Case {
        std::uint64_t bytes;
        const char *text;
    };
    // The unit is chosen before rounding: 1048575 is below 1 MB, so it is shown in KB, where
    // 1023.999 rounds to 1024. TB is the largest unit, so 2^50 gives 1024 TB, and 2^64 - 1 rounds
    // to 2^24 = 16777216 TB.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {10240, "10.0 KB"},
        {102400, "100 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.00 MB"},
        {std::uint64_t(1) << 30, "1.00 GB"},
        {std::uint64_t(1) << 40, "1.00 TB"},
        {std::uint64_t(1) << 50, "1024 TB"},
        {std::uint64_t(1) << 60, "1048576 TB"},
        {~std::uint64_t(0), "16777216 TB"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatByteSize(c.bytes).toStdString(), c.text) << c.bytes;
    }
}

TEST(SettingsHelpersTest, WrapLabelReservesItsWrappedHeight)
{
    WrapLabel label(QStringLiteral("这是一段很长的说明文字，它在窄的表单里要折成好几行才能完整显示出来。"));
    label.setWordWrap(true);
    // Before its first layout (no width yet) it measures for a width of 200.
    label.resize(0, 0);
    EXPECT_EQ(label.sizeHint(), QSize(200, label.heightForWidth(200)));
    // The minimum width is 0, so the label never stops a form from getting narrower; only the
    // height is reserved.
    EXPECT_EQ(label.minimumSizeHint(), QSize(0, label.heightForWidth(200)));
    EXPECT_TRUE(label.hasHeightForWidth());

    const int wide = label.heightForWidth(400);
    const int tall = label.heightForWidth(80);
    EXPECT_GT(tall, wide);
    label.resize(80, 10);
    label.show(); // the resize reaches a shown label
    // The label was given a height of 10 but raises its own minimum to the height needed at width
    // 80, so a layout cannot cut off the lower lines.
    EXPECT_EQ(label.minimumHeight(), tall);
    EXPECT_EQ(label.sizeHint().width(), 80);
}

TEST(SettingsHelpersTest, RevertCheckBoxSetsItBackSilentlyAndKeepsBlocking)
{
    QCheckBox box;
    box.setChecked(true);
    QSignalSpy toggled(&box, &QCheckBox::toggled);
    // The second argument is the state the user asked for, and the box gets the opposite one.
    revertCheckBox(&box, true); // the user's toggle to "on" failed
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_FALSE(box.signalsBlocked());

    box.blockSignals(true);
    // Signals were blocked before the call and must still be blocked after it, so the helper has
    // to restore the earlier state and not simply unblock.
    revertCheckBox(&box, false);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(box.signalsBlocked());
    revertCheckBox(nullptr, true); // nothing happens
}

TEST(SettingsHelpersTest, SelectedBadgeIsABlueCircleWithAWhiteCheck)
{
    EXPECT_TRUE(paintSelectedBadge(QPixmap()).isNull());

    QPixmap cover(200, 100);
    cover.fill(QColor(10, 200, 10));
    const QImage out = paintSelectedBadge(cover).toImage();
    ASSERT_EQ(out.size(), cover.size());
    // d = 21, m = 3.36: the circle spans x 176..197, y 3.4..24.4.
    const double d = 21.0;
    // With a cover 200 wide, x = 200 - 21 - 3.36 = 175.64. The first sample is then pixel (179,
    // 9), inside the circle and left of the check mark.
    const double x = 200 - d - 0.16 * d;
    const double y = 0.16 * d;
    EXPECT_EQ(out.pixelColor(int(x + 0.2 * d), int(y + 0.3 * d)), QColor(0x2D, 0x7B, 0xC0));
    // On the check mark's corner the pen is white.
    const QColor corner = out.pixelColor(qRound(x + 0.44 * d), qRound(y + 0.69 * d) - 1);
    // Edge pixels are blended, so the test asks for bright and not for pure white. The circle's
    // red is only 0x2D and the cover's only 10, so neither can pass for the pen.
    EXPECT_GT(corner.red(), 200);
    EXPECT_GT(corner.blue(), 200);
    // Outside the badge the cover is untouched; the original stays as it was.
    EXPECT_EQ(out.pixelColor(10, 90), QColor(10, 200, 10));
    EXPECT_EQ(out.pixelColor(150, 10), QColor(10, 200, 10));
    // The badge is painted on a copy, so the caller can go on using its own pixmap without the
    // badge.
    EXPECT_EQ(cover.toImage().pixelColor(int(x + 0.2 * d), int(y + 0.3 * d)), QColor(10, 200, 10));
}

TEST(SettingsHelpersTest, ComboBoxDrawsItsArrowOverTheStyle)
{
    settings_theme::ComboBox combo;
    combo.addItems({QStringLiteral("中文"), QStringLiteral("English")});
    combo.resize(160, 30);
    const QImage shot = combo.grab().toImage();
    // Triangle (w-25, c-2) (w-17, c-2) (w-21, c+2) with w = 159, c = 15.
    EXPECT_EQ(shot.pixelColor(159 - 21, 14), QColor(0x5A, 0x60, 0x6A));
    EXPECT_NE(shot.pixelColor(159 - 21, 20), QColor(0x5A, 0x60, 0x6A));
}

// The stub starters are plain functions without captures, so they leave their arguments here. Each
// call overwrites the last one, and the values stay on into later tests.
QString g_startedProgram;
QStringList g_startedArgs;

bool failingStart(const QString &program, const QStringList &args)
{
    g_startedProgram = program;
    g_startedArgs = args;
    return false;
}

// Starts no process. Returning true is enough to make restartSelf() go on to end the event loop.
bool succeedingStart(const QString &program, const QStringList &args)
{
    g_startedProgram = program;
    g_startedArgs = args;
    return true;
}

TEST(SettingsHelpersTest, FailedRestartIsReportedAndTheProgramKeepsRunning)
{
    setRestartStarter(&failingStart);
    QString shown;
    // Queued before restartSelf(), because the timer can only fire in the message box's own loop;
    // without it the test would hang there.
    QTimer::singleShot(0, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    int quitCode = -1;
    QObject guard; // ends the connection with the test: the application outlives it
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guard, [&quitCode] { quitCode = 0; });
    EXPECT_FALSE(restartSelf());
    setRestartStarter(nullptr);

    EXPECT_EQ(g_startedProgram, QCoreApplication::applicationFilePath());
    EXPECT_EQ(g_startedArgs, QStringList{QStringLiteral("--wait-for-pid=%1").arg(QCoreApplication::applicationPid())});
    EXPECT_TRUE(shown.startsWith(QStringLiteral("重新启动失败：\n"))) << shown.toStdString();
    EXPECT_EQ(quitCode, -1);
}

TEST(SettingsHelpersTest, RestartEndsTheEventLoopAfterTheStart)
{
    setRestartStarter(&succeedingStart);
    int code = -1;
    // Called from inside the loop, since exit() has no effect on a loop that is not yet running.
    QTimer::singleShot(0, [] { EXPECT_TRUE(restartSelf()); });
    QEventLoop loop;
    // If the restart does not end the loop, this does so after five seconds with code 7, and the
    // test fails instead of hanging.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
    // QCoreApplication::exit ends the innermost running loop with code 0.
    code = loop.exec();
    setRestartStarter(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g_startedArgs.size(), 1);
}

TEST(SettingsHelpersTest, ActionFailureShowsNothingForAnEmptyError)
{
    bool anyBox = false;
    QTimer::singleShot(0, [&anyBox] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            anyBox = true;
            w->close();
        }
    });
    showActionFailure(nullptr, QStringLiteral("设置"), QString());
    // With no box there is no nested loop, so the queued timer gets its turn here. Without this
    // call anyBox would stay false just because nobody had looked.
    QApplication::processEvents();
    EXPECT_FALSE(anyBox);
}

} // namespace
