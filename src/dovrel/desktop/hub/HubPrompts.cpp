/*
 * Builds the table of modal dialogs that the desktop window calls through and hands out one
 * shared, mutable instance of it. The first hubPrompts() call fills it with the real dialogs; a
 * caller may then overwrite single entries in place. resetHubPrompts() assigns a fresh table to
 * the same object, so references taken earlier stay valid.
 */
#include "dovrel/desktop/hub/HubPrompts.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/ItemRename.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTextEdit>

namespace {

bool runRenameDialog(const QRect &rect, const QString &current, const QFont &font, QWidget *parent, QString &name)
{
    platform::LoopWindow<RenameDlg> dialog(rect, current, font, parent);
    if (platform::runDialog(dialog.get(), parent) != QDialog::Accepted) {
        return false;
    }
    // Passed on as typed, without trimming; a cancelled dialog leaves `name` untouched.
    name = dialog->editor->toPlainText();
    return true;
}

void runMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text)
{
    platform::LoopWindow<QMessageBox> box(icon, title, text, QMessageBox::Ok, parent);
    centerDialogOnCursorScreen(box.get());
    platform::runDialog(box.get());
}

HubPrompts realPrompts()
{
    HubPrompts p;
    p.rename = &runRenameDialog;
    p.warn = [](QWidget *parent, const QString &title, const QString &text) {
        runMessage(QMessageBox::Warning, parent, title, text);
    };
    p.nameTaken = [](QWidget *parent) { showNameTakenBox(parent, QRect()); };
    p.inform = [](QWidget *parent, const QString &title, const QString &text) {
        runMessage(QMessageBox::Information, parent, title, text);
    };
    p.confirmPermanentDelete = [](QWidget *parent, const QStringList &paths) {
        // Here the name means the free function, not the member being filled.
        return confirmPermanentDelete(parent, paths);
    };
    return p;
}

} // namespace

HubPrompts &hubPrompts()
{
    static HubPrompts prompts = realPrompts();
    return prompts;
}

void resetHubPrompts()
{
    hubPrompts() = realPrompts();
}
