/*
 * Paints the wallpaper behind a window that cannot show it through: one lying in the desktop
 * layer, or a translucent top-level window while no compositor runs. The picture is cached in the
 * window's dynamic properties under a key of its global rectangle and the wallpaper generation,
 * and is fetched again when either changes. A false result means nothing was painted.
 */
#include "dovrel/core/ui/WallpaperBackdrop.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "platform/gui/desktop/SessionState.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

namespace {

// Below 0 the system is asked; 1 means composited and any other value from 0 up means not.
int g_testState = -1;

const char *const kBackdropKey = "dvBackdropKey";
const char *const kBackdropPixmap = "dvBackdropPixmap";
const char *const kBackdropWatched = "dvBackdropWatched";

// Drops a window's copy of the wallpaper when it hides: a closed window that
// is kept for its next opening holds no picture meanwhile.
class BackdropDropper : public QObject {
public:
    // As a child of the window, the dropper is deleted with it.
    explicit BackdropDropper(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == parent()) {
            // The key must go with the picture: a key left behind would match at the next opening
            // and yield a null pixmap.
            watched->setProperty(kBackdropKey, QVariant());
            watched->setProperty(kBackdropPixmap, QVariant());
        }
        return false;
    }
};

} // namespace

bool windowsComposite()
{
    if (g_testState >= 0) {
        return g_testState == 1;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    static QElapsedTimer asked;
    static bool composite = true;
    // The answer is kept for 3 seconds to spare repeated queries while painting, so a compositor
    // starting or stopping may be noticed that much later.
    if (!asked.isValid() || asked.elapsed() > 3000) {
        composite = platform::SessionState::compositorRunning();
        asked.restart();
    }
    return composite;
}

void setWindowsCompositeForTest(int state)
{
    g_testState = state;
}

bool isDesktopLayerWindow(const QWidget *widget)
{
    IDesktopWindow *hub = desktopWindow();
    QWidget *layer = hub ? hub->widget() : nullptr;
    // Only direct children of the layer count, not widgets deeper inside them.
    return widget && layer && !widget->isWindow() && widget->parentWidget() == layer;
}

bool paintWallpaperBackdrop(QPainter &painter, QWidget *window)
{
    if (!window) {
        return false;
    }
    // The toolkit draws a window of the desktop layer over its siblings in
    // the layer's own picture, so a compositing manager changes nothing there.
    const bool onLayer = isDesktopLayerWindow(window);
    const bool seeThroughOnTop =
        window->isWindow() && window->testAttribute(Qt::WA_TranslucentBackground) && !windowsComposite();
    if (!onLayer && !seeThroughOnTop) {
        return false;
    }
    const QRect global(window->mapToGlobal(QPoint(0, 0)), window->size());
    IHostWindow *host = hostWindow();
    // A 300 x 150 window at 100,200 with generation 7 gets "100,200,300x150|7".
    const QString key = QStringLiteral("%1,%2,%3x%4|%5")
                            .arg(global.x())
                            .arg(global.y())
                            .arg(global.width())
                            .arg(global.height())
                            .arg(host ? host->wallpaperGeneration() : 0);
    QPixmap wallpaper;
    if (window->property(kBackdropKey).toString() == key) {
        wallpaper = window->property(kBackdropPixmap).value<QPixmap>();
    } else {
        wallpaper = host ? host->WallpaperPixmapForRect(global) : QPixmap();
        window->setProperty(kBackdropKey, key);
        window->setProperty(kBackdropPixmap, QVariant::fromValue(wallpaper));
        // This mark outlives a hide, so a window gets one dropper however often its picture is
        // fetched.
        if (!window->property(kBackdropWatched).toBool()) {
            window->setProperty(kBackdropWatched, true);
            new BackdropDropper(window);
        }
    }
    painter.save();
    // Source mode replaces what the window held, alpha included, with an opaque colour, which
    // stays visible where there is no wallpaper.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(window->rect(), QColor(0x22, 0x26, 0x30));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!wallpaper.isNull()) {
        painter.drawPixmap(QPoint(0, 0), wallpaper);
    }
    painter.restore();
    return true;
}
