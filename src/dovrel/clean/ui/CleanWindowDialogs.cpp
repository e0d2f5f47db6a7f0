// The cleaning window's "管理" buttons: the application data dialogs, run
// modally; a new scan follows whatever their result.
#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"
#include "dovrel/clean/ui/CleanWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// A data dialog is a window of its own, with the window manager's frame: as
// a child of the frameless, see-through cleaning window it would sit right on
// top of it with the window's footer and scroll bar showing through. It opens
// modal, opaque, and offset from the window's top-left corner inside the
// same screen's work area.
void runAsOwnWindow(AppDataDialog &dialog, CleanWindow *opener)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAttribute(Qt::WA_TranslucentBackground, false);
    dialog.setAutoFillBackground(true);
    const QRect from = opener->frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(from.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QPoint at = from.topLeft() + QPoint(48, 48);
    if (screen) {
        const QRect area = screen->availableGeometry();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - dialog.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - dialog.height())));
    }
    dialog.move(at);
    dialog.exec();
}

} // namespace

void CleanWindow::openBrowserDialog()
{
    {
        BrowserCleanDialog dialog(nullptr);
        runAsOwnWindow(dialog, this);
    }
    startScan();
}

void CleanWindow::openAgentDialog()
{
    {
        AgentCleanDialog dialog(nullptr);
        runAsOwnWindow(dialog, this);
    }
    startScan();
}
