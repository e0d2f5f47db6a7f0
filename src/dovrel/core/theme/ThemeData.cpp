/*
 * Converts a theme from JSON and back. Reading starts from a default-built ThemeData, and each
 * small reader is given the value already there as its fallback, so a missing or mistyped member
 * costs only itself and the rest of the document still counts. No error is reported to the caller.
 * Writing puts out the members under the same keys, with colours in a text form that the reader
 * accepts.
 */
#include "dovrel/core/theme/ThemeData.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An integer member: a whole number within the 32-bit range, clamped; else the default.
int readInt(const QJsonObject &obj, const char *key, int def, int lo, int hi)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (!v.isDouble()) {
        return def;
    }
    const double d = v.toDouble();
    // The range test has to precede the cast, since converting a double that doesn't fit an int is
    // undefined. It also separates two cases: for a radius limited to 0..64, 100 becomes 64, while
    // 3.5 and 3000000000 give the default.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        return def;
    }
    return std::clamp(static_cast<int>(d), lo, hi);
}

double readDouble(const QJsonObject &obj, const char *key, double def, double lo, double hi)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    // A missing key yields an undefined value, for which isDouble() is false, so it takes the
    // default too. Fractions are kept, and an opacity of 1.7 becomes 1.0.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        return def;
    }
    return std::clamp(v.toDouble(), lo, hi);
}

bool readBool(const QJsonObject &obj, const char *key, bool def)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : def;
}

QColor readColor(const QJsonObject &obj, const char *key, const QColor &def)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (!v.isString()) {
        return def;
    }
    // QColor parses "#RRGGBB", "#AARRGGBB" and colour names; text it can't parse gives an invalid
    // colour, which is replaced by the default.
    const QColor c(v.toString());
    return c.isValid() ? c : def;
}

QString readText(const QJsonObject &obj, const char *key, const QString &def)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    // Empty text counts as missing, so it can't clear a value that is already set.
    return v.isString() && !v.toString().isEmpty() ? v.toString() : def;
}

QJsonObject childObject(const QJsonObject &obj, const char *key, bool *present = nullptr)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (present) {
        *present = v.isObject();
    }
    // toObject() gives an empty object for anything that isn't one; callers who must tell that
    // from a real "{}" pass present.
    return v.toObject();
}

void readBox(const QJsonObject &o, ThemeBoxStyle &box)
{
    box.color = readColor(o, "color", box.color);
    box.radius = readInt(o, "radius", box.radius, 0, 64);
    box.image = readText(o, "image", box.image);
    // One flag serves all three groups, as each childObject call sets it afresh before it is
    // tested.
    bool has = false;
    const QJsonObject blur = childObject(o, "blur", &has);
    if (has) {
        box.blur.enabled = readBool(blur, "enabled", box.blur.enabled);
        box.blur.radius = readInt(blur, "radius", box.blur.radius, 0, 80);
        box.blur.downscale = readInt(blur, "downscale", box.blur.downscale, 1, 8);
    }
    const QJsonObject shadow = childObject(o, "shadow", &has);
    if (has) {
        box.shadow.enabled = readBool(shadow, "enabled", box.shadow.enabled);
        box.shadow.blur = readInt(shadow, "blur", box.shadow.blur, 0, 80);
        box.shadow.y = readInt(shadow, "y", box.shadow.y, -40, 40);
        box.shadow.color = readColor(shadow, "color", box.shadow.color);
        box.shadow.opacity = readDouble(shadow, "opacity", box.shadow.opacity, 0.0, 1.0);
    }
    const QJsonObject border = childObject(o, "border", &has);
    if (has) {
        box.border.width = readInt(border, "width", box.border.width, 0, 10);
        box.border.color = readColor(border, "color", box.border.color);
        box.border.opacity = readDouble(border, "opacity", box.border.opacity, 0.0, 1.0);
    }
}

} // namespace

QString defaultThemeName()
{
    // Translated at each call, so the result follows the translators installed at that moment;
    // without one it is the source text.
    return QCoreApplication::translate("ThemeData", "默认主题");
}

QString themeColorText(const QColor &color)
{
    // Alpha is written only when it matters, and comes first: opaque red is "#ff0000", red with
    // alpha 128 is "#80ff0000".
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

ThemeData ThemeData::fromJson(const QJsonObject &doc)
{
    ThemeData t;
    // The limits span the whole int range, so clamping never changes a version; only a value that
    // is no whole 32-bit number falls back.
    t.version = readInt(doc, "version", t.version, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    t.name = readText(doc, "name", t.name);
    const QJsonObject box = childObject(doc, "box");
    // A missing, mistyped or empty box is skipped, which leaves the defaults in place.
    if (!box.isEmpty()) {
        readBox(box, t.box);
    }
    const QJsonObject toolbox = childObject(doc, "toolbox");
    if (!toolbox.isEmpty()) {
        t.toolbox.radius = readInt(toolbox, "radius", t.toolbox.radius, 0, 64);
        t.toolbox.image = readText(toolbox, "image", t.toolbox.image);
    }
    return t;
}

QJsonObject ThemeData::toJson() const
{
    // Keys and nesting here must match readBox and fromJson: a key renamed on one side only would
    // read back as the default, without an error. Inner objects are built first because inserting
    // one stores its value as it is then.
    const QJsonObject blur{{"enabled", box.blur.enabled}, {"radius", box.blur.radius}, {"downscale", box.blur.downscale}};
    const QJsonObject shadow{{"enabled", box.shadow.enabled},
                             {"blur", box.shadow.blur},
                             {"y", box.shadow.y},
                             {"color", themeColorText(box.shadow.color)},
                             {"opacity", box.shadow.opacity}};
    const QJsonObject border{
        {"width", box.border.width}, {"color", themeColorText(box.border.color)}, {"opacity", box.border.opacity}};
    const QJsonObject boxObj{{"color", themeColorText(box.color)},
                             {"radius", box.radius},
                             {"image", box.image},
                             {"blur", blur},
                             {"shadow", shadow},
                             {"border", border}};
    const QJsonObject toolboxObj{{"radius", toolbox.radius}, {"image", toolbox.image}};
    return QJsonObject{{"version", version}, {"name", name}, {"base", QString()}, {"box", boxObj}, {"toolbox", toolboxObj}};
}
