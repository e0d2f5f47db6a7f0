/*
 * Drives the feedback dialog through its own widgets: text goes into the edits, the submit button
 * is clicked, and the outcome is read from the dialog, the message box and the report left on
 * disk. The fixture clears the built-in relay, so a submitted report stays pending and its JSON
 * can be read back key by key. It also swaps the real monitors for a fake pair, which lets the
 * last case move the dialog from one scale to another. The feedback queue, the monitor source and
 * the screen list outlive a case, so SetUp and TearDown both put them into a known state.
 */
#include "update/UpdateTestEnv.h"

#include "../core/FakeScreens.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

class FeedbackDlgTest : public updatetest::UpdateClientEnvTest {
protected:
    void SetUp() override
    {
        UpdateClientEnvTest::SetUp();
        feedback_detail::resetForTest();
        feedback_detail::setBuiltInsForTest(QString(), QString()); // no relay: reports stay pending
        platform::MonitorSource::setInstance(&source);
        source.setMonitors({screentest::primary96(), screentest::right144()}, false);
        // Refreshed only after the fake source holds its monitors, so that the list is built from
        // them and not from the real desktop.
        ScreenList::instance().refresh();
        QCursor::setPos(100, 100);
    }
    void TearDown() override
    {
        feedback_detail::resetForTest();
        feedback_detail::resetBuiltInsForTest();
        // The source is a member of the fixture and is only lent by pointer, so it is taken back
        // before the fixture dies. The refresh that follows drops the fake screens from the shared
        // list.
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        UpdateClientEnvTest::TearDown();
    }
    // Reads the single pending report. The count is an EXPECT, so a case goes on after a mismatch:
    // with no file, value(0) is an empty name, nothing can be read, and the caller gets an empty
    // object whose missing keys fail its own checks.
    QJsonObject onlyPendingPayload()
    {
        const QStringList files = listPendingFeedback();
        EXPECT_EQ(files.size(), 1);
        QFile file(files.value(0));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    platform::FakeMonitorSource source;
};

} // namespace

TEST_F(FeedbackDlgTest, ABlankDescriptionIsRefusedAndNothingIsSaved)
{
    // Made before the click so that it is already there to answer the box with OK; a modal box
    // would otherwise hold the test.
    shelltest::MessageBoxWatch boxes;
    FeedbackDlg dialog;
    dialog.show();
    // Not an empty string, but nothing except white space, which has to count as blank.
    dialog.descriptionEdit->setPlainText(QStringLiteral("  \n\t \n"));
    dialog.submitButton->click();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts().first(), QStringLiteral("问题描述不能为空。"));
    EXPECT_TRUE(dialog.isVisible());
    // 0 is also the result of a dialog that was never closed, so the visibility check above is
    // what shows that it stayed open.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(listPendingFeedback().isEmpty());
}

TEST_F(FeedbackDlgTest, WithoutBundleThePayloadHasExactlyNineKeys)
{
    FeedbackDlg dialog;
    dialog.show();
    shelltest::saveShellShot(&dialog, QStringLiteral("feedback_dialog"));
    dialog.typeList->setCurrentIndex(1);
    // The line break and spaces around the text must be gone from the payload, as the description
    // check below expects.
    dialog.descriptionEdit->setPlainText(QStringLiteral("\n  图标消失了  \n"));
    dialog.attachBox->setChecked(false);
    dialog.submitButton->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    const QJsonObject payload = onlyPendingPayload();
    QStringList keys = payload.keys();
    keys.sort();
    // The whole list is compared, so an extra key fails as much as a missing one. With the box
    // unchecked no diag_ key may appear.
    EXPECT_EQ(keys, (QStringList{"app_version", "contact", "created_at", "description", "language", "os", "product",
                                 "type", "type_text"}));
    EXPECT_EQ(payload.value("type").toString(), QStringLiteral("suggestion"));
    EXPECT_EQ(payload.value("type_text").toString(), QStringLiteral("功能建议"));
    EXPECT_EQ(payload.value("contact").toString(), QString());
    EXPECT_EQ(payload.value("description").toString(), QStringLiteral("图标消失了"));
    EXPECT_EQ(payload.value("app_version").toString(), buildVersion());
    EXPECT_TRUE(QDateTime::fromString(payload.value("created_at").toString(), Qt::ISODate).isValid());
}

TEST_F(FeedbackDlgTest, WithABundleThePayloadNamesIt)
{
    initDiagnostics(dataRoot());
    // Gives the log a line to bundle. The attach box is not touched in this case, so the test also
    // relies on it being checked when the dialog opens.
    diagLog(DiagCategory::App, QStringLiteral("something to pack"));
    FeedbackDlg dialog;
    dialog.show();
    dialog.contactEdit->setText(QStringLiteral("  me@example.org "));
    dialog.descriptionEdit->setPlainText(QStringLiteral("crash"));
    dialog.submitButton->click();
    const QJsonObject payload = onlyPendingPayload();
    // Comes before the checks because the ASSERT below leaves the function when it fails and would
    // skip the shutdown.
    shutdownDiagnostics();
    EXPECT_EQ(payload.value("contact").toString(), QStringLiteral("me@example.org"));
    const QString path = payload.value("diag_bundle_path").toString();
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(payload.value("diag_bundle").toString(), info.fileName());
    // JSON numbers are read as doubles, so the file size is converted for the comparison.
    EXPECT_EQ(payload.value("diag_bundle_size").toDouble(), double(info.size()));
    EXPECT_TRUE(path.startsWith(dataRoot() + QStringLiteral("/diag/bundles/")));
}

TEST_F(FeedbackDlgTest, MovingToAScaledMonitorRescalesOnceTheMoveSettles)
{
    FeedbackDlg dialog;
    dialog.move(100, 100);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.scale, 1.0);
    EXPECT_EQ(dialog.size(), QSize(520, 420));
    // Still moving: no rescale while the position keeps changing.
    for (int i = 0; i < 4; ++i) {
        // x runs through 1950, 1960, 1970 and 1980, a new position each time, so that every step
        // is a real move and the wait for a settled position starts again.
        dialog.move(1950 + i * 10, 50);
        QTest::qWait(30); // well inside the wait for the position to settle, even on a busy machine
        EXPECT_DOUBLE_EQ(dialog.scale, 1.0);
    }
    // Returns as soon as the scale changes; the minute is only the limit for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.scale == 1.5; }, 60000));
    QTest::qWait(20);
    // The size at scale 1.0 times 1.5: 520 becomes 780 and 420 becomes 630.
    EXPECT_EQ(dialog.size(), QSize(780, 630));
    EXPECT_EQ(dialog.font().pixelSize(), 20);
    EXPECT_EQ(dialog.submitButton->font().pixelSize(), 20);
    shelltest::saveShellShot(&dialog, QStringLiteral("feedback_dialog_scaled"));
}
