#pragma once
// What the tests of the desktop's and a box's item menu and rename editor
// share: the choices made after the file changed while the menu or editor
// was open, what each must show, a to-do list that records what "加为待办"
// hands over, and the answers for what opens after a choice.
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "support/FileChanges.h"
#include "support/QtWait.h"
#include "support/WhileWaiting.h"

#include "dovrel/items/verbs/ItemProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace dvtest {

// Records the paths "加为待办" hands over.
class RecordingMenuTodos : public ITodoManager {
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
    inline static QStringList added;
};

// Before the cases: what "加为待办" hands over is recorded from now on.
inline void recordMenuTodos()
{
    RecordingMenuTodos::added.clear();
    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new RecordingMenuTodos; });
}

// After the cases: the clipboard emptied and every "属性" window closed.
inline void clearMenuLeftovers()
{
    QApplication::clipboard()->clear();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ItemPropertiesDialog *>(w)) {
            delete w;
        }
    }
}

// What opens after a choice: a message box is confirmed, the rename editor
// gets the name "e.txt".
inline ModalAnswerer::Answer confirmOrName()
{
    return [](QWidget *window) {
        if (qobject_cast<RenameDlg *>(window)) {
            WhileWaiting::typeAndReturn(QStringLiteral("e.txt"))(window);
            return;
        }
        ModalAnswerer::acceptDialog()(window);
    };
}

// An entry of the item menu chosen after d.txt changed while the menu was open.
struct MenuChoiceCase {
    const char *entry;
    FileChange change;
    const char *title; // of the box the choice shows; "" for none
    const char *says;  // a part of its text
};

inline const MenuChoiceCase kMenuChoiceCases[] = {
    // The file is gone: each entry says so in the box it gives for a missing file.
    {"打开", FileChange::Removed, "操作失败", "已不存在，可能已被移动或删除"},
    {"打开方式...", FileChange::Removed, "操作失败", "无法打开“d.txt”。"},
    {"剪切", FileChange::Removed, "无法移动", "「d.txt」无法移动：系统找不到指定的文件。"},
    {"复制", FileChange::Removed, "无法复制", "「d.txt」无法复制：系统找不到指定的文件。"},
    {"删除", FileChange::Removed, "删除失败", "「d.txt」无法删除：系统找不到指定的文件。"},
    {"重命名", FileChange::Removed, "Dovrel", "「d.txt」无法重命名：系统找不到指定的文件。"},
    {"属性", FileChange::Removed, "操作失败", "无法显示“d.txt”的属性。"},
    // A gone file is no path to add: nothing is added, and that is said.
    {"加为待办", FileChange::Removed, "操作失败", "无法把“d.txt”加为待办。"},
    // Renamed away: the name the menu was opened for is gone.
    {"打开", FileChange::Renamed, "操作失败", "无法打开“d.txt”。"},
    {"加为待办", FileChange::Renamed, "操作失败", "无法把“d.txt”加为待办。"},
    {"重命名", FileChange::Renamed, "Dovrel", "「d.txt」无法重命名：系统找不到指定的文件。"},
    {"属性", FileChange::Renamed, "操作失败", "无法显示“d.txt”的属性。"},
    {"复制", FileChange::Renamed, "无法复制", "「d.txt」无法复制：系统找不到指定的文件。"},
    {"删除", FileChange::Renamed, "删除失败", "「d.txt」无法删除：系统找不到指定的文件。"},
    // Replaced: the entry acts on the file that has the name now.
    {"重命名", FileChange::Replaced, "", ""},
    {"复制", FileChange::Replaced, "", ""},
    {"加为待办", FileChange::Replaced, "待办清单", "已加入 1 条待办。"},
};

inline bool isEntry(const MenuChoiceCase &c, const char *entry)
{
    return QString::fromUtf8(c.entry) == QString::fromUtf8(entry);
}

// The box the choice showed, within the choice or just after it, or none.
inline void expectChoiceShown(const WhileWaiting &waiting, const char *title, const char *says)
{
    const bool boxExpected = *title != '\0';
    EXPECT_EQ(waitWithEvents([&] { return !waiting.laterTitles().isEmpty(); }, boxExpected ? kWaitMs : 300),
              boxExpected);
    EXPECT_EQ(waiting.laterTitles().value(0), QString::fromUtf8(title));
    EXPECT_TRUE(waiting.laterTexts().value(0).contains(QString::fromUtf8(says)))
        << waiting.laterTexts().value(0).toStdString();
}

// The rename editor, opened on d.txt, confirmed with "e.txt" (or cancelled)
// after d.txt changed.
struct EditorCase {
    FileChange change;
    bool escape;      // the user cancels instead
    const char *says; // the box that follows, "" for none
    bool renamed;     // e.txt holds the file that had the name
};

inline const EditorCase kEditorCases[] = {
    {FileChange::Removed, false, "「d.txt」无法重命名：系统找不到指定的文件。", false},
    {FileChange::Renamed, false, "「d.txt」无法重命名：系统找不到指定的文件。", false},
    {FileChange::Replaced, false, "", true},
    {FileChange::Removed, true, "", false},
};

// What the editor left: the failure box, and e.txt only where the file under
// the name took the new name.
inline void expectEditorOutcome(const WhileWaiting &waiting, const EditorCase &c, const QString &renamed)
{
    const bool boxExpected = *c.says != '\0';
    EXPECT_EQ(waitWithEvents([&] { return !waiting.laterTexts().isEmpty(); }, boxExpected ? kWaitMs : 300),
              boxExpected);
    EXPECT_EQ(waiting.laterTexts().value(0), QString::fromUtf8(c.says));
    if (c.renamed) {
        EXPECT_TRUE(waitWithEvents([&] { return QFileInfo::exists(renamed); }));
        EXPECT_EQ(readFile(renamed.toStdString()), "new");
    } else {
        EXPECT_FALSE(QFileInfo::exists(renamed));
    }
}

} // namespace dvtest
