/*
 * Builds the menu model in query() and remembers in verbs_ the argument list of each registered
 * verb under its id, which invoke() then looks up. The built-in entries draw ids from the same
 * counter but are not remembered, so invoke() returns false for them and the caller has to act on
 * those ids itself. Each query() empties verbs_ first, so ids from an earlier menu must not be
 * used after it.
 */
#include "platform/gui/desktop/ShellBackgroundMenu.h"

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QProcess>

namespace platform {

namespace {

const char kBackgroundShellKey[] = "Software\\Classes\\DesktopBackground\\Shell";

QString shellText(const char *text)
{
    // The context has to match the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds
    // nothing and returns the source text.
    return QCoreApplication::translate("ShellBackgroundMenu", text);
}

ShellMenuItem action(int id, const QString &text)
{
    ShellMenuItem item;
    item.id = id;
    item.text = text;
    return item;
}

} // namespace

ShellMenuItem ShellMenuItem::separator()
{
    ShellMenuItem item;
    item.kind = Separator;
    return item;
}

bool ShellBackgroundMenu::query(std::vector<ShellMenuItem> &out, int firstId, int lastId)
{
    out.clear();
    verbs_.clear();
    int next = firstId;
    // Hands out ids in rising order, and 0 once the range is used up.
    auto take = [&]() { return next <= lastId ? next++ : 0; };
    // The range must hold at least 17 ids: from 100, lastId has to be 116 or more. Both lists are
    // already cleared here, so a refused call leaves an empty menu and no verbs.
    if (lastId - firstId < 16) {
        return false;
    }
    std::vector<ShellMenuItem> top;
    std::vector<ShellMenuItem> bottom;
    std::vector<std::string> names;
    Registry::enumKeys(Hive::CurrentUser, kBackgroundShellKey, names);
    for (const std::string &name : names) {
        const std::string key = std::string(kBackgroundShellKey) + "\\" + name;
        // Declared inside the loop so that one verb's values cannot carry over to the next.
        std::string text;
        std::string position;
        std::string command;
        Registry::getString(Hive::CurrentUser, key, "", text);
        Registry::getString(Hive::CurrentUser, key, "Position", position);
        Registry::getString(Hive::CurrentUser, key + "\\command", "", command);
        const int id = take();
        if (!id) {
            break;
        }
        Verb verb{id, {}};
        // Splits on spaces but keeps quoted parts together: "/opt/my app/run" --fast gives two
        // arguments. An empty command gives an empty list; the entry is still shown, and invoke()
        // refuses it.
        for (const QString &arg : QProcess::splitCommand(QString::fromStdString(command))) {
            verb.argv.push_back(arg.toStdString());
        }
        verbs_.push_back(verb);
        // The key's name stands in for a missing text. Entries whose position is not "Top", in any
        // letter case, go to the bottom group.
        const QString label = text.empty() ? QString::fromStdString(name) : QString::fromStdString(text);
        (QString::fromStdString(position).compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0 ? top : bottom)
            .push_back(action(id, label));
    }

    out = top;
    ShellMenuItem view;
    view.kind = ShellMenuItem::Submenu;
    view.text = shellText("查看(&V)");
    for (const char *size : {QT_TRANSLATE_NOOP("ShellBackgroundMenu", "大图标(&R)"),
                             QT_TRANSLATE_NOOP("ShellBackgroundMenu", "中等图标(&M)"),
                             QT_TRANSLATE_NOOP("ShellBackgroundMenu", "小图标(&N)")}) {
        ShellMenuItem item = action(take(), shellText(size));
        item.radio = true;
        item.checkable = true;
        view.children.push_back(item);
    }
    // Index 1 is the medium size, so this depends on the order of the list above. The mark is a
    // fixed default, not a setting read from somewhere.
    view.children[1].checked = true;
    view.children.push_back(ShellMenuItem::separator());
    for (const char *flag : {QT_TRANSLATE_NOOP("ShellBackgroundMenu", "自动排列图标(&A)"),
                             QT_TRANSLATE_NOOP("ShellBackgroundMenu", "将图标与网格对齐(&I)")}) {
        ShellMenuItem item = action(take(), shellText(flag));
        item.checkable = true;
        view.children.push_back(item);
    }
    out.push_back(view);
    ShellMenuItem sort;
    sort.kind = ShellMenuItem::Submenu;
    sort.text = shellText("排序方式(&O)");
    for (const char *by : {QT_TRANSLATE_NOOP("ShellBackgroundMenu", "名称"), QT_TRANSLATE_NOOP("ShellBackgroundMenu", "大小"),
                           QT_TRANSLATE_NOOP("ShellBackgroundMenu", "项目类型"),
                           QT_TRANSLATE_NOOP("ShellBackgroundMenu", "修改日期")}) {
        sort.children.push_back(action(take(), shellText(by)));
    }
    out.push_back(sort);
    out.push_back(action(take(), shellText("刷新(&E)")));
    if (!bottom.empty()) {
        out.push_back(ShellMenuItem::separator());
        out.insert(out.end(), bottom.begin(), bottom.end());
    }
    return true;
}

bool ShellBackgroundMenu::invoke(int id) const
{
    for (const Verb &verb : verbs_) {
        if (verb.id == id) {
            if (verb.argv.empty()) {
                return false;
            }
            // The first element is the program and the rest are its arguments; begin() + 1 is
            // valid only because an empty list has returned above.
            const std::vector<std::string> args(verb.argv.begin() + 1, verb.argv.end());
            return startDetached(verb.argv.front(), args, currentEnvironment()) == kOk;
        }
    }
    return false;
}

} // namespace platform
