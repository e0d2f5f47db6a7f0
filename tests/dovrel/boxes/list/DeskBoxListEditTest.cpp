/*
 * Exercises what a box's list does to files and to its own rows: placing the rename editor,
 * renaming on disk, creating folders and files, hiding the scroll bar and filtering by search.
 * Most tests build a box through the BoxWindowTest fixture, act on the list in its first tab, then
 * compare the disk with what the fixture recorded, the announcements in recording() and the last
 * message box in the asked fields. Answers to modal boxes and editors have to be arranged before
 * the call that opens them. Work that finishes later is awaited with the event loop running.
 */
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "platform/registry/Registry.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

// A tab that records the items it was asked to rename instead of opening the editor.
class RenameRecordingList : public DeskBoxList {
public:
    explicit RenameRecordingList(QWidget *parent) : DeskBoxList(parent, 0, 48) {}
    // A call with a null item still adds an empty string, so the size of the list counts calls and
    // not just named items.
    void renameItem(QListWidgetItem *item) override { renamed << (item ? item->text() : QString()); }
    QStringList renamed;
};

// Looks for a child timer by its object name and reports that it exists, not that it is active.
// The wait built on this therefore ends when the list has got rid of the timer object.
bool boxEditRenameTimerRuns(const DeskBoxList &list)
{
    return list.findChild<QTimer *>(QStringLiteral("renameWhenPresent")) != nullptr;
}

} // namespace

TEST_F(BoxWindowTest, RenameEditorRectanglesInBothModesAtTwoScales)
{
    // The box's place decides the scale: the rectangle at x = 100 has to give 1.5 and the one at x
    // = 2000 has to give 1.25.
    const struct {
        QRect boxRect;
        double scale;
    } cases[] = {{QRect(100, 100, 800, 500), 1.5}, {QRect(2000, 100, 800, 500), 1.25}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        JSGridWindowNode record;
        record.tabs = {tabOf(QStringLiteral("T"), {QStringLiteral("a-rather-long-file-name.txt")})};
        DVBoxWindow *box = makeBox(&record, c.boxRect);
        auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
        // Stops here if the box got another scale, since the pixel values expected below are
        // worked out from c.scale.
        ASSERT_DOUBLE_EQ(list->scale(), c.scale);
        QListWidgetItem *item = list->item(0);
        const BoxGridItem *rec = list->recordOf(item);
        const QRect cell = list->visualItemRect(item);
        const QFontMetrics fm(list->font());

        const QRect icon = list->renameEditorRect(item);
        // The least editor width grows with the scale: 56 * 1.5 = 84 and 56 * 1.25 = 70.
        const int least = static_cast<int>(std::lround(56 * c.scale));
        EXPECT_GE(icon.width(), least);
        // A cell narrower than the least width would put the upper limit below the lower one;
        // taking the larger of the two keeps the allowed range from being empty.
        EXPECT_LE(icon.width(), std::max(least, cell.width() + 8));
        // Centred on the label area to a pixel (in doubled coordinates, so that
        // an even and an odd width compare alike).
        const int editorMiddle2 = icon.left() + icon.right();
        // renameRect is relative to the cell, so the cell's x counts twice, once for each edge in
        // the sum. A difference of 2 in these sums is one real pixel.
        const int labelMiddle2 = 2 * cell.x() + rec->renameRect.left() + rec->renameRect.right();
        EXPECT_LE(std::abs(editorMiddle2 - labelMiddle2), 2) << editorMiddle2 << " vs " << labelMiddle2;
        EXPECT_EQ(icon.top(), cell.y() + rec->renameRect.top() - 1);
        // The margin added to the text height is 3 px times the scale, rounded: 4.5 becomes 5 at
        // 1.5, and 3.75 becomes 4 at 1.25. It may not fall below 1.
        EXPECT_EQ(icon.height(), fm.height() + std::max(static_cast<int>(std::lround(3 * c.scale)), 1));

        // The same item and record are used on after the switch, so changing the view type must
        // lay the rows out anew without replacing them.
        list->setViewType(16);
        const QRect row = list->visualItemRect(item);
        const QRect small = list->renameEditorRect(item);
        // The 5 px gap between icon and editor is the same at both scales, unlike the margins of
        // the icon view.
        EXPECT_EQ(small.left(), row.x() + list->boxIconSize().width() + 5);
        EXPECT_NEAR(small.width(), fm.horizontalAdvance(rec->name) + 10, 1); // the measured text, 10 px wider
        EXPECT_GE(small.top(), row.top());
        EXPECT_LE(small.bottom(), row.bottom());
    }
}

