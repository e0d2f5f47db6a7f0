// The desktop's item menu and its rename editor while the file they were
// opened for is removed, renamed or replaced from outside: the menu or editor
// stays open while the folder monitor takes the item off the grid, then the
// user makes the choice. Real right-clicks, keys, menus and dialogs; what the
// user sees afterwards is the box the action gives for a missing file.
#include "HubTestFixture.h"

#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/items/verbs/ItemProperties.h"
#include "support/FileChanges.h"
#include "support/QtWait.h"
#include "support/WhileWaiting.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QWindow>

namespace {

using dvtest::FileChange;
using dvtest::ModalAnswerer;
using dvtest::WhileWaiting;

// Records what "加为待办" hands over.
class WaitingMenuTodos : public ITodoManager {
public:
    void SaveAll() override {}
    void ShowTodoWindow() override {}
    void KeepWindowOnScreen() override {}
    int AddFileTodos(const QStringList &paths, const std::string &) override
    {
        added << paths;
        return paths.size();
    }
    int CountBoxTodos(const std::string &) const override { return 0; }
    bool IsWindowOpen() const override { return false; }
    static QStringList added;
};
QStringList WaitingMenuTodos::added;

// What opens after the choice: a message box is confirmed; the rename editor
// gets the name "e.txt".
ModalAnswerer::Answer confirmOrName()
{
    return [](QWidget *window) {
        if (qobject_cast<RenameDlg *>(window)) {
            WhileWaiting::typeAndReturn(QStringLiteral("e.txt"))(window);
            return;
        }
        ModalAnswerer::acceptDialog()(window);
    };
}

class ItemMenuWhileFilesChangeTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        WaitingMenuTodos::added.clear();
        setTodoManagerFactory([](QObject *) -> ITodoManager * { return new WaitingMenuTodos; });
        env().unsetVar("DBUS_SESSION_BUS_ADDRESS"); // "属性" opens our own window
    }
    void TearDown() override
    {
        setTodoManagerFactory(nullptr);
        QApplication::clipboard()->clear();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ItemPropertiesDialog *>(w)) {
                delete w;
            }
        }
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
    const struct {
        const char *entry;
        FileChange change;
        const char *title; // of the box the choice shows; "" for none
        const char *says;  // a part of its text
    } cases[] = {
        // The file is gone: each entry says so in the box it gives for a missing file.
        {"打开", FileChange::Removed, "操作失败", "已不存在，可能已被移动或删除"},
        {"打开方式...", FileChange::Removed, "操作失败", "无法打开“d.txt”。"},
        {"剪切", FileChange::Removed, "无法移动", "「d.txt」无法移动：系统找不到指定的文件。"},
        {"复制", FileChange::Removed, "无法复制", "「d.txt」无法复制：系统找不到指定的文件。"},
        {"删除", FileChange::Removed, "删除失败", "「d.txt」无法删除：系统找不到指定的文件。"},
        {"重命名", FileChange::Removed, "Dovrel", "「d.txt」无法重命名：系统找不到指定的文件。"},
        {"属性", FileChange::Removed, "操作失败", "无法显示“d.txt”的属性。"},
        // A gone file is no path to add: nothing is added, nothing is said.
        {"加为待办", FileChange::Removed, "", ""},
        // Renamed away: the name the menu was opened for is gone.
        {"重命名", FileChange::Renamed, "Dovrel", "「d.txt」无法重命名：系统找不到指定的文件。"},
        {"属性", FileChange::Renamed, "操作失败", "无法显示“d.txt”的属性。"},
        {"复制", FileChange::Renamed, "无法复制", "「d.txt」无法复制"},
        // Replaced: the entry acts on the file that has the name now.
        {"重命名", FileChange::Replaced, "", ""},
        {"复制", FileChange::Replaced, "", ""},
        {"加为待办", FileChange::Replaced, "待办清单", "已加入 1 条待办。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + dvtest::fileChangeName(c.change));
        const QString path = freshFile();
        QApplication::clipboard()->clear();
        WaitingMenuTodos::added.clear();
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(dvtest::changeFile(c.change, path)); },
                             changeSeen(c.change, path),
                             ModalAnswerer::chooseMenuAction(QString::fromUtf8(c.entry)), confirmOrName());
        QTest::mouseClick(hostWidget->windowHandle(), Qt::RightButton, Qt::NoModifier, itemPoint(path));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_FALSE(waiting.windowWent());
        // What the choice shows comes within the choice or just after it.
        const bool boxExpected = *c.title != '\0';
        EXPECT_EQ(dvtest::waitWithEvents([&] { return !waiting.laterTitles().isEmpty(); }, boxExpected ? 60000 : 300),
                  boxExpected);
        EXPECT_EQ(waiting.laterTitles().value(0), QString::fromUtf8(c.title));
        EXPECT_TRUE(waiting.laterTexts().value(0).contains(QString::fromUtf8(c.says)))
            << waiting.laterTexts().value(0).toStdString();
        EXPECT_TRUE(openProperties().isEmpty()) << "no properties of a file that is gone";

        const QMimeData *clip = QApplication::clipboard()->mimeData();
        const QList<QUrl> urls = clip ? clip->urls() : QList<QUrl>();
        if (QString::fromUtf8(c.entry) == QStringLiteral("复制")) {
            EXPECT_EQ(urls.size(), c.change == FileChange::Replaced ? 1 : 0) << "only what is there is copied";
        }
        if (QString::fromUtf8(c.entry) == QStringLiteral("加为待办")) {
            EXPECT_EQ(WaitingMenuTodos::added, c.change == FileChange::Replaced ? QStringList{path} : QStringList{});
        }
        if (c.change == FileChange::Replaced && QString::fromUtf8(c.entry) == QStringLiteral("重命名")) {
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
    const struct {
        FileChange change;
        bool escape;       // the user cancels instead
        const char *says;  // the box that follows, "" for none
        bool renamed;      // e.txt holds the file that had the name
    } cases[] = {
        {FileChange::Removed, false, "「d.txt」无法重命名：系统找不到指定的文件。", false},
        {FileChange::Renamed, false, "「d.txt」无法重命名：系统找不到指定的文件。", false},
        {FileChange::Replaced, false, "", true},
        {FileChange::Removed, true, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(dvtest::fileChangeName(c.change)) + (c.escape ? " escape" : ""));
        const QString path = freshFile();
        QTest::mouseClick(hostWidget->windowHandle(), Qt::LeftButton, Qt::NoModifier, itemPoint(path));
        ASSERT_TRUE(item(path) && item(path)->IsSelected());
        WhileWaiting waiting([&](QWidget *) { ASSERT_TRUE(dvtest::changeFile(c.change, path)); },
                             changeSeen(c.change, path),
                             c.escape ? WhileWaiting::escape() : WhileWaiting::typeAndReturn(QStringLiteral("e.txt")));
        QTest::keyClick(hostWidget->windowHandle(), Qt::Key_F2);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        const bool boxExpected = *c.says != '\0';
        EXPECT_EQ(dvtest::waitWithEvents([&] { return !waiting.laterTexts().isEmpty(); }, boxExpected ? 60000 : 300),
                  boxExpected);
        EXPECT_EQ(waiting.laterTexts().value(0), QString::fromUtf8(c.says));
        if (c.renamed) {
            EXPECT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo::exists(desk + QStringLiteral("/e.txt")); }));
            EXPECT_EQ(dvtest::readFile((desk + QStringLiteral("/e.txt")).toStdString()), "new");
        } else {
            EXPECT_FALSE(QFileInfo::exists(desk + QStringLiteral("/e.txt")));
        }
    }
}

} // namespace
