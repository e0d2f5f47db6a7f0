#pragma once
// What the program's global hot keys start. The desktop layer installs its
// implementation once the hub window and its managers exist; until then (and
// when it is removed again) a press is only logged.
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
