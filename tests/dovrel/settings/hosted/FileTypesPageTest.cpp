// The file-type page built alone on a temporary data folder with a user
// table: rows per group, the group editor's input rules, new groups and
// names, save with the first entry of an extension winning, a failing save.
#include "../SettingsTestSupport.h"

#include "dovrel/items/filetypes/FileClassify.h"
#include "dovrel/settings/hosted/FileTypesPage.h"
#include "dovrel/settings/hosted/GroupEditDialog.h"

#include "support/ModalAnswerer.h"

#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives a parentless file-type page through its dialogs and slots, then checks the rows, status
// text, dirty flag and resulting table. State passes through three places: the JSON file on disk,
// the process-wide FileClassify read from it, and the page's own working groups, which edits
// change before a save. A test that swaps the file therefore has to reload FileClassify first and
// the page second. Modal dialogs are answered by a callback set just before the action that opens
// them.
const char *const kFileTypesTable = R"({"version": 2,
    "groups": [{"id": 5000, "name": "笔记"}, {"id": 5003, "name": "代码"}],
    "items": [{"ext": "md", "type": 5000, "name": "Markdown"}, {"ext": "txt", "type": 5000},
              {"ext": "cpp", "type": 5003}, {"ext": "png", "type": 2000}]})";

// Rows come back in display order, so comparing against a list checks the order as well as the
// contents.
QStringList listRows(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        rows << list->item(i)->text();
    }
    return rows;
}

// What the next modal dialog gets.
std::function<void(QWidget *)> g_fileTypesAnswer;

class FileTypesPageTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        writeTable(kFileTypesTable);
        // The process-wide table reads this test's file (an earlier test of
        // the process may have loaded its own).
        FileClassify::instance().Reload();
    }

    void TearDown() override
    {
        // As a member, the page would otherwise live until the fixture object is destroyed, which
        // is after the base class has torn down.
        page_.reset();
        settingstest::SettingsCentreTest::TearDown();
    }

    void writeTable(const char *text)
    {
        // ASSERT_TRUE returns from the enclosing function without a value, so this helper has to
        // stay void.
        ASSERT_TRUE(dvtest::writeFile(env().path("data/Dovrel/data/file-types.json"), text));
    }

    FileTypesPage *page()
    {
        // Built on first use and then reused: later calls return the same page with its unsaved
        // edits, and a changed table shows only after an explicit reload().
        if (!page_) {
            page_ = std::make_unique<FileTypesPage>(nullptr, 1.0);
            page_->resize(640, 520);
            page_->buildUi();
            page_->reload();
        }
        return page_.get();
    }

    QString extensionText(int groupId)
    {
        auto *label = page()->tableCard()->findChild<QLabel *>(QStringLiteral("extensions_%1").arg(groupId));
        // The fallback text tells a missing row apart from a row whose group has no extensions.
        return label ? label->text() : QStringLiteral("(no row)");
    }

    // Runs `action` while every modal dialog goes to `answer`.
    void withDialogs(const std::function<void(QWidget *)> &answer, const std::function<void()> &action)
    {
        g_fileTypesAnswer = answer;
        // The lambda captures nothing and looks the answer up in the global at each call. The
        // answerer lives until this function returns, so it covers the whole action, including
        // several dialogs in a row.
        dvtest::ModalAnswerer answerer([](QWidget *w) { g_fileTypesAnswer(w); }, dvtest::ModalAnswerer::closeMenu());
        action();
    }

    static std::function<void(QWidget *)> typeGroupName(const QString &name)
    {
        // The name is captured by value because the returned function outlives the reference
        // parameter. Widgets that are not input dialogs are left alone.
        return [name](QWidget *w) {
            if (auto *input = qobject_cast<QInputDialog *>(w)) {
                input->setTextValue(name);
                input->accept();
            }
        };
    }

    std::unique_ptr<FileTypesPage> page_;
};

