/*
 * Sends mouse and key input to a list inside a stand-alone box and checks what it selects,
 * renames, deletes, cuts or launches, and which message box a failure brings. The fixture gives
 * each test a temporary environment and a list of 400 by 300 with real files as rows. Rename
 * requests are recorded instead of opening an editor, and launches go to a function the test puts
 * in. Message boxes are modal, so the helper that answers them must exist before the input that
 * opens them; deletions end later and are awaited.
 */
#include "BoxListFixture.h"

#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/items/grid/CutState.h"
#include "support/KeptFolders.h"
#include "support/ModalAnswerer.h"
#include "support/QtWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A tab that records rename requests instead of opening an editor.
class RecordingList : public DeskBoxList {
public:
    using DeskBoxList::DeskBoxList;
    void renameItem(QListWidgetItem *item) override { renamed << (item ? item->text() : QString()); }
    QStringList renamed;
};

// Answers the next modal message box: records its title and text and presses
// the button with `role`.
class ModalAnswer : public QObject {
public:
    // Polls every 10 ms for a modal box. The box's own event loop delivers the timeouts, so it is
    // answered while the key or click that opened it has not yet returned. The object must
    // therefore be made before that input is sent.
    explicit ModalAnswer(QMessageBox::ButtonRole role) : role_(role)
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No modal widget, or one that is not a message box, leaves the matter to the next
            // tick.
            if (!box) {
                return;
            }
            titles << box->windowTitle();
            texts << box->text();
            parentless << (box->parentWidget() == nullptr);
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == role_) {
                    button->click();
                    // Leaves right after the click, so that a box already answered is not rejected
                    // as well.
                    return;
                }
            }
            // Without a button of the wanted role the box is still closed, otherwise the call that
            // opened it would not come back.
            box->reject();
        });
        // Runs on until this object is destroyed, so a second box would be answered and recorded
        // too. The checks on the number of titles and texts catch such an extra box.
        timer_.start(10);
    }
    QStringList titles;
    QStringList texts;
    QList<bool> parentless;

private:
    QMessageBox::ButtonRole role_;
    QTimer timer_;
};

// Owns the box and the list for one test. The temporary environment is set up first and taken down
// last, so files and settings are there as long as the widgets are.
class DeskBoxListInputTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        box = new FakeBox;
        box->resize(400, 300);
        // The list is a child of the box and is deleted with it in TearDown.
        list = new RecordingList(box, 0, 48);
        list->setGeometry(0, 0, 400, 300);
        box->show();
    }
    void TearDown() override
    {
        // The launcher is shared by the whole process and a test's lambda refers to its local
        // variables, so it must be taken out before the next test can call it.
        setBoxItemLauncher(nullptr);
        // Clears what a test has cut or copied, since the clipboard outlives the fixture.
        setClipboardFiles(QStringList(), false);
        delete box;
        dvtest::TempEnvTest::TearDown();
    }
    // Writes a real file below desk/ and adds it as a row. Rows follow the order of the calls: the
    // first file added is item 0.
    QString addFile(const char *name)
    {
        const QString path = writeTextFile(env().path(std::string("desk/") + name));
        EXPECT_TRUE(list->addPathItem(path, QString(), nullptr, -1, QString()));
        return path;
    }
    // The record's rectangles are relative to the item's cell, so the cell's corner is added. The
    // result is in viewport coordinates and the click must go to the viewport, not to the list.
    QPoint labelPoint(int row)
    {
        const BoxGridItem *record = listItemRecord(list->item(row));
        return list->visualItemRect(list->item(row)).topLeft() + record->labelRect.center();
    }
    QPoint iconPoint(int row)
    {
        const BoxGridItem *record = listItemRecord(list->item(row));
        return list->visualItemRect(list->item(row)).topLeft() + record->iconRect.center();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(list, Qt::Key(k), mods); }

    // Delete and rename on an item whose folder keeps it: each says the
    // file's name, the action and `reason` in one box; no delete for good is
    // offered, and the file stays.
    void expectKeptByItsFolder(const QString &path, const QString &reason, const QString &shot)
    {
        // The file must already be row 0, because that is the row selected and deleted below.
        const QString name = QFileInfo(path).fileName();
        QStringList buttons;
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
                    for (QAbstractButton *button : message->buttons()) {
                        // Drops the mnemonic mark so that the labels can be compared as plain
                        // words.
                        buttons << button->text().remove(QLatin1Char('&'));
                    }
                }
                // The button texts pile up over both dialogs, so the count differs and the second
                // picture does not overwrite the first.
                saveShot(dialog, shot + QString::number(buttons.size()));
                dvtest::ModalAnswerer::acceptDialog()(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        list->item(0)->setSelected(true);
        key(Qt::Key_Delete);
        // The failure may arrive after the key press has returned, hence the wait. The comparisons
        // that follow are with whole lists and so also prove that just one box came.
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return answerer.dialogCount() >= 1; }, 60000)) << "no box came";
        EXPECT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("删除失败")});
        EXPECT_EQ(answerer.dialogTexts(), QStringList{QStringLiteral("「%1」无法删除：%2").arg(name, reason)});
        EXPECT_FALSE(buttons.contains(QStringLiteral("永久删除"))) << "a delete for good would fail as well";
        EXPECT_FALSE(list->renameFileTo(path, QStringLiteral("renamed"), QPoint()));
        // renameFileTo shows its box before it returns, so no wait is needed. The assertion
        // protects the at(1) below.
        ASSERT_EQ(answerer.dialogCount(), 2);
        EXPECT_EQ(answerer.dialogTexts().at(1), QStringLiteral("「%1」无法重命名：%2").arg(name, reason));
        EXPECT_TRUE(QFile::exists(path));
    }

    FakeBox *box = nullptr;
    RecordingList *list = nullptr;
};

