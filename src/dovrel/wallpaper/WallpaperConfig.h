#pragma once
// The wallpaper settings of every monitor, the process-wide instance the
// program works from, and their document "data/wallpaper.json" in the data
// folder. Paths are native ("/" separators) and compared exactly.
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CDataConfig;
class QJsonObject;

struct MonitorWallpaper {
    enum Mode : int { Off = 0, Static = 1, Video = 2, LegacySolid = 3, LegacyGradient = 4 };

    int mode = Off;
    QStringList images;  // normalised, in the user's order
    QStringList folders; // normalised
    qint32 interval = 30; // minutes, 1..1440
    bool shuffle = false;
    QString video;
    QColor solid = QColor(0x10, 0x10, 0x14);
    QColor gradientFrom = QColor(0x1b, 0x27, 0x35);
    QColor gradientTo = QColor(0x09, 0x0a, 0x0f);

    QJsonObject toJson() const;
    static MonitorWallpaper fromJson(const QJsonObject &object);

    // The listed images, then each folder's pictures (by file name), each
    // path once. Listed images are not checked for existence.
    QStringList collectImages() const;
};

struct WallpaperConfig {
    MonitorWallpaper defaultWallpaper;
    QHash<QString, MonitorWallpaper> monitors; // monitor key (device id) -> settings
    QHash<QString, QString> labels;            // monitor key -> friendly name (trimmed, non-empty)
    double dim = 0.0;   // 0..1
    qint32 blur = 0;    // 0..40
    qint32 fps = 24;    // 15..60
    bool pauseFullscreen = true;

    // The settings of a monitor: its own entry, else the default (never merged).
    const MonitorWallpaper &settingsFor(const QString &key) const;

    // From the document, else migrated from the older settings (and saved).
    // `legacy` defaults to the program's settings store.
    static WallpaperConfig load(CDataConfig *legacy = nullptr);
    // Writes the document; on success this becomes the process-wide instance.
    // On failure `error` (cleared first) gets the reason for the user.
    bool save(QString *error = nullptr) const;

    QJsonObject toJson() const;
    static WallpaperConfig fromJson(const QJsonObject &root);
    // From the older "wallpaper/" settings keys (`config` defaults to the program's store).
    static WallpaperConfig fromLegacySettings(CDataConfig *config = nullptr);
};

// "off", "static", "video", "legacy-solid", "legacy-gradient"; "off" for any other number.
QString wallpaperModeName(int mode);

// "*.jpg", "*.jpeg", "*.png", "*.bmp", "*.webp" (matched without regard to case).
const QStringList &wallpaperImageNameFilters();

// The process-wide settings, loaded on first use. GUI thread only; other
// threads get copies.
WallpaperConfig &currentWallpaperConfig();

// <data root>/data/wallpaper.json
QString wallpaperConfigPath();

// Empty stays empty; otherwise "." and ".." resolved, doubled and trailing
// separators removed.
QString normalizeWallpaperPath(const QString &path);

// The image due now: index (now / (interval minutes x 60)) mod count over the
// list, or over its copy sorted stably by qHash(path, 0x9e3779b9) with `shuffle`.
QString pickSlideshowImage(const QStringList &images, qint32 interval, bool shuffle);
QString pickSlideshowImage(const QStringList &images, qint32 interval, bool shuffle, std::int64_t nowSeconds);

// Seconds since 1970 UTC as the slideshow sees them; tests replace the clock
// (an empty function restores the real one).
std::int64_t wallpaperNowSeconds();
void setWallpaperClockForTest(std::function<std::int64_t()> clock);
// Forgets the process-wide instance so that the next use loads again.
void resetCurrentWallpaperConfigForTest();