TEST_F(FileTypesPageTest, RowsPerGroupInOrderWithDotsOrMutedText)
{
    FileTypesPage *p = page();
    QList<int> ids;
    for (const FileTypeGroup &group : p->workingGroups()) {
        ids << group.id;
    }
    // The table's group list holds only 5000 and 5003, yet 3000, 4000 and 2000 get rows too, ahead
    // of the user's groups and not in numeric order.
    EXPECT_EQ(ids, QList<int>({3000, 4000, 2000, 5000, 5003}));
    EXPECT_EQ(extensionText(5000), QStringLiteral(".md   .txt"));
    EXPECT_EQ(extensionText(2000), QStringLiteral(".png"));
    EXPECT_EQ(extensionText(3000), QStringLiteral("（还没有，点「编辑」添加）"));
    auto *empty = p->tableCard()->findChild<QLabel *>(QStringLiteral("extensions_3000"));
    EXPECT_TRUE(empty->styleSheet().contains(QLatin1String("#6b7280")));
    EXPECT_FALSE(p->saveButton()->isEnabled());
    p->show();
    EXPECT_TRUE(settingstest::saveTestShot(p, QStringLiteral("settings-file-types-page")));
}

TEST_F(FileTypesPageTest, EditorInputRules)
{
    GroupEditDialog dialog(QStringLiteral("笔记"), false, {}, 1.0, nullptr);
    // Comma, full-width semicolon, ideographic comma and spaces all separate entries. Each one is
    // lower-cased and given a single leading dot, so ".MD" and ".md" fall together and five
    // entries give four rows, in typing order.
    dialog.inputField->setText(QStringLiteral(".MD, txt；Doc、.md  pdf"));
    dialog.addFromInput();
    EXPECT_EQ(listRows(dialog.extensionList), QStringList({".md", ".txt", ".doc", ".pdf"}));
    EXPECT_TRUE(dialog.inputField->text().isEmpty());
    // Input with nothing to add leaves both the list and the field as they were; the field is
    // cleared only after real entries were read.
    dialog.inputField->setText(QStringLiteral("   "));
    dialog.addFromInput();
    EXPECT_EQ(dialog.extensionList->count(), 4);
    EXPECT_EQ(dialog.inputField->text(), QStringLiteral("   "));
    dialog.inputField->setText(QStringLiteral("PDF;zip"));
    dialog.addFromInput();
    EXPECT_EQ(listRows(dialog.extensionList), QStringList({".md", ".txt", ".doc", ".pdf", ".zip"}));
    // Rows 0 and 2 are .md and .doc; one call removes both.
    dialog.extensionList->item(0)->setSelected(true);
    dialog.extensionList->item(2)->setSelected(true);
    dialog.removeSelected();
    EXPECT_EQ(listRows(dialog.extensionList), QStringList({".txt", ".pdf", ".zip"}));
    // Unlike addFromInput(), this replaces the whole list and sorts it: four values with "txt"
    // twice become three rows.
    dialog.setExtensions({"txt", "Md", "txt", "c"});
    EXPECT_EQ(listRows(dialog.extensionList), QStringList({".c", ".md", ".txt"}));
    dialog.show();
    EXPECT_TRUE(settingstest::saveTestShot(&dialog, QStringLiteral("settings-file-types-editor")));

    // With true as the second argument the name is locked and no delete button is created; the
    // first dialog, built with false, has one.
    GroupEditDialog builtin(QStringLiteral("图片"), true, {"png"}, 1.0, nullptr);
    EXPECT_FALSE(builtin.nameField->isEnabled());
    EXPECT_EQ(builtin.findChild<QPushButton *>(QStringLiteral("deleteGroupButton")), nullptr);
    EXPECT_NE(dialog.findChild<QPushButton *>(QStringLiteral("deleteGroupButton")), nullptr);
}

