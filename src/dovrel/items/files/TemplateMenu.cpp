/*
 * Turns the user's template files into menu entries that hand the clicked file's path to the
 * caller's function.
 */
#include "dovrel/items/files/TemplateMenu.h"

#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/shell/PixmapHelpers.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

void addUserTemplateActions(QMenu *menu, QObject *context, const std::function<void(const QString &)> &create)
{
    const QStringList templates = userTemplateFiles();
    if (templates.isEmpty()) {
        return;
    }
    menu->addSeparator();
    for (const QString &path : templates) {
        // Just the last suffix is cut: "letter.v2.odt" is shown as "letter.v2".
        QAction *action = menu->addAction(iconForPath(path), QFileInfo(path).completeBaseName());
        QObject::connect(action, &QAction::triggered, context, [create, path] { create(path); });
    }
}
