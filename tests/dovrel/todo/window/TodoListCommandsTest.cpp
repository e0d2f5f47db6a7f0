// The commands on whole lists through the real window and dialogs: the tab
// menu, colours, rename, new list, export, import, delete and box linking.
#include "ManagerTestSupport.h"
#include "TodoFakeDesktop.h"
#include "TodoListTestSupport.h"
#include "TodoTestShots.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/diag/WidgetTrace.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace todotest {
namespace {

// Answers file dialogs with `path`, input dialogs with `text` (item dialogs
// with the item `text`), and message boxes with Yes when offered, else OK.
dvtest::ModalAnswerer::Answer listCommandAnswer(const QString &path, const QString &text)
{
    return [path, text](QWidget *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            files->setDirectory(QFileInfo(path).absolutePath());
            // A name typed into a focused name field is not replaced by a
            // selection of a file that does not exist yet.
            if (QWidget *focused = files->focusWidget())
                focused->clearFocus();
            files->selectFile(QFileInfo(path).fileName());
            // Its question about replacing a file would run inside this answer, out of the answerer's reach.
            files->setOption(QFileDialog::DontConfirmOverwrite, true);
            static_cast<QDialog *>(files)->accept(); // the file dialog's own check runs
            if (files->result() == QDialog::Accepted && path.endsWith(QStringLiteral("/vanishing/out.txt")))
                QDir(QFileInfo(path).absolutePath()).removeRecursively(); // gone before the write
        } else if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            input->setTextValue(text);
            input->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            box->button(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok)->click();
        } else if (auto *plain = qobject_cast<QDialog *>(dialog)) {
            plain->accept();
        }
    };
}

class TodoListCommandsTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        start();
        second = manager->AddList(QStringLiteral("Second"));
        window = std::make_unique<DVTodoWindow>(nullptr, manager.get(), 1.0);
        window->resize(360, 480);
        window->show();
        window->selectList(firstList());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        setHostWindow(nullptr);
        window.reset();
        ManagerTest::TearDown();
    }
    QPoint tabCentre(const std::string &listId) const
    {
        for (int i = 0; i < window->tabBar->count(); ++i)
            if (window->tabBar->tabData(i).toString().toStdString() == listId)
                return window->tabBar->tabRect(i).center();
        return QPoint(-1, -1);
    }
    // Runs the tab menu at the tab of `listId` and chooses `entry`.
    QStringList runListMenu(const std::string &listId, const QString &entry, const QString &path = QString(),
                            const QString &text = QString())
    {
        QStringList entries;
        dvtest::ModalAnswerer answerer(listCommandAnswer(path, text), [&](QWidget *popup) {
            entries = todoMenuEntries(popup);
            dvtest::ModalAnswerer::chooseMenuAction(entry)(popup);
        });
        window->showListMenu(tabCentre(listId));
        QApplication::processEvents();
        messages = answerer.dialogTexts();
        return entries;
    }
    const JSTodoList &listRecord(const std::string &listId) const
    {
        return manager->Lists()[size_t(manager->FindListIndex(listId))];
    }

    std::string second;
    std::unique_ptr<DVTodoWindow> window;
    QStringList messages;
};

