/*
 * Builds one wallpaper entry per monitor and draws it. For each screen, build compares a text
 * signature with the previous manager's and either shares the old entry or has buildEntry try the
 * configured picture, the system's wallpaper, the desktop environment's and finally the built-in
 * one. Stored entries are const because managers share them; what drawing adds, such as pictures
 * for a new monitor size, goes into drawStates_ under drawMutex_. The built-in picture is usually
 * not stored at all: its entry is marked `drawn` and it is painted on demand.
 */
#include "dovrel/wallpaper/WallpaperManager.h"

#include "dovrel/desktop/host/HostDiagLog.h"
#include "dovrel/wallpaper/DesktopEnvWallpaper.h"
#include "dovrel/wallpaper/Screen.h"
#include "dovrel/wallpaper/WallpaperImage.h"
#include "dovrel/wallpaper/WallpaperRegistry.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace {

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");

// The last src of each monitor's draw line (GUI thread only).
QHash<QString, QString> &drawLineMemory()
{
    // Static, so it outlives the managers: a rebuild that ends with the same source does not write
    // the line again.
    static QHash<QString, QString> memory;
    return memory;
}

} // namespace

QString wallpaperSignature(const MonitorWallpaper &settings, qint32 interval, bool shuffle, double dim, qint32 blur)
{
    // Dim is no part of the stored picture, but draw takes it from the manager's own settings
    // copy, so a change must show up here to bring in a new manager. It counts in whole percent:
    // 0.25 gives 25.
    QString sig = QStringLiteral("mode=%1|dim=%2|blur=%3|int=%4|shuffle=%5")
                      .arg(wallpaperModeName(settings.mode))
                      .arg(std::lround(dim * 100))
                      .arg(blur)
                      .arg(interval)
                      .arg(shuffle ? 1 : 0);
    switch (settings.mode) {
    case MonitorWallpaper::Static: {
        // Lists the folders on disk, so added or removed pictures change the text. The picture due
        // now is included as well: with three images and 30 minutes, 5400 s gives index 0 and 7200
        // s index 1, and the changed text triggers the rebuild.
        const QStringList images = settings.collectImages();
        sig += QStringLiteral("|images=%1|now=%2")
                   .arg(images.join(QLatin1Char(';')), pickSlideshowImage(images, interval, shuffle));
        break;
    }
    case MonitorWallpaper::Video:
        sig += QStringLiteral("|video=") + settings.video;
        break;
    case MonitorWallpaper::LegacySolid:
        sig += QStringLiteral("|solid=") + settings.solid.name();
        break;
    case MonitorWallpaper::LegacyGradient:
        sig += QStringLiteral("|gradient=%1-%2").arg(settings.gradientFrom.name(), settings.gradientTo.name());
        break;
    default:
        sig += QStringLiteral("|off=1");
        break;
    }
    return sig;
}

QString systemWallpaperSignature(dovrel::Screen &system, bool comAvailable, const ScreenInfo &screen)
{
    QString file;
    // -1 stays in the text when the position cannot be read.
    int position = -1;
    if (comAvailable) {
        std::string path;
        if (system.GetMonitorID(path, screen.monitorRect) >= 0 && !path.empty()) {
            std::string wallpaper;
            if (system.GetWallpaper(path, wallpaper) >= 0) {
                file = QString::fromStdString(wallpaper);
            }
        }
        int p = 0;
        if (system.GetPosition(p) >= 0) {
            position = p;
        }
    } else {
        // Without COM the file comes from the user's registry and the position stays -1.
        file = readUserRegistryText(kDesktopKey, QStringLiteral("WallPaper"));
    }
    if (file.isEmpty()) {
        // What the desktop environment shows, else the built-in picture.
        const DesktopEnvWallpaper desktop = desktopEnvWallpaper();
        file = desktop.file.isEmpty() ? QString::fromLatin1(kDefaultWallpaperSource) : desktop.file;
        if (!desktop.file.isEmpty()) {
            position = desktop.position;
        }
    }
    return QStringLiteral("%1|%2").arg(file).arg(position);
}

