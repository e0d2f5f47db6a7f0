// The colours of a box's texts, chosen for what its panel shows under them.
#include "dovrel/boxes/window/DVBoxWindow.h"

#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/theme/ThemeManager.h"

#include <QImage>
#include <QPainter>

namespace {

// What lies under a box outside any desktop.
const QColor kBareDesktop(16, 16, 20);
// The panel is judged on a picture this many pixels wide and high.
constexpr int kSampleSide = 32;

} // namespace

void DVBoxWindow::refreshTextPalette()
{
    if (!tabWidget_ || !titleBar_) {
        return;
    }
    QImage sample(kSampleSide, kSampleSide, QImage::Format_RGB32);
    // Without a wallpaper the desktop shows its own background colour.
    sample.fill(parentWidget() ? parentWidget()->palette().color(QPalette::Window) : kBareDesktop);
    QRect global = geometry();
    if (parentWidget()) {
        global.translate(ScreenList::instance().virtualOrigin());
    }
    IBoxHub *hub = boxHub();
    const QPixmap wallpaper = hub && !global.isEmpty() ? hub->wallpaperPixmapForRect(global) : QPixmap();
    const QPixmap image = size().isEmpty() ? QPixmap()
                                           : themeImage_.scaled(ThemeManager::instance().boxPixmap(), size());
    {
        QPainter painter(&sample);
        if (!wallpaper.isNull()) {
            painter.drawPixmap(sample.rect(), wallpaper);
        }
        paintThemePanel(painter, QRectF(sample.rect()), 0, backgroundColor_, 0, borderColor_, QPixmap(), image);
    }
    panelBackdrop_ = meanColour(sample);
    const BoxTextPalette palette = boxTextPalette(panelBackdrop_);
    tabWidget_->setTextPalette(palette);
    titleBar_->setTextPalette(palette);
}
