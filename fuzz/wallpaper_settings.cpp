// The wallpaper settings "data/wallpaper.json" as the wallpaper engine loads
// them at its start: read (a damaged document set aside and the older
// settings taken instead), written back and read again. What it promises:
// what it writes reads back as the same settings, and a document it could not
// read is kept, byte for byte, beside it.
#include "FuzzSupport.h"

#include "dovrel/wallpaper/WallpaperConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString g_path;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("wallpaper_settings", what);
    }
}

std::string documentOf(const WallpaperConfig &config)
{
    return QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

// True when a file set aside beside the document holds exactly `bytes`.
bool keptAside(const std::string &bytes)
{
    const QFileInfo document(g_path);
    for (const QFileInfo &file : QDir(document.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        std::string held;
        if (file.fileName().startsWith(document.fileName()) && file.fileName().endsWith(QLatin1String(".corrupt"))
            && dvfuzz::readFileText(QFile::encodeName(file.absoluteFilePath()).toStdString(), held) && held == bytes) {
            return true;
        }
    }
    return false;
}

void writeSeeds()
{
    const auto save = [](const char *name, const WallpaperConfig &config) {
        QString error;
        std::string bytes;
        if (!config.save(&error) || !dvfuzz::readFileText(QFile::encodeName(g_path).toStdString(), bytes)) {
            dvfuzz::broken("wallpaper_settings", "cannot write a seed: " + error.toStdString());
        }
        dvfuzz::writeSeed(name, bytes);
    };
    WallpaperConfig plain;
    save("defaults", plain);

    WallpaperConfig slides;
    slides.dim = 0.25;
    slides.blur = 12;
    slides.fps = 30;
    slides.pauseFullscreen = false;
    slides.defaultWallpaper.mode = MonitorWallpaper::Static;
    slides.defaultWallpaper.images = QStringList {QStringLiteral("/home/user/图片/sky.jpg"), QStringLiteral("/srv/pics/a b.png")};
    slides.defaultWallpaper.folders = QStringList {QStringLiteral("/home/user/Pictures/Wallpapers")};
    slides.defaultWallpaper.interval = 45;
    slides.defaultWallpaper.shuffle = true;
    MonitorWallpaper video;
    video.mode = MonitorWallpaper::Video;
    video.video = QStringLiteral("/home/user/Videos/waves.mp4");
    slides.monitors.insert(QStringLiteral("DP-1:DEL:4242"), video);
    MonitorWallpaper solid;
    solid.mode = MonitorWallpaper::LegacySolid;
    solid.solid = QColor(0x20, 0x40, 0x80);
    slides.monitors.insert(QStringLiteral("HDMI-1"), solid);
    slides.labels.insert(QStringLiteral("DP-1:DEL:4242"), QStringLiteral("左边的屏幕"));
    save("monitors", slides);

    WallpaperConfig gradient;
    gradient.defaultWallpaper.mode = MonitorWallpaper::LegacyGradient;
    gradient.defaultWallpaper.gradientFrom = QColor(0xff, 0x80, 0x00);
    gradient.defaultWallpaper.gradientTo = QColor(0x00, 0x10, 0x20);
    save("gradient", gradient);
    dvfuzz::seedsWritten();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureGuiApplication();
    g_path = wallpaperConfigPath();
    QDir().mkpath(QFileInfo(g_path).absolutePath());
    if (!dvfuzz::seedOutputFolder().empty()) {
        writeSeeds();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(g_path).absolutePath()).toStdString());
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!dvfuzz::writeFile(QFile::encodeName(g_path).toStdString(), bytes)) {
        return 0;
    }
    const QJsonDocument input = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
    const WallpaperConfig loaded = WallpaperConfig::load();
    if (!input.isObject() && size > 0) {
        check(keptAside(bytes), "a document it could not read was not kept");
    }
    // Written and read again: the same settings.
    const std::string first = documentOf(loaded);
    check(loaded.save(), "the settings read cannot be written");
    const WallpaperConfig again = WallpaperConfig::load();
    check(documentOf(again) == first, "the settings written read back otherwise");
    check(documentOf(WallpaperConfig::fromJson(loaded.toJson())) == first, "the document form does not round trip");
    resetCurrentWallpaperConfigForTest();
    return 0;
}
