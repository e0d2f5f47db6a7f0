#pragma once
// A host window whose wallpaper is a picture the test chooses, installed for
// the lifetime of the object: see-through windows on a display without a
// compositing manager paint this picture under themselves.
#include "dovrel/core/desktop/DesktopLayer.h"

#include <QImage>
#include <QPixmap>

namespace dvtest {

class WallpaperHostForTest : public IHostWindow {
public:
    explicit WallpaperHostForTest(QImage picture) : wallpaper(std::move(picture)), previous(hostWindow())
    {
        setHostWindow(this);
    }
    ~WallpaperHostForTest() override { setHostWindow(previous); }
    WallpaperHostForTest(const WallpaperHostForTest &) = delete;
    WallpaperHostForTest &operator=(const WallpaperHostForTest &) = delete;

    QWidget *widget() override { return nullptr; }
    IDesktopWindow *desktopWindow() override { return nullptr; }
    void RequestReattach() override {}
    QPixmap WallpaperPixmapForRect(const QRect &rect) override
    {
        ++asked;
        return QPixmap::fromImage(wallpaper.copy(rect & wallpaper.rect()));
    }
    quint64 wallpaperGeneration() const override { return 1; }

    QImage wallpaper;
    int asked = 0;

private:
    IHostWindow *previous;
};

} // namespace dvtest
