// The desktop's item menu and its rename editor while the file they were
// opened for is removed, renamed or replaced from outside: the menu or editor
// stays open while the folder monitor takes the item off the grid, then the
// user makes the choice. Real right-clicks, keys, menus and dialogs; what the
// user sees afterwards is the box the action gives for a missing file.
#include "HubTestFixture.h"

#include "dovrel/ItemMenuChoices.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/items/verbs/ItemProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QWindow>

namespace {

using dvtest::FileChange;
using dvtest::ModalAnswerer;
using dvtest::RecordingMenuTodos;
using dvtest::WhileWaiting;

class ItemMenuWhileFilesChangeTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        dvtest::recordMenuTodos();
        env().unsetVar("DBUS_SESSION_BUS_ADDRESS"); // "属性" opens our own window
    }
    void TearDown() override
    {
        setTodoManagerFactory(nullptr);
        dvtest::clearMenuLeftovers();
        HubTest::TearDown();
    }

    void showHub()
    {
        makeHub();
        hostWidget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(hostWidget, 60000));
    }

    bool listed(const QString &path) { return hub->items() && hub->items()->keyIndex.contains(path); }

    // A fresh d.txt on the grid, alone in the selection.
    QString freshFile()
    {
        const QString path = desk + QStringLiteral("/d.txt");
        for (const QString &left : {path, dvtest::renamedAway(path), desk + QStringLiteral("/e.txt")}) {
            QFile::remove(left);
        }
        file(QStringLiteral("d.txt"));
        EXPECT_TRUE(dvtest::waitWithEvents([&] { return listed(path); }));
        return path;
    }

    // The point of the item of `path` in the host window.
    QPoint itemPoint(const QString &path)
    {
        DeskGridItem *it = item(path);
        return it ? hub->mapTo(hostWidget, it->hitRect.center()) : QPoint();
    }

    // Waits for the change to reach the grid: the item gone, or (for a file
    // replaced under its name) at once.
    std::function<bool()> changeSeen(FileChange change, const QString &path)
    {
        return [this, change, path] { return change == FileChange::Replaced || !listed(path); };
    }

    static QStringList openProperties()
    {
        QStringList rows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<ItemPropertiesDialog *>(w); dialog && dialog->isVisible()) {
                rows << dialog->rowText(QStringLiteral("name"));
            }
        }
        return rows;
    }
};

TEST_F(ItemMenuWhileFilesChangeTest, EveryEntryActsOnTheFileAsItIsWhenChosen)
{
    showHub();
    for (const dvtest::MenuChoiceCase &c : dvtest::kMenuChoiceCases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + dvtest::fileChangeName(c.change));
        const QString path = freshFile();
        QApplication::clipboard()->clear();
        RecordingMenuTodos::added.clear();
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(dvtest::changeFile(c.change, path)); },
                             changeSeen(c.change, path),
                             ModalAnswerer::chooseMenuAction(QString::fromUtf8(c.entry)), dvtest::confirmOrName());
        QTest::mouseClick(hostWidget->windowHandle(), Qt::RightButton, Qt::NoModifier, itemPoint(path));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_FALSE(waiting.windowWent());
        dvtest::expectChoiceShown(waiting, c.title, c.says);
        EXPECT_TRUE(openProperties().isEmpty()) << "no properties of a file that is gone";

        const QMimeData *clip = QApplication::clipboard()->mimeData();
        const QList<QUrl> urls = clip ? clip->urls() : QList<QUrl>();
        if (dvtest::isEntry(c, "复制")) {
            EXPECT_EQ(urls.size(), c.change == FileChange::Replaced ? 1 : 0) << "only what is there is copied";
        }
        if (dvtest::isEntry(c, "加为待办")) {
            EXPECT_EQ(RecordingMenuTodos::added, c.change == FileChange::Replaced ? QStringList{path} : QStringList{});
        }
        if (c.change == FileChange::Replaced && dvtest::isEntry(c, "重命名")) {
            EXPECT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo::exists(desk + QStringLiteral("/e.txt")); }))
                << "the file under the name now takes the new name";
            EXPECT_EQ(dvtest::readFile((desk + QStringLiteral("/e.txt")).toStdString()), "new");
        }
    }
}

// F2 opens the editor; the file changes while the user types; Return.
TEST_F(ItemMenuWhileFilesChangeTest, TheRenameEditorRenamesTheFileAsItIsWhenConfirmed)
{
    showHub();
    for (const dvtest::EditorCase &c : dvtest::kEditorCases) {
        SCOPED_TRACE(std::string(dvtest::fileChangeName(c.change)) + (c.escape ? " escape" : ""));
        const QString path = freshFile();
        QTest::mouseClick(hostWidget->windowHandle(), Qt::LeftButton, Qt::NoModifier, itemPoint(path));
        ASSERT_TRUE(item(path) && item(path)->IsSelected());
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(dvtest::changeFile(c.change, path)); },
                             changeSeen(c.change, path),
                             c.escape ? WhileWaiting::escape() : WhileWaiting::typeAndReturn(QStringLiteral("e.txt")));
        QTest::keyClick(hostWidget->windowHandle(), Qt::Key_F2);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        dvtest::expectEditorOutcome(waiting, c, desk + QStringLiteral("/e.txt"));
    }
}

} // namespace
