#pragma once
// Menus, dialogs and message boxes that run a loop of their own (exec) while
// everything else goes on: a file is removed or renamed from the shell, the
// window a dialog stands over is rebuilt for another screen or deleted, the
// program is asked to end. Code around such a loop holds nothing by raw
// pointer across it; these helpers give it what it may rely on when the loop
// returns. GUI thread.
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <utility>

class QAction;
class QMenu;
class QPoint;

namespace platform {

// --- the program's end ------------------------------------------------------

// Asks the program to end with `code`: every loop that runs returns (the main
// loop and each menu's, dialog's and drag's own), one started later returns
// at once, and programEnding() answers true from now on. A window that waits
// when the end comes acts on nothing afterwards (runDialog, runMenu and the
// boxes below answer as if it was dismissed).
void endProgram(int code = 0);
// True once endProgram was called.
bool programEnding();
// For tests that ended their own loops and go on: the program runs on.
void forgetProgramEndForTest();

// --- windows that wait ------------------------------------------------------

// A menu or dialog made on the heap for one run of its loop and deleted when
// this goes, unless something deleted it first: a dialog whose parent window
// is deleted while it waits goes with that window (one on the stack would
// then be freed twice). get() is null once it went.
template <class Window>
class LoopWindow {
    struct Adopted {};

public:
    template <class... Args>
    explicit LoopWindow(Args &&...args) : window_(new Window(std::forward<Args>(args)...))
    {
    }
    // Takes over a window built elsewhere (a menu a builder made).
    static LoopWindow adopt(Window *window) { return LoopWindow(Adopted{}, window); }
    ~LoopWindow() { delete window_.data(); }
    LoopWindow(const LoopWindow &) = delete;
    LoopWindow &operator=(const LoopWindow &) = delete;

    Window *get() const { return window_.data(); }
    Window *operator->() const { return window_.data(); }
    explicit operator bool() const { return !window_.isNull(); }

private:
    LoopWindow(Adopted, Window *window) : window_(window) {}

    QPointer<Window> window_;
};

// Runs the dialog's loop (exec). Its result; QDialog::Rejected when the
// dialog went meanwhile, when `context` (the object the caller is a part of,
// may be null) went, or when the program was asked to end (then the dialog
// is not shown at all). A result other than Rejected means the dialog is
// still there to be read.
int runDialog(QDialog *dialog, const QObject *context = nullptr);

// Runs the menu's loop at `pos` (screen coordinates). The action chosen;
// null when none was, when the menu or `context` went meanwhile, or when the
// program was asked to end. The actions' own signals fire inside the loop:
// what they are connected to finds its target again itself.
QAction *runMenu(QMenu *menu, const QPoint &pos, const QObject *context = nullptr);

// Qt's static message boxes, with the same arguments and answers, run so
// that a parent deleted while the box waits takes the box with it instead of
// freeing it under the caller. QMessageBox::NoButton when the box went or
// the program was asked to end. A caller that goes on afterwards checks
// first that it is still there itself.
namespace box {
QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
} // namespace box

// Qt's static file dialogs, with the same arguments, run the same way: a
// parent deleted while the dialog waits takes the dialog along. Empty when
// nothing was chosen, when the dialog went or the program was asked to end.
namespace files {
QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                          QFileDialog::Options options = QFileDialog::ShowDirsOnly);
} // namespace files

} // namespace platform