void WallpaperEntry::renderPositioned(const ScreenInfo &screen)
{
    const QSize size = screen.monitorRect.size();
    // Already right for this size, either as pixels or as a picture painted on demand.
    if (image.size() == size || (drawn && drawnSize == size)) {
        return;
    }
    // (applyWallpaperBlur leaves a picture as it is below a blur of 6.)
    if (source == QLatin1String(kDefaultWallpaperSource) && (blur <= 0 || blur / 6 == 0) && !size.isEmpty()) {
        // Gradients and a few hills cost less to paint where they show than
        // a full-screen picture costs to keep.
        image = QImage();
        // From here on a null image is intended: readers must test `drawn` before they treat it as
        // missing.
        drawn = true;
        drawnSize = size;
        return;
    }
    drawn = false;
    drawnSize = QSize();
    // The built-in picture gets here only with a blur of 6 or more, which needs real pixels to
    // work on.
    const QImage canvas = source == QLatin1String(kDefaultWallpaperSource)
                              ? renderDefaultWallpaper(size)
                              : renderPositionedImage(source, position, backgroundColor, screen.monitorRect,
                                                      screen.virtualRect);
    // A source that does not load leaves the earlier image in place; draw relies on this when it
    // adapts a picture to a new size.
    if (canvas.isNull()) {
        return;
    }
    image = keptWallpaperImage(applyWallpaperBlur(canvas, blur));
}

WallpaperManager::WallpaperManager(const std::vector<ScreenInfo> &screens, const WallpaperConfig &config,
                                   const WallpaperManager *previous)
    : config_(config)
{
    build(screens, previous);
}

QString WallpaperManager::monitorSignature(const WallpaperConfig &config, const ScreenInfo &screen,
                                           dovrel::Screen &system, bool comAvailable, SignatureCache *cache)
{
    const MonitorWallpaper &settings = config.settingsFor(screen.deviceId);
    QString sig;
    // The key is the address of the settings, so a cache is valid only while `config` stays alive
    // and unchanged. Monitors without their own entry all resolve to the default's address: three
    // of them list its folders once. The system and size parts differ by monitor and are added
    // after the cached text.
    if (cache && cache->contains(&settings)) {
        sig = cache->value(&settings);
    } else {
        sig = wallpaperSignature(settings, settings.interval, settings.shuffle, config.dim, config.blur);
        if (cache) {
            cache->insert(&settings, sig);
        }
    }
    // These two modes show the system's wallpaper, so a change there has to change the signature
    // too.
    if (settings.mode == MonitorWallpaper::Off || settings.mode == MonitorWallpaper::Video) {
        sig += QStringLiteral("|sys=") + systemWallpaperSignature(system, comAvailable, screen);
    }
    // A new resolution then renders again instead of reusing a picture of the old size.
    sig += QStringLiteral("|geo=%1x%2").arg(screen.monitorRect.width()).arg(screen.monitorRect.height());
    return sig;
}

void WallpaperManager::build(const std::vector<ScreenInfo> &screens, const WallpaperManager *previous)
{
    clear();
    dovrel::Screen system;
    const bool com = system.Initialize() >= 0;
    SignatureCache cache;
    for (const ScreenInfo &screen : screens) {
        const QString &key = screen.deviceId;
        const QString sig = monitorSignature(config_, screen, system, com, &cache);
        if (previous) {
            const std::shared_ptr<const WallpaperEntry> old = previous->entries_.value(key);
            if (old && old->signature == sig) {
                // Shares the entry by pointer, so no pixels are copied, and rendered_ counts only
                // the monitors built anew.
                entries_.insert(key, old);
                continue;
            }
        }
        std::shared_ptr<WallpaperEntry> fresh = buildEntry(screen, config_.settingsFor(key), system, com);
        // The text was computed before rendering. If the slideshow moves on between the two, the
        // next check finds a different signature and builds again.
        fresh->signature = sig;
        entries_.insert(key, fresh);
        ++rendered_;
    }
    if (!com) {
        hostDiagLog(QStringLiteral("wallpaper: com unavailable, screens=%1").arg(screens.size()));
    }
}

