#include "dovrel/items/verbs/ItemVerbs.h"

#include "dovrel/items/verbs/DeleteFailureBox.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "dovrel/items/verbs/ItemOpener.h"
#include "dovrel/items/verbs/ItemProperties.h"
#include "dovrel/items/verbs/OpenWithDialog.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString verbsTr(const char *text)
{
    return QCoreApplication::translate("ItemVerbs", text);
}

bool failed(QWidget *parent, const QString &text)
{
    platform::box::warning(parent, verbsTr("操作失败"), text);
    return false;
}

QString shownName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

bool stillThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The items of `paths` that are still there. A menu waits in a loop of its
// own: what was removed or renamed from the shell meanwhile is said here, in
// the box this verb gives for a missing item, and the verb goes on with the
// rest. Delete says it itself.
QStringList stillThereOrSay(platform::ShellVerb verb, const QStringList &paths, QWidget *parent)
{
    QStringList there;
    QStringList gone;
    for (const QString &path : paths) {
        (stillThere(path) ? there : gone) << path;
    }
    if (gone.isEmpty()) {
        return there;
    }
    switch (verb) {
    case platform::ShellVerb::Cut:
        showFileActionFailure(parent, FileAction::Move, gone, platform::kFileNotFound);
        break;
    case platform::ShellVerb::Copy:
        showFileActionFailure(parent, FileAction::Copy, gone, platform::kFileNotFound);
        break;
    case platform::ShellVerb::Open:
    case platform::ShellVerb::OpenWith:
        failed(parent, verbsTr("无法打开“%1”。").arg(shownName(gone.front())) + QStringLiteral("\n\n") +
                           itemGoneReason(gone.front()));
        break;
    case platform::ShellVerb::Properties:
        failed(parent, verbsTr("无法显示“%1”的属性。").arg(shownName(gone.front())) + QStringLiteral("\n\n") +
                           itemGoneReason(gone.front()));
        break;
    case platform::ShellVerb::Delete:
    case platform::ShellVerb::Rename:
        return paths;
    }
    return there;
}

} // namespace

QStringList todoPathsOrSay(const QStringList &paths, QWidget *parent)
{
    QStringList there;
    QStringList gone;
    for (const QString &path : paths) {
        if (!path.isEmpty()) {
            (stillThere(path) ? there : gone) << path;
        }
    }
    if (!gone.isEmpty()) {
        failed(parent, verbsTr("无法把“%1”加为待办。").arg(shownName(gone.front())) + QStringLiteral("\n\n") +
                           itemGoneReason(gone.front()));
    }
    return there;
}

bool runItemVerb(platform::ShellVerb verb, const QStringList &paths, QWidget *parent)
{
    if (paths.isEmpty()) {
        return false;
    }
    const QStringList there = stillThereOrSay(verb, paths, parent);
    if (there.isEmpty()) {
        return false;
    }
    if (there.size() != paths.size()) {
        runItemVerb(verb, there, parent);
        return false;
    }
    switch (verb) {
    case platform::ShellVerb::Open:
        for (const QString &path : paths) {
            QString why;
            if (!openItemPath(path, &why)) {
                return failed(parent, verbsTr("无法打开“%1”。").arg(shownName(path)) + QStringLiteral("\n\n") + why);
            }
        }
        return true;
    case platform::ShellVerb::Delete: {
        // What its folder keeps is told at once. The rest goes off the GUI
        // thread, to the Trash; what cannot go is told with its reason, and a
        // delete for good is offered only where it can succeed.
        const QStringList going = itemsThatMayGoOrSay(FileAction::Delete, paths, parent);
        if (!going.isEmpty()) {
            deleteFilesSayingWhy(going, false, parent, parent);
        }
        return going.size() == paths.size();
    }
    case platform::ShellVerb::Cut: {
        // A cut item is moved away by the paste: what cannot leave is told now.
        const QStringList going = itemsThatMayGoOrSay(FileAction::Move, paths, parent);
        return !going.isEmpty() && platform::ShellItemMenu(going).invoke(verb) && going.size() == paths.size();
    }
    case platform::ShellVerb::Copy:
        return platform::ShellItemMenu(paths).invoke(verb);
    case platform::ShellVerb::OpenWith:
        runOpenWithDialog(paths, parent);
        return true;
    case platform::ShellVerb::Properties:
        showItemProperties(paths, parent);
        return true;
    case platform::ShellVerb::Rename:
        return false;
    }
    return false;
}
