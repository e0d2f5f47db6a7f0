// A Desktop folder that keeps its files (a read-only disk, a folder the
// system marks unchangeable): every verb that would take a file from it, on
// the desktop and in a box, says at once, in one box, the file, the action
// and the reason, in the same words in both places, asks nothing before, and
// leaves the file where it is.
#include "HubTestFixture.h"
#include "boxes/BoxListFixture.h"

#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/items/files/FileTasks.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "support/KeptFolders.h"
#include "support/ModalAnswerer.h"
#include "support/QtWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

const char kReadOnlyDesktop[] = "DV_TEST_KEPT_DESKTOP";
const char kFullDesktop[] = "DV_TEST_FULL_DESKTOP";

// The lines the program logs while a test runs.
QStringList g_logged;
QtMessageHandler g_previousHandler = nullptr;

void keepLogLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_logged << text;
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

enum class Verb { Rename, Delete, Cut };

class KeptItemsTest;

struct Case {
    const char *name;
    const char *file;
    Verb verb;
    // Runs the verb on the file's item, on the desktop or in the box.
    std::function<void(KeptItemsTest &, const QString &path)> run;
};

class KeptItemsTest : public HubTest {
public:
    // The verbs as the user gives them, on the desktop and in the box.
    void desktopKey(const QString &path, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        selectOnDesktop(path);
        QTest::keyClick(hub, Qt::Key(key), mods);
    }
    void boxKey(const QString &path, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        selectInBox(path);
        QTest::keyClick(list, Qt::Key(key), mods);
    }

protected:
    void TearDown() override
    {
        setClipboardFiles(QStringList(), false);
        resetHubPrompts();
        delete box;
        box = nullptr;
        HubTest::TearDown();
    }

    // The hub on the desktop folder, and a box tab holding the same files.
    void build(const QStringList &paths)
    {
        DVDesktopWindow &h = makeHub();
        hostWidget->show();
        h.setFocus();
        box = new FakeBox;
        box->resize(420, 300);
        list = new DeskBoxList(box, 0, 48);
        list->setGeometry(0, 0, 420, 300);
        for (const QString &path : paths) {
            EXPECT_TRUE(list->addPathItem(path, QString(), nullptr, -1, QString()));
        }
        box->show();
    }

protected:
    void selectOnDesktop(const QString &path)
    {
        hub->items()->CancelAllSelectItems();
        DeskGridItem *it = item(path);
        ASSERT_NE(it, nullptr) << path.toStdString();
        it->state |= DeskGridItem::kStateSelected;
        hub->setFocus();
    }

