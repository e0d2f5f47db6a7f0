#pragma once
// The settings centre as the core and the desktop layer reach it. The
// settings folder installs its implementation (main does it at start).
// GUI thread only.
class QWidget;

class ISettingsCenter {
public:
    virtual ~ISettingsCenter() = default;
    // Replaces the one settings-centre window by a new one (not shown yet)
    // and returns it; the window deletes itself when it is replaced.
    virtual QWidget *create() = 0;
    // Selects a page by the desktop layer's numbers: 1 the screen saver,
    // 4 the wallpaper, 5 the appearance; other numbers leave the row.
    virtual void selectPage(QWidget *window, int page) = 0;
    // Shows, raises and activates the window without a modal loop.
    virtual void show(QWidget *window) = 0;
};

// Not owned; nullptr removes it.
void setSettingsCenter(ISettingsCenter *center);
// The installed settings centre, or null.
ISettingsCenter *settingsCenter();

// Opens a new settings centre on a page and shows it; when DV_SHOT_SETTINGS
// names a file, the window's image is saved there 4500 ms later. Returns the
// window, null when no settings centre is installed.
QWidget *openSettingsPage(int page);