std::shared_ptr<WallpaperEntry> WallpaperManager::buildEntry(const ScreenInfo &screen,
                                                             const MonitorWallpaper &settings,
                                                             dovrel::Screen &system, bool com) const
{
    auto e = std::make_shared<WallpaperEntry>();
    // Applies to the configured pictures, which return before a system position is read; draw
    // needs it when it renders them for another size.
    e->position = PosFill;
    e->blur = config_.blur;
    e->backgroundColor = registryBackgroundColor();
    std::uint32_t colorRef = 0;
    if (com && system.GetBackgroundColor(colorRef) >= 0) {
        e->backgroundColor = colorFromColorRef(colorRef);
    }
    // An invalid colour paints as transparent.
    e->brush = QBrush(e->backgroundColor.isValid() ? e->backgroundColor : QColor(Qt::transparent));

    if (settings.mode == MonitorWallpaper::Static || settings.mode == MonitorWallpaper::LegacySolid ||
        settings.mode == MonitorWallpaper::LegacyGradient) {
        QString file;
        if (settings.mode == MonitorWallpaper::Static) {
            // The colour modes leave `file` empty, as they need none.
            file = pickSlideshowImage(settings.collectImages(), settings.interval, settings.shuffle);
        }
        QString label;
        const QImage picture = renderConfiguredImage(screen.monitorRect.size(), settings, file, label);
        // A configured picture that cannot be loaded falls through to the system's wallpaper,
        // where the off and video modes start.
        if (!picture.isNull()) {
            e->image = keptWallpaperImage(applyWallpaperBlur(picture, e->blur));
            e->source = label;
            return e;
        }
    }
    if (com) {
        std::string path;
        if (system.GetMonitorID(path, screen.monitorRect) >= 0) {
            e->monitorPath = QString::fromStdString(path);
        }
        int position = 0;
        if (system.GetPosition(position) >= 0) {
            e->position = position;
        }
        std::uint32_t state = 0;
        // The per-monitor file is taken from COM only while the system's slideshow is on;
        // otherwise the registry value below is used.
        if (system.GetStatus(state) >= 0 && (state & dovrel::kSlideshowEnabled) && !e->monitorPath.isEmpty()) {
            std::string file;
            if (system.GetWallpaper(path, file) >= 0) {
                e->source = QString::fromStdString(file);
                e->renderPositioned(screen);
            }
        }
    }
    // Skipped when the slideshow named a file, even one that failed to load; the null image then
    // leads to the next stage.
    if (e->image.isNull() && e->source.isEmpty()) {
        e->position = systemWallpaperPosition();
        e->source = readUserRegistryText(kDesktopKey, QStringLiteral("WallPaper"));
        if (!e->source.isEmpty()) {
            e->renderPositioned(screen);
        }
    }
    if (e->image.isNull()) {
        // Nothing of the system's loads: the desktop environment's picture,
        // else the built-in one (never one flat colour).
        const DesktopEnvWallpaper desktop = desktopEnvWallpaper();
        if (!desktop.file.isEmpty()) {
            e->source = desktop.file;
            e->position = desktop.position;
            e->renderPositioned(screen);
        }
        // With a blur below 6 the image is still null after this stage, but the entry is marked
        // `drawn` and counts as finished.
        if (e->image.isNull()) {
            e->source = QString::fromLatin1(kDefaultWallpaperSource);
            e->position = PosFill;
            e->renderPositioned(screen);
        }
    }
    return e;
}

void WallpaperManager::clear()
{
    entries_.clear();
    rendered_ = 0;
    // The mutex guards drawStates_; entries_ is not covered by it.
    std::lock_guard<std::mutex> lock(drawMutex_);
    drawStates_.clear();
}