TEST_F(TodoListCommandsTest, MenuByClickPositionAndColours)
{
    const QStringList entries = runListMenu(second, QStringLiteral("新建清单"), QString(), QString());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("新建清单"), QStringLiteral("重命名清单"), QStringLiteral("--"),
                                    QStringLiteral("关联盒子..."), QStringLiteral("清单颜色"), QStringLiteral("--"),
                                    QStringLiteral("导出清单..."), QStringLiteral("导入清单..."),
                                    QStringLiteral("--"), QStringLiteral("删除清单")}));

    // Outside every tab only "新建清单" is offered.
    QStringList outside;
    {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), [&](QWidget *popup) {
            outside = todoMenuEntries(popup);
            popup->close();
        });
        window->showListMenu(QPoint(window->tabBar->width() - 2, 2));
    }
    EXPECT_EQ(outside, QStringList{QStringLiteral("新建清单")});

    // The colour submenu: opened by keys, photographed, a colour chosen.
    QStringList colours;
    int swatches = 0;
    auto pickColour = [&](const QString &colour, bool shot) {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), [&, colour, shot](QWidget *popup) {
            auto *menu = static_cast<QMenu *>(popup);
            for (QAction *a : menu->actions())
                if (a->menu() && a->text() == QStringLiteral("清单颜色")) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Right);
                    return;
                }
            colours = todoMenuEntries(popup);
            swatches = 0;
            for (QAction *a : static_cast<QMenu *>(popup)->actions()) {
                if (!a->isSeparator() && !a->data().toString().isEmpty()) {
                    swatches += a->icon().isNull() ? 0 : 1; // a swatch beside each colour's name
                }
            }
            if (shot) {
                QMenu *top = qobject_cast<QMenu *>(popup->parentWidget());
                QImage image(top->width() + popup->width(), qMax(top->height(), popup->height()),
                             QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.drawImage(0, 0, top->grab().toImage());
                painter.drawImage(top->width(), 0, popup->grab().toImage());
                painter.end();
                saveTestShot(image, QStringLiteral("todo-list-menu-colours"));
            }
            dvtest::ModalAnswerer::chooseMenuAction(colour)(popup);
        });
        window->showListMenu(tabCentre(second));
    };
    pickColour(QStringLiteral("绿色"), true);
    // Colours are offered by name, each with its swatch; the stored value stays the colour code.
    EXPECT_EQ(colours, (QStringList{QStringLiteral("无颜色"), QStringLiteral("--"), QStringLiteral("红色"),
                                    QStringLiteral("橙色"), QStringLiteral("黄色"), QStringLiteral("绿色"),
                                    QStringLiteral("青色"), QStringLiteral("蓝色"), QStringLiteral("紫色"),
                                    QStringLiteral("灰色")}));
    EXPECT_EQ(swatches, 8);
    EXPECT_EQ(listRecord(second).color, QStringLiteral("#5cb85c"));
    EXPECT_TRUE(listRecord(firstList()).color.isEmpty());

    QSignalSpy changed(manager.get(), &DVTodoManager::sigDataChanged);
    pickColour(QStringLiteral("绿色"), false);
    EXPECT_EQ(changed.count(), 0); // the same colour changes nothing
    pickColour(QStringLiteral("无颜色"), false);
    EXPECT_TRUE(listRecord(second).color.isEmpty());
}

TEST_F(TodoListCommandsTest, RenameKeepsBlanksAndRefusesBlankOnly)
{
    runListMenu(second, QStringLiteral("重命名清单"), QString(), QStringLiteral("  Trips  "));
    EXPECT_EQ(listRecord(second).name, QStringLiteral("  Trips  "));
    runListMenu(second, QStringLiteral("重命名清单"), QString(), QStringLiteral("   "));
    EXPECT_EQ(listRecord(second).name, QStringLiteral("  Trips  "));

    runListMenu(second, QStringLiteral("新建清单"), QString(), QStringLiteral("Third"));
    ASSERT_EQ(manager->Lists().size(), 3u);
    EXPECT_EQ(manager->Lists().back().name, QStringLiteral("Third"));
    EXPECT_EQ(window->currentListId(), manager->Lists().back().list_id);
}

// The file chosen in the export dialog is written where the user meant it:
// through the user's own link, which stays a link; a failure says so and why.
TEST_F(TodoListCommandsTest, ExportWritesThroughTheUsersLinkAndAFailureSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/todo-real.txt"));
    const QString link = dir.filePath(QStringLiteral("todo.txt"));
    {
        QFile old(real);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'o')); // longer than the export: emptied first
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("real/todo-real.txt"), link));

    runListMenu(second, QStringLiteral("导出清单..."), link);
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    QFile written(real);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("# Second")) << text.toStdString();
    EXPECT_FALSE(text.contains(QByteArray(9, 'o'))) << "nothing of the older file is left";
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("已导出到：%1").arg(link));

    // The folder goes away between the dialog and the write: the box says the write failed, and why.
    const QString gone = dir.filePath(QStringLiteral("vanishing/out.txt"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("vanishing")));
    runListMenu(second, QStringLiteral("导出清单..."), gone);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("写文件失败：%1\n\n文件夹“%2”不存在。").arg(gone, dir.filePath(QStringLiteral("vanishing"))));

    // A link of the user's whose folder is missing: the box names that folder.
    const QString dangling = dir.filePath(QStringLiteral("dangling.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere/list.txt"), dangling));
    runListMenu(second, QStringLiteral("导出清单..."), dangling);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("写文件失败：%1\n\n文件夹“%2”不存在。").arg(dangling, dir.filePath(QStringLiteral("nowhere"))));
    EXPECT_FALSE(messages.last().contains(QStringLiteral("系统找不到指定的文件")));
    for (const QString &said : messages)
        EXPECT_FALSE(said.contains(QStringLiteral("已导出到"))) << said.toStdString();
}

