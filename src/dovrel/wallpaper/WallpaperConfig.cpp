/*
 * Holds the wallpaper settings, converts them to and from a JSON document and chooses the
 * slideshow picture for a given time. currentWallpaperConfig loads the document on first use and
 * keeps one shared copy, which a successful save replaces. When the document cannot be used, load
 * archives it, builds settings from the older store and saves those. Numbers are clamped and paths
 * cleaned both on reading and on writing, so hand-edited files and odd values in memory end up
 * within the same limits.
 */
#include "dovrel/wallpaper/WallpaperConfig.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The position is the mode number and the text is what the document stores, so the order must
// match the mode values, and renaming an entry makes existing documents read as off.
const char *const kModeNames[] = {"off", "static", "video", "legacy-solid", "legacy-gradient"};
constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

// The flag tells settings that were really loaded from a default-constructed config, which looks
// just as valid.
struct CurrentConfig {
    WallpaperConfig config;
    bool loaded = false;
};

// A local static is built on first use, so it does not depend on the order in which globals are
// initialised.
CurrentConfig &current()
{
    static CurrentConfig instance;
    return instance;
}

// An empty function means the system clock is used.
std::function<std::int64_t()> &clockOverride()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

template <typename T>
T clampTo(T value, T low, T high)
{
    return std::min(std::max(value, low), high);
}

// A whole number from JSON, or `fallback` for anything else (clamped in
// floating point first, so huge values cannot overflow).
qint32 readInteger(const QJsonValue &value, qint32 fallback, qint32 low, qint32 high)
{
    if (!value.isDouble()) {
        return clampTo(fallback, low, high);
    }
    // JSON numbers arrive as doubles: 45.0 is accepted as 45, 12.5 gives the fallback, and 1e12 is
    // held to the upper limit before the cast.
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d) {
        return clampTo(fallback, low, high);
    }
    return static_cast<qint32>(clampTo(d, double(low), double(high)));
}

// Anything but an array reads as an empty list, and entries that are not strings or are empty are
// skipped. Duplicates stay; collectImages removes them.
QStringList readPathList(const QJsonValue &value)
{
    QStringList out;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        const QString path = normalizeWallpaperPath(entry.isString() ? entry.toString() : QString());
        if (!path.isEmpty()) {
            out.append(path);
        }
    }
    return out;
}

// Applies the same cleaning as readPathList, so a saved list reads back unchanged.
QJsonArray writePathList(const QStringList &paths)
{
    QJsonArray out;
    for (const QString &p : paths) {
        const QString path = normalizeWallpaperPath(p);
        if (!path.isEmpty()) {
            out.append(path);
        }
    }
    return out;
}

// Leaves the target as it was when the key is missing or the text is no colour, so the caller's
// default survives.
void readColor(const QJsonObject &object, const char *key, QColor &target)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return;
    }
    QColor color(value.toString());
    if (color.isValid()) {
        // Forced opaque, which also matches toJson: name() writes only red, green and blue.
        color.setAlpha(255);
        target = color;
    }
}

// The match is exact and case-sensitive, so "Static" or a name this program does not know turns
// the wallpaper off.
int modeFromName(const QString &name)
{
    for (int i = 0; i < 5; ++i) {
        if (name == QLatin1String(kModeNames[i])) {
            return i;
        }
    }
    return MonitorWallpaper::Off;
}

} // namespace

const QStringList &wallpaperImageNameFilters()
{
    static const QStringList filters = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                        QStringLiteral("*.bmp"), QStringLiteral("*.webp")};
    return filters;
}

namespace {

// A folder's pictures (no sub-folders, no hidden files), sorted by file name.
QFileInfoList folderPictures(const QString &folder)
{
    QDir dir(folder);
    // The filters ignore case by default, so "photo.JPG" is found as well.
    QFileInfoList files = dir.entryInfoList(wallpaperImageNameFilters(), QDir::Files, QDir::Unsorted);
    // Plain comparison by character code gives the same order under every locale, but not a
    // numeric one: "10.png" comes before "2.png".
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    return files;
}

} // namespace

