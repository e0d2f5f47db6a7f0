// A theme document "theme.json" as the theme manager loads it: read, its
// images resolved inside the themes folder, merged over the built-in theme,
// upgraded and turned into the theme's values, then written back. What it
// promises: an image the theme keeps lies inside the themes folder and one
// it drops leads outside it or is absolute, as Qt's cleaning of the paths
// shows; a theme written back reads as itself; and a theme document Qt's
// JSON writer makes of the fuzz bytes, every member in the documented form
// and range (colours with and without their alpha), loads with those values.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/core/theme/ThemeData.h"
#include "dovrel/core/theme/ThemeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace theme_json_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("theme_json", what);
    }
}

QString g_file;

// The "image" texts of a theme document's box and toolbox.
QStringList imagesOf(const QJsonObject &doc)
{
    QStringList images;
    for (const char *section : {"box", "toolbox"}) {
        images << doc.value(QLatin1String(section)).toObject().value(QStringLiteral("image")).toString();
    }
    return images;
}

// Resolves the document's images as the theme manager does, and judges each
// by Qt's cleaning of its path joined to the theme's folder: one kept lies
// inside the themes folder, one dropped was absolute or leads outside (also
// once the blanks at its end are gone, which the path's normal form trims).
void resolveAndJudgeImages(QJsonObject &doc)
{
    const QString folder = QFileInfo(g_file).absolutePath();
    const QString inside = QDir::cleanPath(themesDir()) + QLatin1Char('/');
    const QStringList given = imagesOf(doc);
    resolveThemeImages(doc, folder, themesDir());
    const QStringList resolved = imagesOf(doc);
    const auto staysInside = [&](const QString &image) {
        return !image.startsWith(QLatin1Char('/')) &&
               QDir::cleanPath(folder + QLatin1Char('/') + image).startsWith(inside);
    };
    for (int i = 0; i < given.size(); ++i) {
        if (given[i].isEmpty()) {
            continue;
        }
        const std::string image = given[i].toStdString();
        if (!resolved[i].isEmpty()) {
            check(staysInside(given[i]) && QDir::cleanPath(resolved[i]).startsWith(inside),
                  "the image \"" + image + "\" is kept as \"" + resolved[i].toStdString() +
                      "\", outside the themes folder");
            continue;
        }
        QString trimmed = given[i];
        while (!trimmed.isEmpty() && QStringLiteral(" \t\r\n").contains(trimmed.back())) {
            trimmed.chop(1);
        }
        check(!staysInside(given[i]) || !staysInside(trimmed),
              "the image \"" + image + "\", inside the themes folder, is dropped");
    }
}

QColor generatedColor(dvfuzz::ByteSource &bytes)
{
    return QColor(bytes.byte(), bytes.byte(), bytes.byte(), bytes.flag() ? 255 : bytes.byte());
}

// The theme of the fuzz bytes: its values, and the document that holds them.
ThemeData generatedTheme(dvfuzz::ByteSource &bytes, QJsonObject &doc)
{
    ThemeData t;
    t.name = QStringLiteral("T") + QString::fromStdString(bytes.utf8Text(10));
    t.box.color = generatedColor(bytes);
    t.box.radius = int(bytes.below(65));
    t.box.blur.enabled = bytes.flag();
    t.box.blur.radius = int(bytes.below(81));
    t.box.blur.downscale = int(1 + bytes.below(8));
    t.box.shadow.enabled = bytes.flag();
    t.box.shadow.blur = int(bytes.below(81));
    t.box.shadow.y = int(bytes.below(81)) - 40;
    t.box.shadow.color = generatedColor(bytes);
    t.box.shadow.opacity = double(bytes.below(101)) / 100.0;
    t.box.border.width = int(bytes.below(11));
    t.box.border.color = generatedColor(bytes);
    t.box.border.opacity = double(bytes.below(101)) / 100.0;
    t.toolbox.radius = int(bytes.below(65));
    const auto color = [](const QColor &c) {
        return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
    };
    const QJsonObject box{
        {"color", color(t.box.color)},
        {"radius", t.box.radius},
        {"blur", QJsonObject{{"enabled", t.box.blur.enabled}, {"radius", t.box.blur.radius},
                             {"downscale", t.box.blur.downscale}}},
        {"shadow", QJsonObject{{"enabled", t.box.shadow.enabled}, {"blur", t.box.shadow.blur}, {"y", t.box.shadow.y},
                               {"color", color(t.box.shadow.color)}, {"opacity", t.box.shadow.opacity}}},
        {"border", QJsonObject{{"width", t.box.border.width}, {"color", color(t.box.border.color)},
                               {"opacity", t.box.border.opacity}}}};
    doc = QJsonObject{{"version", t.version}, {"name", t.name}, {"box", box},
                      {"toolbox", QJsonObject{{"radius", t.toolbox.radius}}}};
    return t;
}

bool sameTheme(const ThemeData &a, const ThemeData &b)
{
    return a.version == b.version && a.name == b.name && a.box.color == b.box.color && a.box.radius == b.box.radius &&
           a.box.image == b.box.image && a.box.blur.enabled == b.box.blur.enabled &&
           a.box.blur.radius == b.box.blur.radius && a.box.blur.downscale == b.box.blur.downscale &&
           a.box.shadow.enabled == b.box.shadow.enabled && a.box.shadow.blur == b.box.shadow.blur &&
           a.box.shadow.y == b.box.shadow.y && a.box.shadow.color == b.box.shadow.color &&
           a.box.shadow.opacity == b.box.shadow.opacity && a.box.border.width == b.box.border.width &&
           a.box.border.color == b.box.border.color && a.box.border.opacity == b.box.border.opacity &&
           a.toolbox.radius == b.toolbox.radius && a.toolbox.image == b.toolbox.image;
}

void checkGeneratedTheme(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    QJsonObject written;
    const ThemeData expected = generatedTheme(bytes, written);
    const QByteArray text = QJsonDocument(written).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
    if (!dvfuzz::writeFile(QFile::encodeName(g_file).toStdString(), text.toStdString())) {
        return;
    }
    QJsonObject doc;
    QString error;
    check(loadThemeFile(g_file, doc, &error), "a theme Qt wrote does not load: " + error.toStdString());
    resolveAndJudgeImages(doc);
    const ThemeData loaded = ThemeData::fromJson(migrateThemeDocument(mergeThemeObjects(defaultThemeDocument(), doc)));
    check(sameTheme(loaded, expected), "a theme Qt wrote loads with other values:\n" + text.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureGuiApplication();
    g_file = themeFilePath(QStringLiteral("fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!dvfuzz::writeFile(QFile::encodeName(g_file).toStdString(), data, size)) {
        return 0;
    }
    QJsonObject doc;
    QString error;
    if (!loadThemeFile(g_file, doc, &error)) {
        checkGeneratedTheme(data, size);
        return 0;
    }
    resolveAndJudgeImages(doc);
    const QJsonObject merged = mergeThemeObjects(defaultThemeDocument(), doc);
    ThemeData::fromJson(migrateThemeDocument(doc)).toJson();
    const QJsonObject written = ThemeData::fromJson(migrateThemeDocument(merged)).toJson();
    check(ThemeData::fromJson(written).toJson() == written, "a theme written back reads as another theme");
    checkGeneratedTheme(data, size);
    return 0;
}

} // namespace theme_json_target