TEST_F(DeskBoxListInputTest, SecondClickOnASelectedLabelRenames)
{
    addFile("a.txt");
    addFile("b.txt");
    QWidget *vp = list->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, labelPoint(0)); // selects only
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(list->renamed.isEmpty());
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, iconPoint(0)); // selected, but on the icon
    EXPECT_TRUE(list->renamed.isEmpty());
    // The item is selected by now and the press is on its label; both are needed, as the two
    // clicks before show.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, labelPoint(0));
    EXPECT_EQ(list->renamed, QStringList{"a.txt"});
    // F2 needs no click on the label; it takes the same item, so its name is recorded a second
    // time.
    key(Qt::Key_F2);
    EXPECT_EQ(list->renamed, (QStringList{"a.txt", "a.txt"}));
    key(Qt::Key_F2, Qt::ShiftModifier); // with a modifier: no rename
    EXPECT_EQ(list->renamed.size(), 2);
}

TEST_F(DeskBoxListInputTest, SmallViewRenamesOnlyOnTheMeasuredText)
{
    list->setViewType(16);
    addFile("a.txt");
    QWidget *vp = list->viewport();
    const QRect row = list->visualItemRect(list->item(0));
    // 8 px past the icon lies on the text; 5 px before the row's right edge is still in the row
    // but well past a name as short as a.txt.
    const QPoint text(row.left() + list->boxIconSize().width() + 8, row.center().y());
    const QPoint farRight(row.right() - 5, row.center().y());
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, text);
    // The item is already selected here, so it is the place alone that keeps this click from
    // renaming.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, farRight);
    EXPECT_TRUE(list->renamed.isEmpty());
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, text);
    EXPECT_EQ(list->renamed, QStringList{"a.txt"});
}

TEST_F(DeskBoxListInputTest, DeleteMovesToTheTrash)
{
    const QString path = addFile("gone.txt");
    list->item(0)->setSelected(true);
    key(Qt::Key_Delete);
    const QString trashed = QString::fromStdString(env().dataHome() + "/Trash/files/gone.txt");
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return QFile::exists(trashed); }));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(list->count(), 1); // the row leaves when the desktop reports the deletion
}