TEST_F(BoxWindowTest, RenameKeepsALaunchersSuffixAndAnnouncesWithTheListAsReceiver)
{
    DVBoxWindow *box = makeBox();
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    const QString launcher = desktopFile(QStringLiteral("editor.desktop"));
    // The new name is given without a suffix, and the file must still end up as 写作.desktop.
    ASSERT_TRUE(list->renameFileTo(launcher, QStringLiteral("写作"), QPoint(5, 6)));
    const QString renamed = desktopFolderPath() + QStringLiteral("/写作.desktop");
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_FALSE(QFileInfo::exists(launcher));
    EXPECT_EQ(recording().creating, QStringList{launcher + QStringLiteral(" -> ") + renamed});
    // Receivers are held as IFileChangeEvent pointers, so the list is converted to that base
    // before comparing. value(0) gives null when nothing was recorded, which fails the check
    // instead of reading past the end.
    EXPECT_EQ(recording().receivers.value(0), static_cast<IFileChangeEvent *>(list));
    EXPECT_EQ(recording().finished, 1);

    // Only the case changes: no clash.
    const QString lower = desktopFile(QStringLiteral("notes.txt"));
    // The clash check has to tell the file itself from another one: notes.txt may become
    // NOTES.txt, while the next test refuses X.txt because a second file holds that name.
    ASSERT_TRUE(list->renameFileTo(lower, QStringLiteral("NOTES.txt"), QPoint()));
    EXPECT_TRUE(QFileInfo::exists(desktopFolderPath() + QStringLiteral("/NOTES.txt")));
}

TEST_F(BoxWindowTest, RenameOntoAnExistingNameRenamesNothing)
{
    DVBoxWindow *box = makeBox();
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    const QString x = desktopFile(QStringLiteral("x.txt"));
    const QString y = desktopFile(QStringLiteral("y.txt"));
    // Known contents show at the end whether a refused rename has overwritten the file in the way.
    writeTextFile(y.toStdString(), "keep me");
    // Taken: another file, a link of that name whose target is gone, a file
    // whose name differs only in case. Each gives the one box the desktop
    // gives too, without an icon.
    const QString dangling = desktopFolderPath() + QStringLiteral("/gone.txt");
    // QFileInfo::exists() follows links and is false for this one, so a clash check built on it
    // alone would take the name for free and replace the link.
    ASSERT_EQ(::symlink("/nowhere/at/all", QFile::encodeName(dangling).constData()), 0);
    // x.txt and X.txt side by side need a file system that tells case apart.
    const QString upper = desktopFile(QStringLiteral("X.txt"));
    writeTextFile(upper.toStdString(), "upper");
    for (const char *taken : {"y.txt", "gone.txt", "X.txt"}) {
        SCOPED_TRACE(taken);
        // Clearing the text keeps the box of the round before from passing for this one. The
        // answer is set up ahead because the box comes up inside renameFileTo.
        askedText.clear();
        answerNextMessageBox(true);
        EXPECT_FALSE(list->renameFileTo(x, QString::fromUtf8(taken), QPoint()));
        EXPECT_EQ(askedText, QStringLiteral("此位置已含同名文件"));
        EXPECT_EQ(askedTitle, QStringLiteral("Dovrel"));
        EXPECT_EQ(askedIcon, QMessageBox::NoIcon);
        EXPECT_TRUE(QFileInfo::exists(x));
        // A refused rename must stop before the announcement, or receivers would wait for a file
        // that does not come.
        EXPECT_TRUE(recording().creating.isEmpty());
    }
    EXPECT_EQ(QString::fromStdString(dvtest::readFile(y.toStdString())), QStringLiteral("keep me"));
    EXPECT_EQ(QString::fromStdString(dvtest::readFile(upper.toStdString())), QStringLiteral("upper"));
    // isSymLink() looks at the link itself and so holds although the target does not exist.
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    askedShot.save(dvtest::qShotsDir() + QStringLiteral("/box-rename-name-taken.png"));

    // A failed move names the file and the action and gives the system's
    // reason, in the program's words.
    answerNextMessageBox(true);
    EXPECT_FALSE(list->renameFileTo(desktopFolderPath() + QStringLiteral("/missing.txt"), QStringLiteral("z"),
                                    QPoint()));
    EXPECT_EQ(askedText, QStringLiteral("「missing.txt」无法重命名：系统找不到指定的文件。"));
}

