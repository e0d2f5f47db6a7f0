// The tool settings dialog, run modally on the offscreen platform.
#include "ShellTestEnv.h"

#include "dovrel/shell/CModuleMgr.h"
#include "dovrel/shell/ToolSettingDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using shelltest::MessageBoxWatch;

class ToolSettingDlgTest : public shelltest::ShellEnvTest {
protected:
    void TearDown() override
    {
        // The pickers are static and would otherwise stay in place for the next test.
        ToolSettingDlg::setProgramPickerForTest(nullptr);
        ToolSettingDlg::setFolderPickerForTest(nullptr);
        ShellEnvTest::TearDown();
    }

    // Runs the dialog for `tool`; `act` gets the open dialog and must close it.
    static bool runDialog(ModuleTool *tool, std::function<void(QDialog *)> act)
    {
        // edit() blocks in the dialog's own event loop, so the work has to come from a timer that
        // fires inside that loop and looks for the active modal window.
        bool acted = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<ToolSettingDlg *>(QApplication::activeModalWidget());
            if (!dialog || acted) {
                return;
            }
            // Set before `act` runs, because a message box opened there spins another event loop.
            acted = true;
            poll.stop();
            act(dialog);
            // If `act` leaves the dialog open, for example after a failed ASSERT, rejecting it
            // lets edit() return instead of hanging the test.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        poll.start();
        const bool result = ToolSettingDlg::edit(nullptr, tool);
        // Fails when edit() came back without the poll having met a dialog.
        EXPECT_TRUE(acted);
        return result;
    }
    static QLineEdit *edit(QDialog *d, const char *name) { return d->findChild<QLineEdit *>(QLatin1String(name)); }
    static QCheckBox *check(QDialog *d, const char *name) { return d->findChild<QCheckBox *>(QLatin1String(name)); }
    static void clickOk(QDialog *d)
    {
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    }
};

ModuleTool sampleTool()
{
    ModuleTool tool;
    tool.name = "旧名";
    tool.path = "/Tool/Tool.exe";
    tool.param = "-x";
    tool.start_folder = "Tool";
    tool.tips = "提示";
    // The id and version hold marked values so that a test can see them survive an edit.
    tool.id = "keep";
    tool.version = "9";
    return tool;
}

TEST_F(ToolSettingDlgTest, ConfirmTrimsFieldsAndNamesToolAfterItsProgram)
{
    ModuleTool tool = sampleTool();
    ToolSettingDlg::setProgramPickerForTest([](QWidget *, const QString &caption, const QString &, const QString &filter) {
        EXPECT_EQ(caption, QStringLiteral("选择程序"));
        EXPECT_TRUE(filter.startsWith(QStringLiteral("所有文件 (*);;")));
        // The two dots matter: just the last suffix is dropped for the name, so "Tool.beta.exe"
        // becomes "Tool.beta".
        return QStringLiteral("/opt/tools/Tool.beta.exe");
    });
    // A start folder that is not a folder of the user's ("Tool" would be
    // looked for in the program's own folder) opens the user's folders.
    const QString home = QString::fromStdString(env().home());
    ToolSettingDlg::setFolderPickerForTest([home](QWidget *, const QString &, const QString &start, const QString &) {
        EXPECT_EQ(start, home);
        return QString(); // cancelled: the field stays
    });
    const bool ok = runDialog(&tool, [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("工具设置"));
        EXPECT_EQ(edit(d, "pathEdit")->text(), QStringLiteral("/Tool/Tool.exe"));
        EXPECT_TRUE(check(d, "autoStartCheck")->isEnabled());
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("autoStartHint"))->text(),
                  QStringLiteral("桌面程序启动时自动运行这个工具。"));
        shelltest::saveShellShot(d, QStringLiteral("tool_setting_dialog"));
        d->findChild<QPushButton *>(QStringLiteral("browseProgram"))->click();
        d->findChild<QPushButton *>(QStringLiteral("browseFolder"))->click();
        // Blanked after browsing, so nothing that browsing may have put into the name field can
        // explain the expected name. Three spaces trim to nothing, and the program's name takes
        // over.
        edit(d, "nameEdit")->setText(QStringLiteral("   "));
        edit(d, "paramEdit")->setText(QStringLiteral("  -a \"b c\"  "));
        edit(d, "tipsEdit")->setText(QStringLiteral(" 新提示 "));
        check(d, "adminCheck")->setChecked(true);
        check(d, "autoStartCheck")->setChecked(true);
        clickOk(d);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(tool.name, "Tool.beta");
    EXPECT_EQ(tool.path, "/opt/tools/Tool.beta.exe");
    EXPECT_EQ(tool.param, "-a \"b c\"");
    // The cancelled folder picker returned an empty string, which must not wipe the old value.
    EXPECT_EQ(tool.start_folder, "Tool");
    EXPECT_EQ(tool.tips, "新提示");
    EXPECT_TRUE(tool.admin);
    EXPECT_TRUE(tool.auto_start);
    EXPECT_EQ(tool.id, "keep");
    EXPECT_EQ(tool.version, "9");
}

