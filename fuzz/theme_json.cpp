// A theme document "theme.json" as the theme manager loads it: read, its
// images resolved inside the themes folder, merged over the built-in theme,
// upgraded and turned into the theme's values, then written back.
#include "FuzzSupport.h"

#include "dovrel/core/theme/ThemeData.h"
#include "dovrel/core/theme/ThemeFiles.h"

#include <QFile>
#include <QFileInfo>

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("theme_json", what);
    }
}
QString g_file;
}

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
        return 0;
    }
    resolveThemeImages(doc, QFileInfo(g_file).absolutePath(), themesDir());
    const QJsonObject merged = mergeThemeObjects(defaultThemeDocument(), doc);
    ThemeData::fromJson(migrateThemeDocument(doc)).toJson();
    const QJsonObject written = ThemeData::fromJson(migrateThemeDocument(merged)).toJson();
    check(ThemeData::fromJson(written).toJson() == written, "a theme written back reads as another theme");
    return 0;
}
