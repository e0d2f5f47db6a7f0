// The cleaning window's "管理" buttons: the application data dialogs, run
// modally; a new scan follows whatever their result.
#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"
#include "dovrel/clean/ui/CleanWindow.h"
#include "platform/gui/NestedLoop.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// A data dialog is a window of its own, with the window manager's frame: as
// a child of the frameless, see-through cleaning window it would sit right on
// top of it with the window's footer and scroll bar showing through. It opens
// modal and opaque, at least as large as the window and centred over it, so
// that it covers the window whole (no strip of the window's cut texts beside
// it), kept inside the same screen's work area.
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
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Sizes with the frame, where the window system tells it before the
    // dialog is shown.
    dialog.winId();
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    QSize size = dialog.size().expandedTo(from.size() - frame);
    if (!area.isEmpty()) {
        size = size.boundedTo(area.size() - frame);
    }
    dialog.resize(size);
    QRect place(QPoint(0, 0), size + frame);
    place.moveCenter(from.center());
    if (!area.isEmpty()) {
        place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() + 1 - place.width())));
        place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() + 1 - place.height())));
    }
    dialog.move(place.topLeft());
    platform::runDialog(&dialog);
}

} // namespace

void CleanWindow::openBrowserDialog()
{
    {
        BrowserCleanDialog dialog(nullptr);
        runAsOwnWindow(dialog, this);
    }
    if (!platform::programEnding()) {
        startScan();
    }
}

void CleanWindow::openAgentDialog()
{
    {
        AgentCleanDialog dialog(nullptr);
        runAsOwnWindow(dialog, this);
    }
    if (!platform::programEnding()) {
        startScan();
    }
}