TEST_F(BoxWindowTest, NewFoldersOpenForRenamingWhenTheyArriveAndLateOnesAreLeftAlone)
{
    FakeBox owner(1.0);
    owner.resize(600, 400);
    auto *list = new RenameRecordingList(&owner);
    list->resize(600, 400);
    owner.show();

    // The folder is on disk as soon as the call returns; the renaming waits until the list hears
    // of the folder through OnFileCreated.
    list->createNewFolder();
    const QString first = desktopFolderPath() + QStringLiteral("/新建文件夹");
    EXPECT_TRUE(QFileInfo(first).isDir());
    // Asked for while the first folder is still awaited: the second request must not push the
    // first one out, as both are expected in renamed.
    list->createNewFolder();
    const QString second = desktopFolderPath() + QStringLiteral("/新建文件夹 (2)");
    EXPECT_TRUE(QFileInfo(second).isDir());
    // The hub hands both over as they arrive.
    list->OnFileCreated(first, QPoint());
    list->OnFileCreated(second, QPoint());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return list->renamed.size() == 2; }));
    EXPECT_EQ(list->renamed, (QStringList{QStringLiteral("新建文件夹"), QStringLiteral("新建文件夹 (2)")}));
    EXPECT_EQ(list->currentRow(), 1);

    list->createNewFolder();
    // Nothing reports the third folder, so the list gives up waiting and its timer goes. The
    // folder reported after that becomes a row like any other, with no editor.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !boxEditRenameTimerRuns(*list); }, 60000));
    list->OnFileCreated(desktopFolderPath() + QStringLiteral("/新建文件夹 (3)"), QPoint());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return list->count() == 3; }));
    // Lets a rename that was queued with the new row run before the count is read; without it an
    // unwanted one could slip by.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->renamed.size(), 2);
}

TEST_F(BoxWindowTest, NewFilesComeFromTheRegisteredTemplateOrEmpty)
{
    FakeBox owner(1.0);
    auto *list = new RenameRecordingList(&owner);
    // No template is registered for .txt at this point, so the file is made empty. The number for
    // a second file goes before the suffix, as in 新建 文本文档 (2).txt.
    list->createNewFile(QStringLiteral("文本文档"), QStringLiteral(".txt"));
    const QString text = desktopFolderPath() + QStringLiteral("/新建 文本文档.txt");
    ASSERT_TRUE(QFileInfo::exists(text));
    EXPECT_EQ(QFileInfo(text).size(), 0);
    list->createNewFile(QStringLiteral("文本文档"), QStringLiteral(".txt"));
    EXPECT_TRUE(QFileInfo::exists(desktopFolderPath() + QStringLiteral("/新建 文本文档 (2).txt")));

    // The template is 8 bytes long: seven characters and the line break. The size awaited below
    // shows that the contents were copied and not just the name made.
    const QString templ = writeTextFile(env().path("templates/note.md"), "# title\n");
    ASSERT_EQ(platform::Registry::setString(platform::Hive::ClassesRoot, ".md\\ShellNew", "FileName",
                                            templ.toStdString()),
              platform::kOk);
    list->createNewFile(QStringLiteral("Markdown"), QStringLiteral(".md"));
    const QString md = desktopFolderPath() + QStringLiteral("/新建 Markdown.md");
    // A new QFileInfo is built on each pass because the class keeps the size it has once read.
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo(md).size() == 8; }));
}

TEST_F(BoxWindowTest, ScrollBarShowsOnlyWhileThePointerIsOverTheTab)
{
    DVBoxWindow *box = makeBox();
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Enter and leave are sent straight to the list, so the result does not hang on where the real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(list, &enter);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list, &leave);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(BoxWindowTest, RenameItemRunsTheEditorAndRenamesTheFile)
{
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("T"), {QStringLiteral("draft.txt")})};
    DVBoxWindow *box = makeBox(&record);
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    QString shownName;
    // renameItem returns once its editor is closed, so the answer has to be queued first; it runs
    // in the event loop that the editor keeps going.
    QTimer::singleShot(50, list, [&] {
        auto *dialog = list->findChild<RenameDlg *>();
        if (!dialog) {
            ADD_FAILURE() << "no rename editor";
            // Ends the running event loop, so that a missing editor shows up as a failure and not
            // as a hang.
            QApplication::exit(1);
            return;
        }
        shownName = dialog->editor->toPlainText();
        dialog->editor->setPlainText(QStringLiteral("final.txt"));
        dialog->accept();
    });
    list->renameItem(list->item(0));
    // The file is renamed by now, but the row still has the text the editor opened with.
    EXPECT_EQ(shownName, list->item(0)->text());
    EXPECT_TRUE(QFileInfo::exists(desktopFolderPath() + QStringLiteral("/final.txt")));
    EXPECT_FALSE(QFileInfo::exists(desktopFolderPath() + QStringLiteral("/draft.txt")));
}