// Bounds are checked before indexing, so a mode number outside the table is written as "off".
QString wallpaperModeName(int mode)
{
    return (mode >= 0 && mode < 5) ? QLatin1String(kModeNames[mode]) : QStringLiteral("off");
}

// Works on the text alone and does not look at the disk: "a//b/../c.jpg" becomes "a/c.jpg". Lists
// and duplicate checks compare paths in this form.
QString normalizeWallpaperPath(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(path);
}

QJsonObject MonitorWallpaper::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("mode"), wallpaperModeName(mode));
    o.insert(QStringLiteral("images"), writePathList(images));
    o.insert(QStringLiteral("folders"), writePathList(folders));
    o.insert(QStringLiteral("interval"), clampTo(interval, 1, 1440));
    o.insert(QStringLiteral("shuffle"), shuffle);
    o.insert(QStringLiteral("video"), normalizeWallpaperPath(video));
    // Colours are written only for the two modes that use them; after saving in another mode, the
    // next load gives the default colours.
    if (mode == LegacySolid || mode == LegacyGradient) {
        o.insert(QStringLiteral("solid"), solid.name());
        o.insert(QStringLiteral("gradient-from"), gradientFrom.name());
        o.insert(QStringLiteral("gradient-to"), gradientTo.name());
    }
    return o;
}

// Each field falls back separately, so one bad value does not discard the rest; an empty object
// gives mode off, 30 minutes and no shuffle.
MonitorWallpaper MonitorWallpaper::fromJson(const QJsonObject &o)
{
    MonitorWallpaper m;
    const QJsonValue mode = o.value(QStringLiteral("mode"));
    m.mode = mode.isString() ? modeFromName(mode.toString()) : Off;
    m.images = readPathList(o.value(QStringLiteral("images")));
    m.folders = readPathList(o.value(QStringLiteral("folders")));
    m.interval = readInteger(o.value(QStringLiteral("interval")), 30, 1, 1440);
    m.shuffle = o.value(QStringLiteral("shuffle")).toBool(false);
    m.video = normalizeWallpaperPath(o.value(QStringLiteral("video")).toString());
    readColor(o, "solid", m.solid);
    readColor(o, "gradient-from", m.gradientFrom);
    readColor(o, "gradient-to", m.gradientTo);
    return m;
}

// Single images come first in their own order, then each folder's pictures by name. Folders are
// read from disk on every call, so added files show up without a reload. Single images are not
// checked for existence.
QStringList MonitorWallpaper::collectImages() const
{
    QStringList result;
    QSet<QString> seen;
    const auto offer = [&](const QString &path) {
        const QString normal = normalizeWallpaperPath(path);
        // The first occurrence keeps its place, so a picture listed singly and also found in a
        // folder appears once, at its earlier position.
        if (normal.isEmpty() || seen.contains(normal)) {
            return;
        }
        seen.insert(normal);
        result.append(normal);
    };
    for (const QString &image : images) {
        offer(image);
    }
    for (const QString &folder : folders) {
        // A folder that is gone, for example on an unplugged drive, adds nothing but stays in the
        // settings.
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        for (const QFileInfo &file : folderPictures(folder)) {
            offer(file.absoluteFilePath());
        }
    }
    return result;
}

// Monitors without an entry of their own use the default. The result refers into this config, so
// it must not be kept across changes to it.
const MonitorWallpaper &WallpaperConfig::settingsFor(const QString &key) const
{
    const auto it = monitors.constFind(key);
    return it != monitors.constEnd() ? it.value() : defaultWallpaper;
}

QJsonObject WallpaperConfig::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("schema"), 1);
    root.insert(QStringLiteral("dim"), clampTo(dim, 0.0, 1.0));
    root.insert(QStringLiteral("blur"), clampTo(blur, 0, 40));
    root.insert(QStringLiteral("fps"), clampTo(fps, 15, 60));
    root.insert(QStringLiteral("pause-fullscreen"), pauseFullscreen);
    root.insert(QStringLiteral("default"), defaultWallpaper.toJson());
    QJsonObject monitorObjects;
    for (auto it = monitors.constBegin(); it != monitors.constEnd(); ++it) {
        monitorObjects.insert(it.key(), it.value().toJson());
    }
    root.insert(QStringLiteral("monitors"), monitorObjects);
    QJsonObject labelObjects;
    for (auto it = labels.constBegin(); it != labels.constEnd(); ++it) {
        // Blank labels are left out, so clearing a label removes its entry from the document.
        const QString label = it.value().trimmed();
        if (!label.isEmpty()) {
            labelObjects.insert(it.key(), label);
        }
    }
    root.insert(QStringLiteral("labels"), labelObjects);
    return root;
}