// The pointer is borrowed: it is valid while a manager still holds the entry. Null for an unknown
// monitor.
const WallpaperEntry *WallpaperManager::entry(const QString &key) const
{
    return entries_.value(key).get();
}

QImage WallpaperManager::imageFor(const QString &key) const
{
    const std::shared_ptr<const WallpaperEntry> e = entries_.value(key);
    if (!e) {
        return {};
    }
    // Held while the built-in picture is rendered too, so two callers cannot make the same one
    // twice.
    std::lock_guard<std::mutex> lock(drawMutex_);
    if (e->drawn) {
        // Those that want the whole picture (the OpenGL layers) keep wanting
        // it: made once per size of the monitor.
        DrawState &state = drawStates_[key];
        // The size last drawn beats the size at build time: after a change from 1920 x 1080 to
        // 2560 x 1440 and one draw, the next call renders 2560 x 1440.
        const QSize size = state.drawnSize.isValid() ? state.drawnSize : e->drawnSize;
        if (state.image.size() != size) {
            state.image = renderDefaultWallpaper(size);
        }
        return state.image;
    }
    const auto it = drawStates_.constFind(key);
    // A picture adapted by draw to the monitor's present size comes before the entry's own.
    if (it != drawStates_.constEnd() && !it->image.isNull()) {
        return it->image;
    }
    return e->image;
}

QImage WallpaperManager::imagePart(const QString &key, const QRect &rect) const
{
    const std::shared_ptr<const WallpaperEntry> e = entries_.value(key);
    if (!e || rect.isEmpty()) {
        return {};
    }
    {
        std::unique_lock<std::mutex> lock(drawMutex_);
        const auto it = drawStates_.constFind(key);
        const bool whole = it != drawStates_.constEnd() && !it->image.isNull();
        // Paints just the wanted part, so a small request does not leave a full-screen picture in
        // memory. Once a whole one exists, the part is cut from that instead.
        if (e->drawn && !whole) {
            const QSize size =
                it != drawStates_.constEnd() && it->drawnSize.isValid() ? it->drawnSize : e->drawnSize;
            lock.unlock();
            // The result can be smaller than asked: x = 1900 with width 100 on a 1920-wide monitor
            // leaves 20 columns.
            const QRect part = rect & QRect(QPoint(), size);
            if (part.isEmpty()) {
                return {};
            }
            QImage image(part.size(), QImage::Format_RGB32);
            QPainter painter(&image);
            // Moves the part's corner to (0, 0), while the picture is still laid out for the full
            // monitor size.
            painter.translate(-part.topLeft());
            paintDefaultWallpaper(painter, size);
            return image;
        }
    }
    // The block above has released the lock by now; imageFor takes the same mutex, which is not
    // recursive.
    const QImage image = imageFor(key);
    const QRect part = rect & image.rect();
    return part.isEmpty() ? QImage() : image.copy(part);
}

void WallpaperManager::writeDrawLine(const QString &key, const std::shared_ptr<const WallpaperEntry> &e) const
{
    const QString src = (e && !e->source.isEmpty()) ? QFileInfo(e->source).fileName() : QStringLiteral("-");
    QHash<QString, QString> &memory = drawLineMemory();
    const auto known = memory.constFind(key);
    // Painting runs often, so a line is written only when the monitor's file name differs from the
    // last one.
    if (known != memory.constEnd() && known.value() == src) {
        return;
    }
    memory.insert(key, src);
    QSize size;
    QString center = QStringLiteral("-");
    if (e && e->drawn) {
        size = e->drawnSize;
        // Asks for one pixel; imageFor would render and keep the whole built-in picture just for
        // this line.
        const QImage middle = imagePart(key, QRect(QPoint(size.width() / 2, size.height() / 2), QSize(1, 1)));
        if (!middle.isNull()) {
            center = QColor(middle.pixel(0, 0)).name();
        }
    } else if (e) {
        const QImage image = imageFor(key);
        size = image.size();
        if (!image.isNull()) {
            center = QColor(image.pixel(image.width() / 2, image.height() / 2)).name();
        }
    }
    const QString mode = wallpaperModeName(config_.settingsFor(key).mode);
    // A monitor without an entry is logged with found=0 and -1 for its sizes and brush. The mode
    // fills both mode= and img=.
    hostDiagLog(QStringLiteral("draw: device=%1 found=%2 count=%3 pix=%4x%5 brush=%6 src=%7 mode=%8 img=%9 "
                                    "center=%10")
                         .arg(key)
                         .arg(e ? 1 : 0)
                         .arg(entries_.size())
                         .arg(e ? size.width() : -1)
                         .arg(e ? size.height() : -1)
                         .arg(e ? int(e->brush.style()) : -1)
                         .arg(mode, mode, src, center));
}