TEST_F(DeskBoxListInputTest, ShiftDeleteAsksFirst)
{
    const QString path = addFile("keep.txt");
    list->item(0)->setSelected(true);
    {
        // Each answer has a block of its own: two of them alive together would both poll, and the
        // wrong role could be clicked.
        ModalAnswer answer(QMessageBox::NoRole);
        key(Qt::Key_Delete, Qt::ShiftModifier);
        ASSERT_EQ(answer.titles, QStringList{"永久删除"});
    }
    // Gives a deletion started in spite of the No time to show.
    QTest::qWait(100);
    EXPECT_TRUE(QFile::exists(path));
    {
        ModalAnswer answer(QMessageBox::YesRole);
        key(Qt::Key_Delete, Qt::ShiftModifier);
        ASSERT_EQ(answer.texts.size(), 1);
    }
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !QFile::exists(path); }));
    // The file must be gone without a copy in the Trash, which tells this from a plain Delete.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(env().dataHome() + "/Trash/files/keep.txt")));
}

// With a file where the Trash folder should be, Delete says why in a box and
// offers to delete for good; only that choice deletes the file.
TEST_F(DeskBoxListInputTest, ATrashThatCannotTakeTheFileSaysWhyAndOffersAPermanentDelete)
{
    const std::string trash = env().dataHome() + "/Trash";
    // A file at this path keeps the Trash folder from being made, so the move has to fail.
    ASSERT_TRUE(dvtest::writeFile(trash, "not a folder"));
    const QString path = addFile("stays.txt");
    const QString expected = QStringLiteral("「stays.txt」无法移到回收站：回收站的位置上是一个文件，不是文件夹：\n%1\n\n"
                                            "要永久删除它吗？永久删除后无法恢复。")
                                 .arg(QString::fromStdString(trash));
    // Cancel comes first because it leaves the file and its row for the second round.
    for (const QString &choice : {QStringLiteral("取消"), QStringLiteral("永久删除")}) {
        SCOPED_TRACE(choice.toStdString());
        list->item(0)->setSelected(true);
        bool shot = false;
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                if (!shot) {
                    shot = !saveShot(dialog, QStringLiteral("box-list-trash-refused")).isEmpty();
                }
                dvtest::ModalAnswerer::clickButton(choice)(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        key(Qt::Key_Delete);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return answerer.dialogCount() >= 1; }, 60000)) << "no box came";
        EXPECT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("无法移到回收站")});
        EXPECT_EQ(answerer.dialogTexts(), QStringList{expected});
        if (choice == QStringLiteral("取消")) {
            // An absence cannot be waited for, so a fixed pause gives an unwanted deletion time to
            // happen.
            QTest::qWait(300);
            EXPECT_TRUE(QFile::exists(path)) << "nothing deleted without the user's word";
        } else {
            EXPECT_TRUE(dvtest::waitWithEvents([&] { return !QFile::exists(path); }, 60000)) << "deleted for good";
        }
    }
    EXPECT_EQ(dvtest::readFile(trash), "not a folder") << "the file in the Trash's place is left alone";
}

// A folder the system marks unchangeable binds the superuser too: no rights.
TEST_F(DeskBoxListInputTest, AFolderWithoutRightsNamesTheFileTheActionAndTheReason)
{
    const QString path = addFile("kept.txt");
    const std::string folder = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
    // Setting the flag needs rights and a file system that knows it; where either is lacking, the
    // test is skipped and not failed.
    if (!dvtest::setImmutable(folder, true)) {
        GTEST_SKIP() << "this filesystem has no immutable flag for us";
    }
    expectKeptByItsFolder(path, QStringLiteral("拒绝访问。"), QStringLiteral("box-list-folder-without-rights-"));
    // Must run even when the checks above fail, or the temporary folder could not be removed. It
    // does: a failed ASSERT in the helper leaves the helper, not this test.
    EXPECT_TRUE(dvtest::setImmutable(folder, false));
}