WallpaperConfig WallpaperConfig::fromJson(const QJsonObject &root)
{
    WallpaperConfig c;
    const QJsonValue dim = root.value(QStringLiteral("dim"));
    c.dim = dim.isDouble() ? clampTo(dim.toDouble(), 0.0, 1.0) : 0.0;
    c.blur = readInteger(root.value(QStringLiteral("blur")), 0, 0, 40);
    c.fps = readInteger(root.value(QStringLiteral("fps")), 24, 15, 60);
    c.pauseFullscreen = root.value(QStringLiteral("pause-fullscreen")).toBool(true);
    // Without this key the default wallpaper keeps its initial member values; with a key that is
    // not an object it is read as an empty one.
    if (root.contains(QStringLiteral("default"))) {
        c.defaultWallpaper = MonitorWallpaper::fromJson(root.value(QStringLiteral("default")).toObject());
    }
    const QJsonObject monitorObjects = root.value(QStringLiteral("monitors")).toObject();
    for (auto it = monitorObjects.constBegin(); it != monitorObjects.constEnd(); ++it) {
        c.monitors.insert(it.key(), MonitorWallpaper::fromJson(it.value().toObject()));
    }
    const QJsonObject labelObjects = root.value(QStringLiteral("labels")).toObject();
    for (auto it = labelObjects.constBegin(); it != labelObjects.constEnd(); ++it) {
        const QString label = it.value().toString().trimmed();
        if (!label.isEmpty()) {
            c.labels.insert(it.key(), label);
        }
    }
    return c;
}

// Translates the older settings into the default wallpaper only; no monitor entries or labels are
// made. A null argument means the program's own store.
WallpaperConfig WallpaperConfig::fromLegacySettings(CDataConfig *config)
{
    CDataConfig *store = config ? config : dataConfig();
    const LegacyWallpaperSettings legacy = store->GetLegacyWallpaperSettings();
    WallpaperConfig c;
    c.dim = clampTo(legacy.dim, 0.0, 1.0);
    c.blur = clampTo(legacy.blur, 0, 40);
    MonitorWallpaper &d = c.defaultWallpaper;
    d.interval = clampTo(legacy.slideshowInterval, 1, 1440);
    const QString video = normalizeWallpaperPath(store->GetWallpaperVideo());
    // An enabled video wins over the picture source and returns early. When it is enabled without
    // a path, the source below decides instead.
    if (store->GetWallpaperDynamic() && !video.isEmpty()) {
        d.mode = MonitorWallpaper::Video;
        d.video = video;
        return c;
    }
    if (legacy.source == QLatin1String("slideshow")) {
        d.mode = MonitorWallpaper::Static;
        const QString folder = normalizeWallpaperPath(legacy.slideshowDir);
        // The mode stays static even without a folder, so collectImages then gives an empty list.
        if (!folder.isEmpty()) {
            d.folders.append(folder);
        }
    } else if (legacy.source == QLatin1String("image")) {
        d.mode = MonitorWallpaper::Static;
        const QString image = normalizeWallpaperPath(legacy.image);
        if (!image.isEmpty()) {
            d.images.append(image);
        }
    } else if (legacy.source == QLatin1String("solid")) {
        d.mode = MonitorWallpaper::LegacySolid;
        d.solid = legacy.solid;
    } else if (legacy.source == QLatin1String("gradient")) {
        d.mode = MonitorWallpaper::LegacyGradient;
        d.gradientFrom = legacy.gradientFrom;
        d.gradientTo = legacy.gradientTo;
    } else {
        d.mode = MonitorWallpaper::Off;
    }
    return c;
}

