#pragma once
// The rendered wallpaper of every monitor: one WallpaperEntry per monitor
// key, built from a copy of the settings and the screen list, reusing the
// entries of the previous manager whose signature did not change.
//
// A manager is built once (on the GUI thread or a worker) and never changed
// afterwards: a build that reads it as "previous" copies its entries without
// a lock. What a draw re-renders (the picture after a monitor size change)
// and the painting pixmap live apart from the entries, under the manager's
// own lock.
#include "dovrel/core/screens/ScreenInfo.h"
#include "dovrel/wallpaper/WallpaperConfig.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QPainter;

namespace dovrel {
class Screen;
}

struct WallpaperEntry {
    QString source;          // image file, "solid", "gradient" or the system wallpaper; may be empty
    QImage image;            // monitor size, blurred, not dimmed; may be null
    // The built-in picture unblurred: painted where it shows at each paint
    // (no full-screen image kept), at `drawnSize`. `image` is null then.
    bool drawn = false;
    QSize drawnSize;
    QBrush brush;            // of backgroundColor, used when image is null
    QString monitorPath;     // the monitor's path for the system's settings
    int position = 4;        // placement of the system wallpaper
    QColor backgroundColor;
    int blur = 0;
    QString signature;

    // Renders the system wallpaper `source` for the screen unless `image`
    // already has the monitor's size.
    void renderPositioned(const ScreenInfo &screen);
    // A picture is shown: `image`, or the drawn built-in one.
    bool hasPicture() const { return drawn || !image.isNull(); }
};

class WallpaperManager {
public:
    WallpaperManager(const std::vector<ScreenInfo> &screens, const WallpaperConfig &config,
                     const WallpaperManager *previous);
    WallpaperManager(const WallpaperManager &) = delete;
    WallpaperManager &operator=(const WallpaperManager &) = delete;

    // Replaces all entries.
    void build(const std::vector<ScreenInfo> &screens, const WallpaperManager *previous);
    // Paints one monitor at its virtual-desktop rectangle, then dims it. GUI thread.
    void draw(QPainter &painter, const ScreenInfo &screen);
    // The monitor's picture, or a null image. The drawn built-in picture is
    // made whole on the first ask and kept from then on.
    QImage imageFor(const QString &key) const;
    // The part `rect` (in the monitor's pixels, clipped to its picture) of
    // the monitor's picture, or a null image; the drawn built-in picture is
    // worked out for that part alone.
    QImage imagePart(const QString &key, const QRect &rect) const;
    void clear();

    const WallpaperConfig &config() const { return config_; }
    const WallpaperEntry *entry(const QString &key) const;
    int entryCount() const { return entries_.size(); }
    // Entries this manager rendered itself (not copied from the previous one).
    int renderedCount() const { return rendered_; }

    // Signatures of settings records already computed in one pass over the
    // monitors (monitors that share a record list its folders once).
    using SignatureCache = QHash<const MonitorWallpaper *, QString>;
    // The signature of one monitor as build computes it.
    static QString monitorSignature(const WallpaperConfig &config, const ScreenInfo &screen, dovrel::Screen &system,
                                    bool comAvailable, SignatureCache *cache = nullptr);

private:
    struct DrawState {
        QImage image; // the entry's picture re-rendered for a new monitor size, or the drawn one made whole
        QSize drawnSize; // the drawn picture's size at its last paint (the monitor's then)
    };

    std::shared_ptr<WallpaperEntry> buildEntry(const ScreenInfo &screen, const MonitorWallpaper &settings,
                                               dovrel::Screen &system, bool comAvailable) const;
    void writeDrawLine(const QString &key, const std::shared_ptr<const WallpaperEntry> &entry) const;

    WallpaperConfig config_;
    QMap<QString, std::shared_ptr<const WallpaperEntry>> entries_;
    int rendered_ = 0;
    mutable std::mutex drawMutex_;
    mutable QMap<QString, DrawState> drawStates_;
};

QString wallpaperSignature(const MonitorWallpaper &settings, qint32 interval, bool shuffle, double dim, qint32 blur);
// "<file>|<position>" of the system wallpaper shown on the screen.
QString systemWallpaperSignature(dovrel::Screen &system, bool comAvailable, const ScreenInfo &screen);

// Tests only: forgets which draw lines were written.
void resetWallpaperDrawLogForTest();