// A read-only disk is told as such, not as a move to another disk; the run
// that checks it has the folder mounted read-only in a namespace of its own.
TEST_F(DeskBoxListInputTest, AReadOnlyDiskNamesTheFileTheActionAndTheReason)
{
    // The test runs itself a second time in a child process. This branch is the child, told by the
    // variable which file to use; it adds the existing path because it could not write one to the
    // read-only folder.
    if (const char *kept = std::getenv("DV_TEST_READ_ONLY_FILE")) {
        const QString path = QString::fromLocal8Bit(kept);
        ASSERT_TRUE(list->addPathItem(path, QString(), nullptr, -1, QString()));
        expectKeptByItsFolder(path, QStringLiteral("介质受写入保护。"), QStringLiteral("box-list-read-only-disk-"));
        return;
    }
    const QString path = addFile("on-a-read-only-disk.txt");
    const std::string folder = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
    bool skipped = false;
    // The name passed here must match this test's suite and name, or the child would run nothing.
    const dvtest::ChildResult r =
        dvtest::runWithFolderReadOnly(folder, "DeskBoxListInputTest.AReadOnlyDiskNamesTheFileTheActionAndTheReason",
                                      "DV_TEST_READ_ONLY_FILE", QFile::encodeName(path).toStdString(), skipped);
    if (skipped) {
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    }
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The exit code is not enough: a run that finds no test, or skips it, also ends with 0 but
    // reports 0 tests passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(DeskBoxListInputTest, CutFadesCopyDoesNotAndPasteDoesNothing)
{
    const QString a = addFile("a.txt");
    addFile("b.txt");
    list->item(0)->setSelected(true);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(isPathCut(a));
    // Copy fills the clipboard just as a cut does; the difference lies in the cut state checked on
    // either side.
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasUrls());
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(isPathCut(a));
    EXPECT_TRUE(listItemRecord(list->item(0))->IsCut());
    saveShot(box, QStringLiteral("box-list-after-cut"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(QFile::exists(a));
}

TEST_F(DeskBoxListInputTest, EscapeLetsGoOfASelectAll)
{
    addFile("a.txt");
    addFile("b.txt");
    list->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(list->selectedItems().size(), 2);
    // Pictures from before and after are compared because a cleared selection alone would not
    // prove that the viewport was painted anew.
    const QImage highlighted = list->viewport()->grab().toImage();
    key(Qt::Key_Escape);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    const QImage after = list->viewport()->grab().toImage();
    saveShot(box, QStringLiteral("box-list-escape-clears-selection"));
    EXPECT_NE(after, highlighted) << "the items still look selected";
    // Nothing selected: Escape goes on to whoever takes it next.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

TEST_F(DeskBoxListInputTest, DoubleClickFailureShowsTheBoxButNotAfterACancel)
{
    addFile("prog.txt");
    platform::Error next = platform::kFileNotFound;
    QStringList launched;
    // Reads next by reference on each call, so setting it later changes the error of the following
    // launches. Returning false makes every launch a failure.
    setBoxItemLauncher([&](BaseGridItem &record, platform::Error &error) {
        launched << record.name;
        error = next;
        return false;
    });
    {
        ModalAnswer answer(QMessageBox::AcceptRole);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, iconPoint(0));
        ASSERT_EQ(answer.titles, QStringList{"打开失败"});
        EXPECT_TRUE(answer.texts.front().startsWith(QStringLiteral("无法启动「prog.txt」。")));
        EXPECT_FALSE(answer.parentless.front());
    }
    next = platform::kCancelled;
    {
        ModalAnswer answer(QMessageBox::AcceptRole);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, iconPoint(0));
        // Leaves some ten ticks of the answering timer for a late box to be seen.
        QTest::qWait(100);
        EXPECT_TRUE(answer.titles.isEmpty());
    }
    {
        // Enter on the current item reports even a cancel.
        ModalAnswer answer(QMessageBox::AcceptRole);
        // Enter works on the current row, so one is set first.
        list->setCurrentRow(0);
        list->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(answer.titles, QStringList{"打开失败"});
    }
    // Two double clicks and one Enter: a cancel silences the box but the launch was still tried.
    EXPECT_EQ(launched.size(), 3);
    // A double click on empty space opens nothing.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(390, 290));
    EXPECT_EQ(launched.size(), 3);
}

TEST_F(DeskBoxListInputTest, FailureBoxHasNoParentOnTheDesktopLayer)
{
    // The property is set on the box while the list is passed in, so the function has to look
    // beyond the widget it is given.
    box->setProperty("dvDesktopLayer", true);
    ModalAnswer answer(QMessageBox::AcceptRole);
    showLaunchFailure(list, QStringLiteral("x"));
    ASSERT_EQ(answer.parentless.size(), 1);
    EXPECT_TRUE(answer.parentless.front());
}

} // namespace