TEST_F(FileTypesPageTest, NewGroupIdsAndNameClashes)
{
    FileTypesPage *p = page();
    withDialogs(typeGroupName(QStringLiteral("  设计  ")), [p] { p->onAddGroup(); });
    // The new id follows the highest one, 5003 + 1 = 5004; the gap at 5001 is not filled. The
    // typed name is trimmed.
    EXPECT_EQ(p->workingGroups().last().id, 5004);
    EXPECT_EQ(p->workingGroups().last().name, QStringLiteral("设计"));
    EXPECT_TRUE(p->isDirty());
    EXPECT_TRUE(p->saveButton()->isEnabled());
    EXPECT_EQ(p->statusLabel()->text(), QStringLiteral("已添加分组「设计」，点它的「编辑」添加扩展名，然后点「保存」。"));

    const int before = p->workingGroups().size();
    const QString builtinName = p->workingGroups().first().name;
    // The three clashes are a group the user table does not list, the one just added and still
    // unsaved, and one from the file.
    for (const QString &clash : {builtinName, QStringLiteral("设计"), QStringLiteral("笔记")}) {
        withDialogs(typeGroupName(clash), [p] { p->onAddGroup(); });
        EXPECT_EQ(p->workingGroups().size(), before) << clash.toStdString();
        EXPECT_EQ(p->statusLabel()->text(), QStringLiteral("已经有同名分组了。"));
        EXPECT_TRUE(p->statusLabel()->styleSheet().contains(QLatin1String("#9a6700")));
    }
    writeTable(R"({"version": 2, "groups": [{"id": 5000, "name": "Notes"}], "items": []})");
    FileClassify::instance().Reload();
    p->reload();
    // "NOTES" against the stored "Notes" shows that the comparison ignores case.
    withDialogs(typeGroupName(QStringLiteral("NOTES")), [p] { p->onAddGroup(); });
    EXPECT_EQ(p->statusLabel()->text(), QStringLiteral("已经有同名分组了。"));

    writeTable(R"({"version": 2, "groups": [], "items": []})");
    FileClassify::instance().Reload();
    p->reload();
    withDialogs(typeGroupName(QStringLiteral("first")), [p] { p->onAddGroup(); });
    // With no user groups left, numbering starts at 5000 and does not continue from the highest
    // remaining id, 4000.
    EXPECT_EQ(p->workingGroups().last().id, 5000);
}

TEST_F(FileTypesPageTest, EditorOkMarksDirtyAndRenamesOrDeletes)
{
    FileTypesPage *p = page();
    // OK alone marks the page dirty, even though nothing in the editor was changed.
    withDialogs([](QWidget *w) { static_cast<QDialog *>(w)->accept(); }, [p] { p->editGroup(5003); });
    EXPECT_TRUE(p->isDirty());
    EXPECT_EQ(p->statusLabel()->text(), QStringLiteral("有未保存的修改，点「保存」生效。"));

    // Renaming to an existing name is accepted; extensions added in the editor.
    withDialogs(
        [](QWidget *w) {
            if (auto *dialog = qobject_cast<GroupEditDialog *>(w)) {
                dialog->nameField->setText(QStringLiteral(" 笔记 "));
                dialog->inputField->setText(QStringLiteral("h md"));
                dialog->addFromInput();
                dialog->accept();
            }
        },
        [p] { p->editGroup(5003); });
    // The name is trimmed here as well, but the clash check of onAddGroup() does not apply: 5003
    // now shares its name with 5000.
    EXPECT_EQ(p->workingGroups().last().name, QStringLiteral("笔记"));
    EXPECT_EQ(extensionText(5003), QStringLiteral(".cpp   .h   .md"));
    EXPECT_EQ(extensionText(5000), QStringLiteral(".md   .txt")); // listed twice until the save

    withDialogs(
        [](QWidget *w) {
            if (auto *dialog = qobject_cast<GroupEditDialog *>(w)) {
                dialog->nameField->setText(QStringLiteral("  "));
                dialog->accept();
            }
        },
        [p] { p->editGroup(5000); });
    EXPECT_EQ(p->statusLabel()->text(), QStringLiteral("分组名称不能为空。"));
    // Index 3 is group 5000, after 3000, 4000 and 2000; the refused blank name leaves the old one
    // in place.
    EXPECT_EQ(p->workingGroups().at(3).name, QStringLiteral("笔记"));

    withDialogs(
        [](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                box->button(QMessageBox::Yes)->click();
            } else if (auto *dialog = qobject_cast<GroupEditDialog *>(w)) {
                // The property makes the delete request go out once, even if the same editor is
                // handed to this callback again.
                if (!dialog->property("deleteAsked").toBool()) {
                    dialog->setProperty("deleteAsked", true);
                    // Deleting opens a confirmation box, so the call is queued to let this
                    // callback return first; the box then reaches the branch above. With the
                    // dialog as context, the call is dropped if the dialog is destroyed before it
                    // runs.
                    QTimer::singleShot(0, dialog, [dialog] { dialog->onDeleteGroup(); });
                }
            }
        },
        [p] { p->editGroup(5003); });
    EXPECT_EQ(p->workingGroups().size(), 4);
    EXPECT_EQ(p->statusLabel()->text(), QStringLiteral("已删除分组，点「保存」生效。"));
    EXPECT_EQ(extensionText(5003), QStringLiteral("(no row)"));
}