// A long list imported while the widget trace (what the explorer and the
// whole-program tests run with) writes every window: the chooser closes and
// goes, the summary box's loop runs the trace's dump, and every task is stored.
TEST_F(TodoListCommandsTest, ALongListImportedUnderTheWidgetTraceIsStoredWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.txt"));
    QByteArray text = "# 导入\n\n";
    for (int i = 1; i <= 57; ++i)
        text += "- [ ] 任务 " + QByteArray::number(i) + "\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::vector<std::string> phases;
    WidgetTrace trace([&](const char *phase, const QString &) { phases.push_back(phase); }, nullptr);
    qApp->installEventFilter(&trace);
    // The summary box waits for its second look (200 ms on): the trace's
    // dump of what closed before it runs in its loop.
    const dvtest::ModalAnswerer::Answer files = listCommandAnswer(path, QString());
    QSet<QWidget *> looked;
    QStringList summaries;
    for (int round = 0; round < 2; ++round) {
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                if (!box) {
                    files(dialog);
                } else if (!looked.contains(box)) {
                    looked.insert(box);
                } else {
                    summaries << box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            },
            dvtest::ModalAnswerer::chooseMenuAction(QStringLiteral("导入清单...")));
        window->showListMenu(tabCentre(second));
        QApplication::processEvents();
        looked.clear();
    }
    qApp->removeEventFilter(&trace);
    EXPECT_EQ(manager->GetTodosOfList(second).size(), 2u * 57u);
    EXPECT_NE(std::find(phases.begin(), phases.end(), "widgets.begin"), phases.end()) << "the trace wrote windows";
    EXPECT_EQ(summaries.size(), 2);
}

TEST(TodoListFilesTest, ExportWriteIsWholeOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    ASSERT_TRUE(writeTodoExportFile(path, QStringLiteral("# 清单\n\n- [ ] a\n")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("# \xE6\xB8\x85\xE5\x8D\x95\n\n- [ ] a\n")); // UTF-8, no BOM
    f.close();
    // A folder that cannot take the temporary file (even for root): refused, nothing written.
    EXPECT_FALSE(writeTodoExportFile(QStringLiteral("/proc/dovrel-export.txt"), QStringLiteral("x")));
    EXPECT_FALSE(writeTodoExportFile(dir.filePath(QStringLiteral("missing/list.txt")), QStringLiteral("x")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 18); // the first text, whole
}

TEST(TodoListFilesTest, ImportReadIsBoundedAndStopsAtNul)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("- [ ] One\n", 10) + QByteArray(1, '\0') + QByteArray("- [ ] Two\n"));
    f.close();
    QString text;
    ASSERT_TRUE(readTodoImportFile(path, &text));
    EXPECT_EQ(text, QStringLiteral("- [ ] One\n"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));
    f.close();
    EXPECT_FALSE(readTodoImportFile(path, &text));
    EXPECT_FALSE(readTodoImportFile(dir.filePath(QStringLiteral("none.txt")), &text));
}

TEST_F(TodoListCommandsTest, DeleteQuestionAndTheOnlyListKept)
{
    runListMenu(second, QStringLiteral("删除清单"));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("删除清单「Second」？\n清单里的任务会一起删除。"));
    ASSERT_EQ(manager->Lists().size(), 1u);
    runListMenu(firstList(), QStringLiteral("删除清单"));
    EXPECT_EQ(manager->Lists().size(), 1u);
}

TEST_F(TodoListCommandsTest, LinkingChoosesABoxOfTheDesktop)
{
    FakeTodoHost host;
    FakeTodoDesktop &desk = host.desk;
    setHostWindow(&host);

    runListMenu(second, QStringLiteral("关联盒子..."));
    EXPECT_EQ(messages.last(), QStringLiteral("当前没有盒子可以关联。"));
    EXPECT_TRUE(desk.links.empty());

    desk.boxList = {{QStringLiteral("Desk A"), "box-a"}, {QStringLiteral("Desk B"), "box-b"}};
    runListMenu(second, QStringLiteral("关联盒子..."), QString(), QStringLiteral("Desk B"));
    EXPECT_EQ(desk.links, std::vector<std::string>{second + "->box-b"});

    manager->SetListBox(second, "box-b");
    const QStringList entries = runListMenu(second, QStringLiteral("取消关联盒子"));
    EXPECT_TRUE(entries.contains(QStringLiteral("取消关联盒子")));
    EXPECT_TRUE(listRecord(second).box_id.empty());
}

} // namespace
} // namespace todotest
