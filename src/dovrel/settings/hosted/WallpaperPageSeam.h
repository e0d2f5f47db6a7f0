#pragma once
// The wallpaper page as the settings centre hosts it: a widget with a scale,
// a gate asked before a monitor switches to the dynamic (video) wallpaper, and
// a signal after it changed the wallpaper settings. The wallpaper engine
// installs its page through the factory; until then a stand-in page shows
// its title and logs the calls it gets.
#include <QWidget>

#include <functional>

class HostedWallpaperPage : public QWidget {
    Q_OBJECT
public:
    using DynamicGate = std::function<bool()>;

    explicit HostedWallpaperPage(QWidget *parent) : QWidget(parent) {}

    virtual void setScale(double scale) = 0;
    virtual void setDynamicGate(DynamicGate gate) = 0;

signals:
    void changed();
};

using WallpaperPageFactory = HostedWallpaperPage *(*)(QWidget *parent);

// nullptr restores the stand-in.
void setWallpaperPageFactory(WallpaperPageFactory factory);
HostedWallpaperPage *createWallpaperPage(QWidget *parent);

// The stand-in: its title, the scale and gate it was given.
class WallpaperPageStandIn : public HostedWallpaperPage {
    Q_OBJECT
public:
    explicit WallpaperPageStandIn(QWidget *parent);

    void setScale(double scale) override;
    void setDynamicGate(DynamicGate gate) override;

    double scale() const { return scale_; }
    // Asks the gate as the real page does before a switch to the dynamic mode.
    bool requestDynamic();

private:
    double scale_ = 1.0;
    DynamicGate gate_;
};