    QListWidgetItem *selectInBox(const QString &path)
    {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i) {
            if (listItemRecord(list->item(i))->path == path) {
                list->item(i)->setSelected(true);
                list->setFocus();
                return list->item(i);
            }
        }
        ADD_FAILURE() << "not in the box: " << path.toStdString();
        return nullptr;
    }

    static QAction *entry(const QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

public:
    void desktopMenuChoice(const QString &path, const QString &text)
    {
        selectOnDesktop(path);
        DeskGridItem *it = item(path);
        std::unique_ptr<QMenu> menu(hub->desktopMenu()->BuildItemMenu(it));
        QAction *chosen = entry(menu.get(), text);
        ASSERT_NE(chosen, nullptr) << "the item menu offers " << text.toStdString();
        hub->desktopMenu()->RunItemMenuChoice(chosen, it);
    }

    void boxMenuChoice(const QString &path, const QString &text)
    {
        QListWidgetItem *it = selectInBox(path);
        DeskBoxList::ItemMenu parts = list->buildItemMenu(it);
        ASSERT_NE(parts.menu, nullptr);
        QAction *chosen = entry(parts.menu, text);
        ASSERT_NE(chosen, nullptr) << "the box menu offers " << text.toStdString();
        list->runItemMenuChoice(parts, chosen);
        delete parts.menu;
    }

protected:
    // Every case of the table on files of `folder`, which keeps them for `reason`.
    void expectEveryVerbSaysWhy(const QString &folder, const QString &reason, const QString &shotPrefix);

    // What a paste said: the boxes' texts and titles, none when none came.
    struct Said {
        bool came = false;
        QStringList texts;
        QStringList titles;
    };
    // Pastes `files` (copied, or cut) onto the desktop with Ctrl+V and waits
    // for the box that says why it failed; the box is shot as `shot` and closed.
    Said pasteOnDesktop(const QStringList &files, bool cut, const QString &shot)
    {
        setClipboardFiles(files, cut);
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                saveShot(dialog, shot);
                dvtest::ModalAnswerer::rejectDialog()(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        hub->items()->CancelAllSelectItems();
        hub->setFocus();
        QTest::keyClick(hub, Qt::Key_V, Qt::ControlModifier);
        Said said;
        said.came = dvtest::waitWithEvents([&] { return answerer.dialogCount() >= 1; }, 60000);
        QTest::qWait(300);
        said.texts = answerer.dialogTexts();
        said.titles = answerer.dialogTitles();
        return said;
    }

    // A test run again in a child with a mount of its own over the Desktop.
    // The child's side: its Desktop is `folder`, the parent's, as mounted there.
    void takeParentsDesktop(const char *folder)
    {
        ASSERT_TRUE(dvtest::writeFile(env().configHome() + "/user-dirs.dirs",
                                      std::string("XDG_DESKTOP_DIR=\"") + folder + "\"\n"));
        desk = QString::fromLocal8Bit(folder);
        ASSERT_EQ(QString::fromStdString(platform::userDesktop()), desk);
    }
    // The parent's side: the child's run passed, or the test is skipped
    // where no mount namespace is to be had.
    void expectChildRunPassed(const dvtest::ChildResult &r, bool skipped)
    {
        if (skipped) {
            GTEST_SKIP() << "no mount namespace here: " << r.err;
        }
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    }

    FakeBox *box = nullptr;
    DeskBoxList *list = nullptr;
};

const Case kCases[] = {
    {"desktop-f2", "d-f2.txt", Verb::Rename,
     [](KeptItemsTest &t, const QString &p) { t.desktopKey(p, Qt::Key_F2); }},
    {"desktop-menu-rename", "d-menu-rename.txt", Verb::Rename,
     [](KeptItemsTest &t, const QString &p) { t.desktopMenuChoice(p, QStringLiteral("重命名")); }},
    {"desktop-delete", "d-delete.txt", Verb::Delete,
     [](KeptItemsTest &t, const QString &p) { t.desktopKey(p, Qt::Key_Delete); }},
    {"desktop-shift-delete", "d-shift-delete.txt", Verb::Delete,
     [](KeptItemsTest &t, const QString &p) { t.desktopKey(p, Qt::Key_Delete, Qt::ShiftModifier); }},
    {"desktop-menu-delete", "d-menu-delete.txt", Verb::Delete,
     [](KeptItemsTest &t, const QString &p) { t.desktopMenuChoice(p, QStringLiteral("删除")); }},
    {"desktop-cut", "d-cut.txt", Verb::Cut,
     [](KeptItemsTest &t, const QString &p) { t.desktopKey(p, Qt::Key_X, Qt::ControlModifier); }},
    {"desktop-menu-cut", "d-menu-cut.txt", Verb::Cut,
     [](KeptItemsTest &t, const QString &p) { t.desktopMenuChoice(p, QStringLiteral("剪切")); }},
    {"box-f2", "b-f2.txt", Verb::Rename,
     [](KeptItemsTest &t, const QString &p) { t.boxKey(p, Qt::Key_F2); }},
    {"box-menu-rename", "b-menu-rename.txt", Verb::Rename,
     [](KeptItemsTest &t, const QString &p) { t.boxMenuChoice(p, QStringLiteral("重命名")); }},
    {"box-delete", "b-delete.txt", Verb::Delete,
     [](KeptItemsTest &t, const QString &p) { t.boxKey(p, Qt::Key_Delete); }},
    {"box-shift-delete", "b-shift-delete.txt", Verb::Delete,
     [](KeptItemsTest &t, const QString &p) { t.boxKey(p, Qt::Key_Delete, Qt::ShiftModifier); }},
    {"box-menu-delete", "b-menu-delete.txt", Verb::Delete,
     [](KeptItemsTest &t, const QString &p) { t.boxMenuChoice(p, QStringLiteral("删除")); }},
    {"box-cut", "b-cut.txt", Verb::Cut,
     [](KeptItemsTest &t, const QString &p) { t.boxKey(p, Qt::Key_X, Qt::ControlModifier); }},
    {"box-menu-cut", "b-menu-cut.txt", Verb::Cut,
     [](KeptItemsTest &t, const QString &p) { t.boxMenuChoice(p, QStringLiteral("剪切")); }},
};

QStringList caseFiles(const QString &folder)
{
    QStringList out;
    for (const Case &c : kCases) {
        out << folder + QLatin1Char('/') + QLatin1String(c.file);
    }
    return out;
}

void KeptItemsTest::expectEveryVerbSaysWhy(const QString &folder, const QString &reason, const QString &shotPrefix)
{
    build(caseFiles(folder));
    QStringList asked;
    hubPrompts().confirmPermanentDelete = [&](QWidget *, const QStringList &paths) {
        asked << paths;
        return false;
    };
    QStringList edited;
    hubPrompts().rename = [&](const QRect &, const QString &current, const QFont &, QWidget *, QString &) {
        edited << current;
        return false;
    };
    QMap<Verb, QString> textOf;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        const QString name = QLatin1String(c.file);
        QStringList buttons;
        bool shot = false;
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
                    for (QAbstractButton *button : message->buttons()) {
                        buttons << button->text().remove(QLatin1Char('&'));
                    }
                }
                if (!shot) {
                    shot = !saveShot(dialog, shotPrefix + QLatin1String(c.name)).isEmpty();
                }
                dvtest::ModalAnswerer::rejectDialog()(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        c.run(*this, path);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return answerer.dialogCount() >= 1; }, 60000)) << "no box came";
        QTest::qWait(300); // nothing more comes after it
        const QString action = c.verb == Verb::Rename   ? QStringLiteral("无法重命名")
                               : c.verb == Verb::Delete ? QStringLiteral("无法删除")
                                                        : QStringLiteral("无法移动");
        const QString title = c.verb == Verb::Rename   ? QStringLiteral("Dovrel")
                              : c.verb == Verb::Delete ? QStringLiteral("删除失败")
                                                       : QStringLiteral("无法移动");
        EXPECT_EQ(answerer.dialogTexts(), QStringList{QStringLiteral("「%1」%2：%3").arg(name, action, reason)})
            << "one box, at once, before any question or editor";
        EXPECT_EQ(answerer.dialogTitles(), QStringList{title});
        EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")}) << "nothing offered that would fail as well";
        EXPECT_TRUE(asked.isEmpty()) << "no delete-for-good question for what cannot be deleted";
        EXPECT_TRUE(edited.isEmpty()) << "no rename editor for what cannot be renamed";
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(isPathCut(path)) << "what cannot leave is not marked cut";
        // The desktop and the box say the same of the same verb.
        const QString said = answerer.dialogTexts().value(0).replace(name, QStringLiteral("<file>"));
        if (textOf.contains(c.verb)) {
            EXPECT_EQ(said, textOf.value(c.verb));
        } else {
            textOf.insert(c.verb, said);
        }
    }
    EXPECT_EQ(textOf.size(), 3);

    // A paste into the Desktop, copied or cut from elsewhere, says at once
    // that nothing can arrive, and why; the file stays where it was.
    const std::string elsewhere = env().path("elsewhere/pasted.txt");
    ASSERT_TRUE(dvtest::writeFile(elsewhere, "x"));
    const QString outside = QString::fromStdString(elsewhere);
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "paste-cut" : "paste-copy");
        const Said said =
            pasteOnDesktop({outside}, cut, shotPrefix + (cut ? QStringLiteral("paste-cut") : QStringLiteral("paste-copy")));
        ASSERT_TRUE(said.came) << "no box came";
        EXPECT_EQ(said.texts, QStringList{QStringLiteral("「pasted.txt」%1：%2")
                                              .arg(cut ? QStringLiteral("无法移动") : QStringLiteral("无法复制"), reason)});
        EXPECT_EQ(said.titles, QStringList{cut ? QStringLiteral("无法移动") : QStringLiteral("无法复制")});
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pasted.txt")));
    }

    // Whatever would make something new in the Desktop says so too: a new
    // folder or file from the desktop's menu or a box's, and the background
    // tasks of a drop, a shortcut and a copy (told when they fail).
    setFileTaskFailureReport(&tellFileTaskFailure);
    struct New {
        const char *name;
        std::function<void()> run;
        QString said;
        QString title;
    };
    const New news[] = {
        {"desktop-new-folder", [&] { hub->desktopMenu()->CreateNewFolder(); },
         QStringLiteral("「新建文件夹」无法创建：%1").arg(reason), QStringLiteral("无法创建")},
        {"desktop-new-file", [&] { hub->CreateNewObject(QStringLiteral("文本文档"), QStringLiteral(".txt")); },
         QStringLiteral("「新建 文本文档.txt」无法创建：%1").arg(reason), QStringLiteral("无法创建")},
        {"box-new-folder", [&] { list->createNewFolder(); }, QStringLiteral("「新建文件夹」无法创建：%1").arg(reason),
         QStringLiteral("无法创建")},
        {"box-new-file", [&] { list->createNewFile(QStringLiteral("文本文档"), QStringLiteral(".txt")); },
         QStringLiteral("「新建 文本文档.txt」无法创建：%1").arg(reason), QStringLiteral("无法创建")},
        {"task-link",
         [&] { QThreadPool::globalInstance()->start(new async::CreateLinkTask(outside, folder, FileActionInfo())); },
         QStringLiteral("「pasted.txt」无法创建快捷方式：%1").arg(reason), QStringLiteral("无法创建快捷方式")},
        {"task-copy", [&] { async::CopyFiles({outside}, folder, false, nullptr); },
         QStringLiteral("「pasted.txt」无法复制：%1").arg(reason), QStringLiteral("无法复制")},
    };
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const New &n : news) {
        SCOPED_TRACE(n.name);
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                saveShot(dialog, shotPrefix + QLatin1String(n.name));
                dvtest::ModalAnswerer::rejectDialog()(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        n.run();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return answerer.dialogCount() >= 1; }, 60000)) << "no box came";
        QTest::qWait(300);
        EXPECT_EQ(answerer.dialogTexts(), QStringList{n.said});
        EXPECT_EQ(answerer.dialogTitles(), QStringList{n.title});
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
            << "nothing was made";
    }
    setFileTaskFailureReport(nullptr);
}

