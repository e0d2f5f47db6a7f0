#pragma once
// The hub's commands: what the program's global hot keys and the toolbox's
// tiles start (the tray menu reaches the same features through the desktop
// menu). The desktop window installs its implementation once it and its
// managers exist; until then (and when it is removed again) there is none and
// a press or a tile does nothing.
class IHotkeyActions {
public:
    virtual ~IHotkeyActions() = default;
    virtual void tidyIconsIntoBox() = 0;
    virtual void newNote() = 0;
    virtual void showTodoWindow() = 0;
    virtual void showWeatherWindow() = 0;
    virtual void showNewsWindow() = 0;
    virtual void showToolbox() = 0;
    virtual void showCleanWindow() = 0;
};

// Not owned; pass nullptr before the implementation goes away.
void setHotkeyActions(IHotkeyActions *actions);
IHotkeyActions *hotkeyActions();