void WallpaperManager::draw(QPainter &painter, const ScreenInfo &screen)
{
    const QString &key = screen.deviceId;
    const std::shared_ptr<const WallpaperEntry> e = entries_.value(key);
    // Must run before drawMutex_ is taken, since it reads pixels through functions that lock it.
    writeDrawLine(key, e);
    if (!e) {
        return;
    }
    const QRect rect = screen.relMonitorRect;
    if (e->drawn) {
        {
            std::lock_guard<std::mutex> lock(drawMutex_);
            // Tells imageFor and imagePart the monitor's present size, which may differ from the
            // one at build time.
            drawStates_[key].drawnSize = screen.monitorRect.size();
        }
        // Worked out only inside the painter's clip (the part repainted),
        // piece by piece when that is a few pieces (two hovered cells).
        const QRegion clip = painter.hasClipping() ? painter.clipRegion() & rect : QRegion(rect);
        const int pieces = clip.rectCount();
        // More than 8 pieces are painted as one bounding rectangle, since each piece costs a full
        // pass of the painting code. An empty clip ends up as one empty rectangle and is skipped.
        const QVector<QRect> rects = pieces > 0 && pieces <= 8 ? QVector<QRect>(clip.begin(), clip.end())
                                                               : QVector<QRect>{clip.boundingRect()};
        for (const QRect &piece : rects) {
            if (piece.isEmpty()) {
                continue;
            }
            painter.save();
            // Set before the translation, because the pieces are in the painter's coordinates and
            // not the monitor's.
            painter.setClipRect(piece, Qt::IntersectClip);
            painter.translate(rect.topLeft());
            paintDefaultWallpaper(painter, screen.monitorRect.size());
            painter.restore();
        }
        // After the loop, so that each pixel is darkened once; the painter's own clip still limits
        // it.
        applyWallpaperDim(painter, rect, config_.dim);
        return;
    }
    std::unique_lock<std::mutex> lock(drawMutex_);
    DrawState &state = drawStates_[key];
    QImage current = state.image.isNull() ? e->image : state.image;
    if (current.isNull()) {
        lock.unlock();
        painter.fillRect(rect, e->brush.style() != Qt::NoBrush ? e->brush : QBrush(e->backgroundColor));
    } else {
        if (current.size() != screen.monitorRect.size()) {
            // The entry is const and may belong to another manager as well, so a copy is rendered
            // and only its picture is kept, in this manager's draw state.
            WallpaperEntry copy = *e;
            copy.image = current;
            // Solid and gradient entries have a label instead of a file as their source, so
            // nothing loads and the old picture stays; drawImage below then stretches it to the
            // monitor.
            copy.renderPositioned(screen);
            state.image = copy.image;
            current = copy.image;
        }
        // Drawn straight from the picture (a pixmap of it would be a second
        // full-screen copy per monitor: pixmaps live in this process here).
        lock.unlock();
        // `current` holds its own reference to the pixels, so painting needs no lock.
        painter.drawImage(rect, current);
    }
    applyWallpaperDim(painter, rect, config_.dim);
}

void resetWallpaperDrawLogForTest()
{
    // The next draw of each monitor then writes its line again.
    drawLineMemory().clear();
}