// Returns usable settings in every case: the document when it parses to an object, otherwise the
// migrated ones.
WallpaperConfig WallpaperConfig::load(CDataConfig *legacy)
{
    const QString path = wallpaperConfigPath();
    QByteArray bytes;
    const bool read = readWholeFile(path, bytes, kMaxDocumentBytes);
    if (read) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            WallpaperConfig result = fromJson(doc.object());
            // Shared as well as returned, so a direct call to load also refreshes what
            // currentWallpaperConfig gives out.
            current().config = result;
            current().loaded = true;
            return result;
        }
    }
    // Damaged or too large: kept for the user before the migrated settings
    // replace it (a missing or empty document is left alone).
    archiveCorruptDataFile(QFile::encodeName(path).toStdString());
    WallpaperConfig result = fromLegacySettings(legacy);
    // The result is not checked: if writing fails, the caller still gets the migrated settings,
    // and the next load without a usable document migrates again.
    result.save();
    return result;
}

bool WallpaperConfig::save(QString *error) const
{
    if (error) {
        error->clear();
    }
    const QString path = wallpaperConfigPath();
    // The folder may not exist yet on a first run, and the write below needs it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    if (!atomicWriteFile(path.toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        if (error) {
            *error = QCoreApplication::translate("WallpaperConfig", "无法写入 %1").arg(QDir::toNativeSeparators(path));
        }
        return false;
    }
    // Reached only after the write succeeded, so a failed save leaves the shared settings as they
    // were. Assignment is in place: references from currentWallpaperConfig stay valid and show the
    // new values.
    current().config = *this;
    current().loaded = true;
    return true;
}

// The reference can be changed directly; such edits count at once in this process but reach the
// disk only through save().
WallpaperConfig &currentWallpaperConfig()
{
    CurrentConfig &c = current();
    if (!c.loaded) {
        // A failed save of migrated settings still leaves them in effect.
        c.config = WallpaperConfig::load();
        c.loaded = true;
    }
    return c.config;
}

// Built from the data root on each call, so nothing here holds on to an earlier location.
QString wallpaperConfigPath()
{
    return dataRoot() + QStringLiteral("/data/wallpaper.json");
}

std::int64_t wallpaperNowSeconds()
{
    if (clockOverride()) {
        return clockOverride()();
    }
    return QDateTime::currentSecsSinceEpoch();
}

void setWallpaperClockForTest(std::function<std::int64_t()> clock)
{
    clockOverride() = std::move(clock);
}

// Clears the loaded flag too, so the next currentWallpaperConfig call reads the document again.
void resetCurrentWallpaperConfigForTest()
{
    current() = CurrentConfig();
}

QString pickSlideshowImage(const QStringList &images, qint32 interval, bool shuffle)
{
    return pickSlideshowImage(images, interval, shuffle, wallpaperNowSeconds());
}

// Keeps no position: the picture follows from the list, the interval and the time alone, so
// callers with equal input show the same one and a restart does not begin the show anew.
QString pickSlideshowImage(const QStringList &images, qint32 interval, bool shuffle, std::int64_t nowSeconds)
{
    if (images.isEmpty()) {
        return {};
    }
    if (images.size() == 1) {
        return images.front();
    }
    QStringList order = images;
    if (shuffle) {
        // Sorting by a hash with a fixed seed gives an order that looks random but is the same on
        // each call; a new random order would make the picture jump within its period. Adding a
        // picture does not reorder the others, and equal hashes keep their list order.
        std::stable_sort(order.begin(), order.end(), [](const QString &a, const QString &b) {
            return qHash(a, 0x9e3779b9u) < qHash(b, 0x9e3779b9u);
        });
    }
    // At least one minute, so the division below cannot be by zero; widened to 64 bits before
    // multiplying, so a huge interval cannot overflow.
    const std::int64_t period = std::int64_t(std::max(1, interval)) * 60;
    const std::int64_t count = order.size();
    const std::int64_t slot = nowSeconds / period;
    // With 5 pictures and 30 minutes, second 12600 is slot 7 and gives index 2. Adding the count
    // handles times before 1970, where % is negative: slot -1 gives 4.
    const std::int64_t index = ((slot % count) + count) % count;
    return order.at(static_cast<int>(index));
}