// A folder the system marks unchangeable keeps its files from the superuser too.
TEST_F(KeptItemsTest, AnUnchangeableDesktopFolderSaysWhyForEveryVerb)
{
    if (std::getenv(kReadOnlyDesktop)) {
        GTEST_SKIP() << "the read-only run";
    }
    const std::string folder = QFile::encodeName(desk).toStdString();
    for (const QString &path : caseFiles(desk)) {
        writeTextFile(QFile::encodeName(path).toStdString());
    }
    if (!dvtest::setImmutable(folder, true)) {
        GTEST_SKIP() << "this filesystem has no immutable flag for us";
    }
    // The flag goes again however the test ends, so the folder can go too.
    struct Unfreeze {
        std::string folder;
        ~Unfreeze() { dvtest::setImmutable(folder, false); }
    } unfreeze{folder};
    expectEveryVerbSaysWhy(desk, QStringLiteral("拒绝访问。"), QStringLiteral("kept-unchangeable-"));
}

// A Desktop on a read-only disk: the run that checks it has the folder
// mounted read-only in a mount namespace of its own.
TEST_F(KeptItemsTest, AReadOnlyDesktopSaysWhyForEveryVerb)
{
    if (const char *kept = std::getenv(kReadOnlyDesktop)) {
        // The Desktop is the parent run's folder, mounted read-only here.
        takeParentsDesktop(kept);
        ASSERT_FALSE(HasFatalFailure());
        expectEveryVerbSaysWhy(desk, QStringLiteral("介质受写入保护。"), QStringLiteral("kept-read-only-"));
        return;
    }
    for (const QString &path : caseFiles(desk)) {
        writeTextFile(QFile::encodeName(path).toStdString());
    }
    bool skipped = false;
    const dvtest::ChildResult r = dvtest::runWithFolderReadOnly(
        QFile::encodeName(desk).toStdString(), "KeptItemsTest.AReadOnlyDesktopSaysWhyForEveryVerb", kReadOnlyDesktop,
        QFile::encodeName(desk).toStdString(), skipped);
    expectChildRunPassed(r, skipped);
    for (const QString &path : caseFiles(desk)) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// A Desktop that fills up during a paste: the copy says so, in a box and a
// log line, and leaves nothing of itself, neither a half file nor a half
// folder. The run that checks it has a small file system mounted over the
// Desktop in a mount namespace of its own.
TEST_F(KeptItemsTest, APasteThatRunsOutOfSpaceSaysSoAndLeavesNothing)
{
    if (const char *full = std::getenv(kFullDesktop)) {
        takeParentsDesktop(full);
        ASSERT_FALSE(HasFatalFailure());
        build({});
        setFileTaskFailureReport(&tellFileTaskFailure);
        g_previousHandler = qInstallMessageHandler(&keepLogLine);
        const std::string big(1u << 20, 'b');
        const QString file = QString::fromStdString(env().path("elsewhere/big.bin"));
        ASSERT_TRUE(dvtest::writeFile(file.toStdString(), big));
        const QString tree = QString::fromStdString(env().path("elsewhere/tree/small.txt")).chopped(10);
        ASSERT_TRUE(dvtest::writeFile((tree + QStringLiteral("/small.txt")).toStdString(), "s"));
        ASSERT_TRUE(dvtest::writeFile((tree + QStringLiteral("/sub/big.bin")).toStdString(), big));
        for (const QString &pasted : {file, tree}) {
            SCOPED_TRACE(pasted.toStdString());
            g_logged.clear();
            const Said said =
                pasteOnDesktop({pasted}, false, QStringLiteral("full-desktop-paste-") + QFileInfo(pasted).fileName());
            ASSERT_TRUE(said.came) << "no box came";
            EXPECT_EQ(said.texts,
                      QStringList{QStringLiteral("「%1」无法复制：磁盘空间不足。").arg(QFileInfo(pasted).fileName())});
            EXPECT_EQ(said.titles, QStringList{QStringLiteral("无法复制")});
            EXPECT_EQ(g_logged.filter(QStringLiteral("could not be copied")).size(), 1) << g_logged.join('\n').toStdString();
            EXPECT_EQ(QDir(desk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
                << "something of the copy was left";
            EXPECT_TRUE(QFileInfo::exists(pasted));
        }
        qInstallMessageHandler(g_previousHandler);
        setFileTaskFailureReport(nullptr);
        return;
    }
    bool skipped = false;
    const dvtest::ChildResult r = dvtest::runWithFolderFull(
        QFile::encodeName(desk).toStdString(), 256u << 10,
        "KeptItemsTest.APasteThatRunsOutOfSpaceSaysSoAndLeavesNothing", kFullDesktop,
        QFile::encodeName(desk).toStdString(), skipped);
    expectChildRunPassed(r, skipped);
}

// Where the folder lets go, nothing is said before the question or the
// editor: the guard finds nothing, and Shift+Delete asks the one question,
// naming the file, on the desktop and in a box.
TEST_F(KeptItemsTest, AWritableDesktopIsNotStoppedAndAsksOneQuestion)
{
    const QString a = file(QStringLiteral("free.txt"));
    const KeptItems items = itemsKeptByTheirFolder({a, QString(), desk + QStringLiteral("/gone.txt")});
    EXPECT_TRUE(items.kept.isEmpty());
    EXPECT_EQ(items.free, (QStringList{a, desk + QStringLiteral("/gone.txt")}));
    EXPECT_EQ(permanentDeleteQuestion({a}), QStringLiteral("确定要永久删除「free.txt」吗？删除后无法恢复。"));
    EXPECT_EQ(permanentDeleteQuestion({a, a}), QStringLiteral("确定要永久删除这 2 个项目吗？删除后无法恢复。"));

    build({a});
    for (const bool inBox : {false, true}) {
        SCOPED_TRACE(inBox);
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::clickButton(QStringLiteral("No")),
                                       dvtest::ModalAnswerer::closeMenu());
        if (inBox) {
            selectInBox(a);
            QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
        } else {
            selectOnDesktop(a);
            QTest::keyClick(hub, Qt::Key_Delete, Qt::ShiftModifier);
        }
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return answerer.dialogCount() >= 1; }, 60000));
        EXPECT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("永久删除")});
        EXPECT_EQ(answerer.dialogTexts(), QStringList{permanentDeleteQuestion({a})});
        EXPECT_TRUE(QFileInfo::exists(a)) << "answered No";
    }
}

} // namespace
