#pragma once
// The user's own templates at the end of a New menu, as file managers offer them.
#include <QString>

#include <functional>

class QMenu;
class QObject;

// Adds a separator and one action per template of userTemplateFiles() (icon of
// the file, name without its suffix) to `menu`; nothing when there are none.
// Triggering an action calls `create` with the template's path while
// `context` lives.
void addUserTemplateActions(QMenu *menu, QObject *context, const std::function<void(const QString &)> &create);
