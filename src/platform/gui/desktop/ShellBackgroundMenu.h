#pragma once
// The shell's menu of the desktop background as a model: a View submenu
// (icon sizes as radio items, a separator, the arrangement switches), a Sort
// by submenu, Refresh, and the verbs registered under
// HKCU\Software\Classes\DesktopBackground\Shell\<name> (default value: the
// text; "Position" "Top": above the rest; subkey "command": the program and
// its arguments). Menus are built apart from showing them, so callers can
// change the model first. Commands get ids from a given range and run as an
// argument list, never through a shell. GUI thread.
#include <QImage>
#include <QString>

#include <vector>

namespace platform {

struct ShellMenuItem {
    enum Kind { Action, Separator, Submenu };
    Kind kind = Action;
    int id = 0;
    QString text;
    bool radio = false;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    QImage bitmap; // the item's picture; null without one
    std::vector<ShellMenuItem> children;

    static ShellMenuItem separator();
};

class ShellBackgroundMenu {
public:
    // Fills `out` with the menu; command ids run from `firstId` up to
    // `lastId`. False when the range is too small.
    bool query(std::vector<ShellMenuItem> &out, int firstId, int lastId);
    // Runs the command of an id handed out by the last query; false for an
    // unknown id, an own entry without a command, or a failed start.
    bool invoke(int id) const;

private:
    struct Verb {
        int id;
        std::vector<std::string> argv;
    };
    std::vector<Verb> verbs_;
};

} // namespace platform
