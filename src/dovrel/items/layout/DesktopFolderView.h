#pragma once
// The shell's own desktop view as the icon metrics and the layout import see
// it: its view mode and icon size, its icon spacing, its auto-arrange switch
// and its items with their positions. The desktop layer installs a source
// (installFolderDesktopView) built from the desktop folders themselves;
// without one there is no view and callers take their fallbacks.
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IDesktopFolderView {
public:
    struct Item {
        QPoint pos;   // the shell's own icon position
        QString path; // file-system path; empty for virtual items
        QString name; // display name
    };

    virtual ~IDesktopFolderView() = default;
    virtual bool GetViewModeAndIconSize(int &viewMode, int &iconSize) = 0;
    virtual bool SetViewModeAndIconSize(int viewMode, int iconSize) = 0;
    // Horizontal and vertical icon spacing in pixels.
    virtual bool GetSpacing(QSize &spacing) = 0;
    virtual bool GetAutoArrange() = 0;
    // Every item of the view, in the view's order.
    virtual std::vector<Item> Items() = 0;
};

using DesktopFolderViewSource = std::function<std::shared_ptr<IDesktopFolderView>()>;

void setDesktopFolderViewSource(DesktopFolderViewSource source);

// The desktop's folder view, or null when it cannot be reached.
std::shared_ptr<IDesktopFolderView> desktopFolderView();

// What readShellDesktopView reports of the shell's desktop view.
struct ShellDeskIconInfo {
    bool autoArrange = false;
    int iconSize = 48;
};

// Reads the view's icon size (48 when unreadable or outside 16..512) and its
// auto-arrange switch; false when the view cannot be reached.
bool readShellDesktopView(ShellDeskIconInfo &out);
