/*
 * Holds the installed settings centre and runs its three steps in order: create, select the page,
 * show.
 */
#include "dovrel/core/desktop/SettingsCenter.h"

#include "dovrel/core/diag/DiagLog.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

ISettingsCenter *g_center = nullptr;

} // namespace

void setSettingsCenter(ISettingsCenter *center)
{
    g_center = center;
}

ISettingsCenter *settingsCenter()
{
    return g_center;
}

QWidget *openSettingsPage(int page)
{
    diagLog(DiagCategory::App, QStringLiteral("[settings] open page=%1").arg(page));
    if (!g_center) {
        return nullptr;
    }
    QWidget *window = g_center->create();
    if (!window) {
        return nullptr;
    }
    // Selected before showing, so the window first appears on the wanted page.
    g_center->selectPage(window, page);
    const QString shot = qEnvironmentVariable("DV_SHOT_SETTINGS");
    if (!shot.isEmpty()) {
        // The window is the timer's context object: if it is deleted within the 4500 ms, the
        // lambda never runs.
        QTimer::singleShot(4500, window, [window, shot] { window->grab().save(shot); });
    }
    g_center->show(window);
    return window;
}
