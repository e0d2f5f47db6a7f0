// The wallpaper settings "data/wallpaper.json" as the wallpaper engine loads
// them at its start: read (a damaged document set aside and the older
// settings taken instead), written back and read again. What it promises:
// what it writes reads back as the same settings, and a document it could not
// read is kept, byte for byte, beside it. And a document Qt's JSON writer
// makes of the fuzz bytes, of settings in the documented form (every member
// in its range, the default and each monitor's wallpaper with every field,
// names of monitors), loads as exactly those settings.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/wallpaper/WallpaperConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wallpaper_settings_target {

namespace {

// Set once at start-up. Both halves of a run write their document here and empty its folder first,
// so anything kept in that folder lasts only until the next half.
QString g_path;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("wallpaper_settings", what);
    }
}

// The comparison form. QJsonObject keeps its keys sorted, so equal settings give equal text
// whatever order they were set in. It sees only what toJson writes; sameWallpaper compares the
// fields themselves.
std::string documentOf(const WallpaperConfig &config)
{
    return QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

// True when a file set aside beside the document holds exactly `bytes`.
bool keptAside(const std::string &bytes)
{
    const QFileInfo document(g_path);
    // Only the two ends of the name are matched, so whatever stands between the document's name
    // and ".corrupt" is accepted. The document itself lacks that ending and cannot count as its
    // own copy. A copy that cannot be read is passed over and the search goes on.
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
    // Each seed goes through the program's own save and is then read back from g_path, so it has
    // exactly the form the program writes. The next save replaces the document, which is why the
    // bytes are taken at once.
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
    // This monitor gets no label while the other one does, so the seed holds both cases.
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


// Indexed by the mode's number: the order must follow the values of MonitorWallpaper's modes, and
// the count must match the below(5) that draws one.
const char *const kModes[] = {"off", "static", "video", "legacy-solid", "legacy-gradient"};

QString generatedPath(dvfuzz::ByteSource &bytes)
{
    // The path is cleaned before it is stored, so the expected value and the document hold the
    // same normal form: "a//b/" gives "/home/user/a/b", and empty text gives "/home/user". A ".."
    // may lead out of the user's folder, which does no harm, as the path is only compared as text.
    return QDir::cleanPath(QStringLiteral("/home/user/") + QString::fromStdString(bytes.utf8Text(12)));
}

QColor generatedColor(dvfuzz::ByteSource &bytes)
{
    return QColor(bytes.byte(), bytes.byte(), bytes.byte());
}

// A wallpaper of the fuzz bytes, as the document holds it and as it must read.
MonitorWallpaper generatedWallpaper(dvfuzz::ByteSource &bytes, QJsonObject &json)
{
    // Each value drawn goes both into the record and into the JSON, so the two can differ only by
    // how the document is read.
    MonitorWallpaper m;
    m.mode = int(bytes.below(5));
    json.insert(QStringLiteral("mode"), QLatin1String(kModes[m.mode]));
    QJsonArray images;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        m.images << generatedPath(bytes);
        images.append(m.images.back());
    }
    json.insert(QStringLiteral("images"), images);
    QJsonArray folders;
    for (unsigned i = bytes.below(2); i > 0; --i) {
        m.folders << generatedPath(bytes);
        folders.append(m.folders.back());
    }
    json.insert(QStringLiteral("folders"), folders);
    // 1 to 1440, never 0.
    m.interval = qint32(1 + bytes.below(1440));
    json.insert(QStringLiteral("interval"), m.interval);
    m.shuffle = bytes.flag();
    json.insert(QStringLiteral("shuffle"), m.shuffle);
    // Drawn whatever the mode is. Without the flag the member is left out and the record keeps its
    // default, so a missing member must read as that default. The colours below work the same way.
    if (bytes.flag()) {
        m.video = generatedPath(bytes);
        json.insert(QStringLiteral("video"), m.video);
    }
    // The pointers lead into m itself, so writing through them sets the record's own colours.
    for (const std::pair<const char *, QColor *> &color :
         {std::make_pair("solid", &m.solid), std::make_pair("gradient-from", &m.gradientFrom),
          std::make_pair("gradient-to", &m.gradientTo)}) {
        if (bytes.flag()) {
            *color.second = generatedColor(bytes);
            // name() gives "#rrggbb" without alpha. The generated colours are opaque with 8-bit
            // channels, so nothing is lost.
            json.insert(QLatin1String(color.first), color.second->name());
        }
    }
    return m;
}

bool sameWallpaper(const MonitorWallpaper &a, const MonitorWallpaper &b)
{
    return a.mode == b.mode && a.images == b.images && a.folders == b.folders && a.interval == b.interval &&
           a.shuffle == b.shuffle && a.video == b.video && a.solid == b.solid && a.gradientFrom == b.gradientFrom &&
           a.gradientTo == b.gradientTo;
}

void checkGeneratedDocument(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    WallpaperConfig expected;
    QJsonObject root{{QStringLiteral("schema"), 1}};
    // Thousandths from 0 to 1: a draw of 250 gives 0.25. The value is later compared with ==, so
    // it must come through the JSON text exactly.
    expected.dim = double(bytes.below(1001)) / 1000.0;
    root.insert(QStringLiteral("dim"), expected.dim);
    expected.blur = qint32(bytes.below(41));
    root.insert(QStringLiteral("blur"), expected.blur);
    // 15 to 60, as below(46) adds at most 45.
    expected.fps = qint32(15 + bytes.below(46));
    root.insert(QStringLiteral("fps"), expected.fps);
    expected.pauseFullscreen = bytes.flag();
    root.insert(QStringLiteral("pause-fullscreen"), expected.pauseFullscreen);
    QJsonObject wallpaper;
    expected.defaultWallpaper = generatedWallpaper(bytes, wallpaper);
    // Inserted only after generatedWallpaper has filled it: a QJsonObject is held by value, so
    // later changes would not reach root.
    root.insert(QStringLiteral("default"), wallpaper);
    QJsonObject monitors;
    QJsonObject labels;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        // i is 2 or 1, a single digit right after "DP-", so two keys never coincide whatever text
        // follows.
        const QString key = QStringLiteral("DP-") + QString::number(i) + QString::fromStdString(bytes.utf8Text(6));
        QJsonObject monitor;
        expected.monitors.insert(key, generatedWallpaper(bytes, monitor));
        monitors.insert(key, monitor);
        if (bytes.flag()) {
            // The leading "L" keeps the label from being empty, and trimming leaves no blank at
            // its end.
            const QString label = QStringLiteral("L") + QString::fromStdString(bytes.utf8Text(8)).trimmed();
            expected.labels.insert(key, label);
            labels.insert(key, label);
        }
    }
    root.insert(QStringLiteral("monitors"), monitors);
    root.insert(QStringLiteral("labels"), labels);
    const QByteArray text = QJsonDocument(root).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
    // Clears away what the first half left, so that only the generated document is there to load.
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(g_path).absolutePath()).toStdString());
    if (!dvfuzz::writeFile(QFile::encodeName(g_path).toStdString(), text.toStdString())) {
        return;
    }
    const WallpaperConfig loaded = WallpaperConfig::load();
    resetCurrentWallpaperConfigForTest();
    bool same = loaded.dim == expected.dim && loaded.blur == expected.blur && loaded.fps == expected.fps &&
                loaded.pauseFullscreen == expected.pauseFullscreen && loaded.labels == expected.labels &&
                sameWallpaper(loaded.defaultWallpaper, expected.defaultWallpaper) &&
                loaded.monitors.size() == expected.monitors.size();
    // The sizes are already known to be equal, so finding every expected key also rules out extra
    // monitors. The loop stops at the first difference.
    for (auto it = expected.monitors.cbegin(); same && it != expected.monitors.cend(); ++it) {
        same = loaded.monitors.contains(it.key()) && sameWallpaper(loaded.monitors.value(it.key()), it.value());
    }
    check(same, "settings Qt wrote load otherwise:\n" + text.toStdString());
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
    // A copy set aside for an earlier input must not pass for this one's.
    dvfuzz::emptyFolder(QFile::encodeName(QFileInfo(g_path).absolutePath()).toStdString());
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!dvfuzz::writeFile(QFile::encodeName(g_path).toStdString(), bytes)) {
        return 0;
    }
    const QJsonDocument input = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
    const WallpaperConfig loaded = WallpaperConfig::load();
    // Valid JSON that is no object, such as "[1]", must be kept as well as broken text. Empty
    // input is exempt.
    if (!input.isObject() && size > 0) {
        check(keptAside(bytes), "a document it could not read was not kept");
    }
    // Written and read again: the same settings.
    const std::string first = documentOf(loaded);
    check(loaded.save(), "the settings read cannot be written");
    const WallpaperConfig again = WallpaperConfig::load();
    check(documentOf(again) == first, "the settings written read back otherwise");
    // The same round trip without the file, so a fault in the conversion shows apart from one in
    // saving or loading.
    check(documentOf(WallpaperConfig::fromJson(loaded.toJson())) == first, "the document form does not round trip");
    resetCurrentWallpaperConfigForTest();
    // The same bytes serve a second time, now as choices for building a well-formed document.
    checkGeneratedDocument(data, size);
    return 0;
}

} // namespace wallpaper_settings_target