TEST_F(FileTypesPageTest, SaveKeepsFirstGroupAndNamesAndTakesEffect)
{
    FileTypesPage *p = page();
    // md moves out of 5000 and back into 5003: its name comes from the name map.
    p->setGroupExtensions(5000, {"txt"});
    p->setGroupExtensions(5003, {"cpp", "md", "js"});
    // Group 2000 stands before 5003 on the page, so page order does not decide which one keeps
    // cpp.
    p->setGroupExtensions(2000, {"png", "cpp"}); // cpp listed twice: 5003's entry comes first
    const QVector<FileTypeItem> entries = p->collectEntries();
    int cppGroup = 0;
    QString mdName;
    // Later matches overwrite earlier ones, so a leftover cpp entry for 2000 behind the one for
    // 5003 would make the check below fail.
    for (const FileTypeItem &e : entries) {
        if (e.ext == QLatin1String("cpp")) {
            cppGroup = e.type;
        }
        if (e.ext == QLatin1String("md")) {
            mdName = e.name;
        }
    }
    EXPECT_EQ(cppGroup, 5003);
    EXPECT_EQ(mdName, QStringLiteral("Markdown"));
    p->onSave();
    EXPECT_FALSE(p->isDirty());
    EXPECT_EQ(p->statusLabel()->text(),
              QStringLiteral("已保存 %1 条，下次「整理到盒子」就按新表分组。").arg(FileClassify::instance().items().size()));
    // No Reload() is called here: onSave() itself has to bring the process-wide table up to date.
    EXPECT_EQ(FileClassify::instance().typeByExt().value(QStringLiteral("md")), 5003);
    EXPECT_EQ(FileClassify::instance().typeByExt().value(QStringLiteral("js")), 5003);
    EXPECT_EQ(FileClassify::instance().typeByExt().value(QStringLiteral("cpp")), 5003);
}

TEST_F(FileTypesPageTest, FailedSaveShowsErrorAndStaysDirty)
{
    FileTypesPage *p = page();
    withDialogs(typeGroupName(QStringLiteral("设计")), [p] { p->onAddGroup(); });
    // A file where the data folder should be: nothing can be written below it.
    const QString data = QString::fromStdString(env().path("data/Dovrel/data"));
    // A plain file at the folder's path blocks writes below it whatever rights the test runs with,
    // which removing permissions would not do for root.
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_TRUE(dvtest::writeFile(data.toStdString(), "not a folder"));
    p->onSave();
    EXPECT_TRUE(p->isDirty());
    EXPECT_TRUE(p->saveButton()->isEnabled());
    EXPECT_TRUE(p->statusLabel()->text().startsWith(QStringLiteral("保存失败："))) << p->statusLabel()->text().toStdString();
    // The edit survives the failure and the save button stays enabled, so the save can be tried
    // again.
    EXPECT_EQ(p->workingGroups().last().name, QStringLiteral("设计"));

    // Coming back drops the unsaved group.
    p->reload();
    EXPECT_FALSE(p->isDirty());
    EXPECT_TRUE(p->statusLabel()->text().isEmpty());
    EXPECT_NE(p->workingGroups().last().name, QStringLiteral("设计"));
}

} // namespace