TEST_F(ToolSettingDlgTest, BlankProgramIsRefusedAndTheDialogStaysOpen)
{
    ModuleTool tool = sampleTool();
    const bool ok = runDialog(&tool, [](QDialog *d) {
        edit(d, "pathEdit")->setText(QStringLiteral("   "));
        // Created before the click, since the box opens and closes while the click is still
        // running.
        MessageBoxWatch boxes;
        clickOk(d);
        // Leaves just the lambda on failure; runDialog then rejects the dialog and `ok` turns out
        // false.
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_EQ(boxes.titles().at(0), QStringLiteral("工具设置"));
        EXPECT_EQ(boxes.texts().at(0), QStringLiteral("请先填写或选择程序路径。"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), edit(d, "pathEdit"));
        // Backslashes are not separators to Qt's path functions outside Windows, yet the name must
        // still come out as "Tool.beta".
        edit(d, "pathEdit")->setText(QStringLiteral("C:\\Tools\\Tool.beta.exe"));
        edit(d, "nameEdit")->clear();
        clickOk(d);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(tool.name, "Tool.beta");
    EXPECT_EQ(tool.path, "C:\\Tools\\Tool.beta.exe");
}

TEST_F(ToolSettingDlgTest, WebToolNeverKeepsAutoStart)
{
    ModuleTool tool = sampleTool();
    // The spaces around the address must not hide that it is a web address, and they are trimmed
    // on confirming.
    tool.path = " https://example.org/app ";
    tool.auto_start = true;
    // Confirmed as it is: the greyed-out box was shown unticked and stays off.
    ASSERT_TRUE(runDialog(&tool, [](QDialog *d) {
        EXPECT_FALSE(check(d, "autoStartCheck")->isEnabled());
        EXPECT_FALSE(check(d, "autoStartCheck")->isChecked()) << "greyed out under the hint, yet ticked";
        clickOk(d);
    }));
    EXPECT_FALSE(tool.auto_start);
    EXPECT_EQ(tool.path, "https://example.org/app");
    // The first confirmation changed both fields, so they are put back to begin the second run
    // from the same state.
    tool.path = " https://example.org/app ";
    tool.auto_start = true;
    const bool ok = runDialog(&tool, [](QDialog *d) {
        EXPECT_FALSE(check(d, "autoStartCheck")->isEnabled());
        EXPECT_FALSE(check(d, "autoStartCheck")->isChecked());
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("autoStartHint"))->text(),
                  QStringLiteral("网址类的工具不能随程序启动。"));
        shelltest::saveShellShot(d, QStringLiteral("tool_setting_dialog_web"));
        // A program typed in before confirming does not bring auto-start back.
        edit(d, "pathEdit")->setText(QStringLiteral("/Tool/Tool.exe"));
        // setChecked works from code whether or not the box is enabled, so the box may be ticked
        // when OK is clicked. The tool was opened with a web address, and that keeps auto-start
        // off for this run.
        check(d, "autoStartCheck")->setChecked(true);
        clickOk(d);
    });
    ASSERT_TRUE(ok);
    EXPECT_FALSE(tool.auto_start);
    EXPECT_EQ(tool.path, "/Tool/Tool.exe");
    // Opened again, auto-start is offered.
    runDialog(&tool, [](QDialog *d) { EXPECT_TRUE(check(d, "autoStartCheck")->isEnabled()); });
}

TEST_F(ToolSettingDlgTest, CancelAfterEditingEverythingChangesNothing)
{
    ModuleTool tool = sampleTool();
    // A full copy, compared with the tool's own equality after the cancel.
    const ModuleTool before = tool;
    const bool ok = runDialog(&tool, [](QDialog *d) {
        for (const char *name : {"nameEdit", "pathEdit", "paramEdit", "folderEdit", "tipsEdit"}) {
            edit(d, name)->setText(QStringLiteral("changed"));
        }
        check(d, "adminCheck")->setChecked(true);
        check(d, "autoStartCheck")->setChecked(true);
        // Clicks the real Cancel button, so that runDialog's fallback reject is not what closes
        // the dialog.
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(tool == before);
    // Without a tool edit() must return at once. No poll is running here, so a dialog opened by
    // this call would block the test.
    EXPECT_FALSE(ToolSettingDlg::edit(nullptr, nullptr));
}

} // namespace
