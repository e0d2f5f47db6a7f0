#include "dovrel/desktop/hub/HubPrompts.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/ItemRename.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTextEdit>

namespace {

bool runRenameDialog(const QRect &rect, const QString &current, const QFont &font, QWidget *parent, QString &name)
{
    RenameDlg dialog(rect, current, font, parent);
    if (dialog.exec() != 1) {
        return false;
    }
    name = dialog.editor->toPlainText();
    return true;
}

void runMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    centerDialogOnCursorScreen(&box);
    box.exec();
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