// The box moves while a row's name is being edited (a change of the screens
// fits it anew): the editor goes with the row, and the file takes the name typed.
TEST_F(BoxWindowTest, TheRowsRenameEditorGoesWithTheBoxWhenItMoves)
{
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("T"), {QStringLiteral("draft.txt")})};
    DVBoxWindow *box = makeBox(&record);
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    QPoint opened;
    bool followed = false;
    QTimer::singleShot(50, list, [&] {
        auto *dialog = list->findChild<RenameDlg *>();
        if (!dialog) {
            ADD_FAILURE() << "no rename editor";
            return;
        }
        opened = dialog->pos();
        box->move(box->pos() + QPoint(120, 70));
        // The row's rectangle is in viewport coordinates and does not change with the box; the
        // dialog's centre is mapped into the same coordinates before the two are compared.
        const QRect row = list->visualItemRect(list->item(0));
        // Waits with events running, because the editor may follow a moment after the box. Both
        // must hold: it moved by exactly 120 and 70 px, and its centre lies on the row.
        followed = QTest::qWaitFor(
            [&] { return dialog->pos() - opened == QPoint(120, 70) && row.contains(list->viewport()->mapFromGlobal(dialog->geometry().center())); },
            10000);
        dialog->editor->setPlainText(QStringLiteral("final.txt"));
        dialog->accept();
    });
    list->renameItem(list->item(0));
    EXPECT_TRUE(followed) << "opened at " << opened.x() << "," << opened.y();
    EXPECT_TRUE(QFileInfo::exists(desktopFolderPath() + QStringLiteral("/final.txt")));
}

TEST(BoxListSearchTest, BlanksAreNoSearchExtensionsMatchAndHintsFollow)
{
    FakeBox owner(1.0);
    owner.resize(500, 300);
    auto *list = new DeskBoxList(&owner, 0, 48);
    list->resize(500, 300);
    owner.show();
    EXPECT_EQ(list->hintLabel()->text(), QStringLiteral("可拖动文件到当前格子 "));
    ASSERT_TRUE(list->addRecord(makeRecord(QStringLiteral("/d/报告.txt"), QStringLiteral("报告")), nullptr, -1));
    ASSERT_TRUE(list->addRecord(makeRecord(QStringLiteral("/d/photo.png"), QStringLiteral("photo")), nullptr, -1));

    // applySearch returns how many items match. Blanks count as no search, so both items stay and
    // the stored text is empty.
    EXPECT_EQ(list->applySearch(QStringLiteral("   ")), 2);
    EXPECT_TRUE(list->searchText().isEmpty());
    EXPECT_FALSE(list->item(0)->isHidden());

    // The shown name is 报告 without a suffix, so this match can come only from the path's file
    // name.
    EXPECT_EQ(list->applySearch(QStringLiteral("TXT")), 1); // the file name's extension, case ignored
    EXPECT_FALSE(list->item(0)->isHidden());
    EXPECT_TRUE(list->item(1)->isHidden());

    EXPECT_EQ(list->applySearch(QStringLiteral("zzz")), 0);
    // The hint's text changes with the search at once, but its visibility is settled while
    // painting, hence the grab before each look at isVisible().
    EXPECT_EQ(list->hintLabel()->text(), QStringLiteral("没有匹配的项"));
    list->grab(); // paints the tab
    EXPECT_TRUE(list->hintLabel()->isVisible());
    EXPECT_EQ(list->applySearch(QString()), 2);
    EXPECT_EQ(list->hintLabel()->text(), QStringLiteral("可拖动文件到当前格子 "));
    list->grab(); // paints the tab
    EXPECT_FALSE(list->hintLabel()->isVisible());
}
