/*
 * Runs dialogs, menus and message boxes in their own event loops and turns whatever happens
 * meanwhile into one plain answer. runDialog and runMenu do the waiting: they watch the window and
 * the caller's object through QPointers and report a dismissal when either is gone. The message
 * box and file dialog functions build a heap window in a LoopWindow and pass it through runDialog.
 * endProgram sets a flag shared by all of these, so a loop that is ended by it, or asked for
 * later, answers as dismissed.
 */
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>

namespace platform {

namespace {

// Set by endProgram and cleared only by forgetProgramEndForTest. It is a plain bool without
// locking, so it belongs to the GUI thread.
bool g_ending = false;

QMessageBox::StandardButton runBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                   const QString &text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton)
{
    // Made with NoButton because the loop below adds the wanted buttons one at a time, which gives
    // it each button's pointer to choose the default from.
    LoopWindow<QMessageBox> box(icon, title, text, QMessageBox::NoButton, parent);
    // The buttons and the default one as Qt's own static boxes choose them.
    auto *buttonBox = box->findChild<QDialogButtonBox *>();
    // Standard buttons are single bits, so shifting the mask visits each possible one. Yes | No
    // passes the test below twice, once for each bit.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint button = uint(buttons) & mask;
        if (!button) {
            continue;
        }
        QPushButton *added = box->addButton(QMessageBox::StandardButton(button));
        if (box->defaultButton()) {
            continue;
        }
        // With no default named, the first button of accept role, such as Ok, becomes the default.
        // Yes has a role of its own, so a Yes/No box gets no default here.
        if ((defaultButton == QMessageBox::NoButton && buttonBox &&
             buttonBox->buttonRole(added) == QDialogButtonBox::AcceptRole) ||
            (defaultButton != QMessageBox::NoButton && button == uint(defaultButton))) {
            box->setDefaultButton(added);
        }
    }
    runDialog(box.get());
    // The dialog result is not used, since a message box's exec gives a button value and not
    // Accepted or Rejected. The box may have gone with its parent, so it is tested before it is
    // read.
    if (!box || programEnding()) {
        return QMessageBox::NoButton;
    }
    return box->standardButton(box->clickedButton());
}

} // namespace

void endProgram(int code)
{
    // The flag goes up before exit(), which only reaches loops already running. Code that resumes
    // after them, and loops requested later, rely on the flag.
    g_ending = true;
    QCoreApplication::exit(code);
}

bool programEnding()
{
    return g_ending;
}

void forgetProgramEndForTest()
{
    g_ending = false;
}

int runDialog(QDialog *dialog, const QObject *context)
{
    if (!dialog || programEnding()) {
        return QDialog::Rejected;
    }
    const QPointer<QDialog> alive(dialog);
    const QPointer<const QObject> owner(context);
    const int result = dialog->exec();
    // A QPointer made from null is null as well, so `context` is tested first to tell "none given"
    // from "deleted meanwhile". The old pointer is only compared, not followed.
    if (!alive || (context && !owner) || programEnding()) {
        return QDialog::Rejected;
    }
    return result;
}

QAction *runMenu(QMenu *menu, const QPoint &pos, const QObject *context)
{
    if (!menu || programEnding()) {
        return nullptr;
    }
    const QPointer<QMenu> alive(menu);
    const QPointer<const QObject> owner(context);
    QAction *chosen = menu->exec(pos);
    // The chosen action may have been deleted with the menu, so its pointer is passed on only
    // while the menu is still there.
    if (!alive || (context && !owner) || programEnding()) {
        return nullptr;
    }
    return chosen;
}

namespace box {

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return runBox(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return runBox(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return runBox(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return runBox(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

} // namespace box

namespace files {

namespace {

QStringList runFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                          QFileDialog::FileMode mode, QFileDialog::Options options)
{
    LoopWindow<QFileDialog> dialog(parent, caption, dir, filter);
    dialog->setFileMode(mode);
    dialog->setOptions(options);
    // Accepted comes back only when the dialog survived its loop, so selectedFiles() below has a
    // window to read.
    if (runDialog(dialog.get()) != QDialog::Accepted) {
        return QStringList();
    }
    return dialog->selectedFiles();
}

} // namespace

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // value(0) on an empty list gives an empty string, which is how a cancelled dialog reaches the
    // caller.
    return runFileDialog(parent, caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::Options()).value(0);
}

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return runFileDialog(parent, caption, dir, filter, QFileDialog::ExistingFiles, QFileDialog::Options());
}

QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir, QFileDialog::Options options)
{
    // As Qt's own: only folders shown when asked, a folder chosen either way.
    return runFileDialog(parent, caption, dir, QString(), QFileDialog::Directory, options).value(0);
}

} // namespace files

} // namespace platform
