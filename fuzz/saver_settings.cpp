// The screen saver's settings as it reads them at every run: the user's hive
// file (which holds its key) read through the registry, and the lock policies.
// What it promises, judged by Qt's JSON reader: of a hive document the
// registry reads, every setting is what Qt reads there (names without regard
// to ASCII case, a text cut at its first NUL), or its fallback where there is
// no such value or one of another type: the web root and the start page are
// the texts at Software\VXGlimra; the screen saver's switches and time-out
// at Control Panel\Desktop a decimal text (else a number for the switches,
// else on), the time-out 600 below a minute; the saver's own numbers with
// their floors. Of a hive document in the documented form (RegistryHive.h)
// too, whether or not the registry takes it, and of one Qt's JSON writer
// makes of the fuzz bytes (those values of any type and text, other values
// beside them).
#include "FuzzSupport.h"
#include "ByteSource.h"
#include "HiveJudge.h"
#include "QtJsonJudge.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"
#include "saver/settings/SaverSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdlib>

namespace saver_settings_target {

namespace {
std::string g_folder;

bool sameAsciiFolded(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The one member of `object` named `name` without regard to case: false when
// there is none; `judged` false when there are two or a name Qt folds beyond
// ASCII (the registry folds those its own way).
bool member(const QJsonObject &object, const QString &name, QJsonValue &out, bool &judged)
{
    int found = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        for (const QChar c : it.key()) {
            if (c.unicode() > 0x7f) {
                judged = false;
            }
        }
        if (sameAsciiFolded(it.key(), name)) {
            out = it.value();
            ++found;
        }
    }
    if (found > 1) {
        judged = false;
    }
    return found == 1;
}

const char *const kSaverPath[] = {"Software", "VXGlimra"};
const char *const kDesktopPath[] = {"Control Panel", "Desktop"};

// The value object Qt reads as `name` below the keys of `path` (empty when
// there is none); false when Qt is no judge of it.
bool qtValue(const QJsonObject &document, const char *const (&path)[2], const QString &name, QJsonObject &value)
{
    value = QJsonObject();
    bool judged = true;
    // (The document's own members are named exactly; the names of keys and
    // values are taken without regard to case.)
    QJsonValue node = document.value("root");
    for (const char *key : path) {
        const QJsonValue keys = node.toObject().value("keys");
        if (!node.isObject() || !keys.isObject() || !member(keys.toObject(), key, node, judged)) {
            return judged;
        }
    }
    const QJsonValue values = node.toObject().value("values");
    QJsonValue found;
    if (node.isObject() && values.isObject() && member(values.toObject(), name, found, judged) && found.isObject()) {
        value = found.toObject();
    }
    return judged;
}

// The text the saver takes for a value: a REG_SZ text (or a REG_EXPAND_SZ
// one that names no variable) cut at its first NUL; `fallback` for none, an
// empty one or one of another type. False when Qt is no judge of it (a text
// that names variables, which the saver expands from its environment).
bool qtText(const QJsonObject &document, const char *const (&path)[2], const QString &name,
            const std::string &fallback, std::string &out)
{
    out = fallback;
    QJsonObject value;
    if (!qtValue(document, path, name, value)) {
        return false;
    }
    const QString type = value.value("type").toString();
    if (value.isEmpty() || type == "REG_DWORD" || type == "REG_QWORD" || type == "REG_BINARY" ||
        type == "REG_NONE" || type == "REG_MULTI_SZ") {
        return true;
    }
    const QJsonValue data = value.value("data");
    if ((type != "REG_SZ" && type != "REG_EXPAND_SZ") || !data.isString() ||
        (type == "REG_EXPAND_SZ" && data.toString().contains(QLatin1Char('%')))) {
        return false;
    }
    std::string text = data.toString().toStdString();
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    if (!text.empty()) {
        out = text;
    }
    return true;
}

// The number of a REG_DWORD value (`has` false for none or another type);
// false when Qt is no judge of it.
bool qtDword(const QJsonObject &document, const char *const (&path)[2], const QString &name, std::uint32_t &out,
             bool &has)
{
    has = false;
    QJsonObject value;
    if (!qtValue(document, path, name, value)) {
        return false;
    }
    if (value.value("type").toString() != "REG_DWORD") {
        return true;
    }
    const double number = value.value("data").toDouble(-1);
    if (!value.value("data").isDouble() || number < 0 || number >= 4294967296.0 || std::floor(number) != number) {
        return false;
    }
    out = std::uint32_t(number);
    has = true;
    return true;
}

// The C library's leading decimal number of a text, as a 32-bit number.
std::int32_t decimalOf(const std::string &text)
{
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Every setting as Qt reads the hive document, where Qt is a judge of it:
// the texts of the saver's key, the switches and time-out of the desktop's
// screen-saver values (a decimal text, else a number, else on), and the
// saver's numbers with their floors.
void checkSettings(const QJsonObject &document, const vx::SaverSettings &settings, const std::string &about)
{
    const auto differ = [&about](const char *what, const std::string &ours, const std::string &qt) {
        dvfuzz::broken("saver_settings", std::string(what) + " is \"" + ours + "\", Qt reads \"" + qt + "\"" + about);
    };
    std::string text;
    if (qtText(document, kSaverPath, "WebRoot", std::string(), text) && settings.webRoot != text) {
        differ("the web root", settings.webRoot, text);
    }
    if (qtText(document, kSaverPath, "StartPage", "index.html", text) && settings.startPage != text) {
        differ("the start page", settings.startPage, text);
    }
    const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    for (const auto &item : {std::make_pair("ScreenSaveActive", settings.active),
                             std::make_pair("ScreenSaverIsSecure", settings.secure)}) {
        std::uint32_t number = 0;
        bool has = false;
        if (qtText(document, kDesktopPath, item.first, std::string(), text) &&
            qtDword(document, kDesktopPath, item.first, number, has)) {
            const bool on = !text.empty() ? decimalOf(text) != 0 : !has || number != 0;
            if (item.second != on) {
                differ(item.first, onOff(item.second), onOff(on));
            }
        }
    }
    if (qtText(document, kDesktopPath, "ScreenSaveTimeOut", "600", text)) {
        const std::int32_t seconds = decimalOf(text) < 60 ? 600 : decimalOf(text);
        if (settings.timeoutSeconds != seconds) {
            differ("the time-out", std::to_string(settings.timeoutSeconds), std::to_string(seconds));
        }
    }
    std::uint32_t number = 0;
    bool has = false;
    if (qtDword(document, kSaverPath, "KeepDisplayOn", number, has) && settings.keepDisplayOn != (!has || number != 0)) {
        differ("KeepDisplayOn", onOff(settings.keepDisplayOn), onOff(!has || number != 0));
    }
    const struct {
        const char *name;
        std::int32_t ours;
        std::int32_t fallback;
        std::int32_t floor;
        std::int32_t floorTo;
    } numbers[] = {{"MouseThreshold", settings.mouseThreshold, 10, 2, 2},
                   {"StartGraceMs", settings.startGraceMs, 500, 0, 0}};
    for (const auto &item : numbers) {
        if (qtDword(document, kSaverPath, item.name, number, has)) {
            const std::int32_t read = has ? static_cast<std::int32_t>(number) : item.fallback;
            const std::int32_t expected = read < item.floor ? item.floorTo : read;
            if (item.ours != expected) {
                differ(item.name, std::to_string(item.ours), std::to_string(expected));
            }
        }
    }
}

void judge(const QByteArray &bytes, const vx::SaverSettings &settings)
{
    platform::RegistryHive hive;
    QJsonObject document;
    if (!dvfuzz::judgedObject(bytes, document) ||
        (!hive.parse(bytes.toStdString()) && !dvfuzz::documentedHive(bytes.toStdString(), document))) {
        return;
    }
    checkSettings(document, settings, std::string());
}

QJsonObject generatedValue(dvfuzz::ByteSource &bytes)
{
    static const char *const types[] = {"REG_SZ", "REG_SZ", "REG_SZ", "REG_EXPAND_SZ", "REG_DWORD", "REG_MULTI_SZ"};
    const QString type = QLatin1String(bytes.pick(types));
    QJsonObject value;
    value.insert(QStringLiteral("type"), type);
    if (type == QLatin1String("REG_DWORD")) {
        value.insert(QStringLiteral("data"), double(bytes.u32()));
    } else if (type == QLatin1String("REG_MULTI_SZ")) {
        value.insert(QStringLiteral("data"), QJsonArray{QString::fromStdString(bytes.utf8Text(8))});
    } else {
        value.insert(QStringLiteral("data"), QString::fromStdString(bytes.utf8Text(24, true)));
    }
    return value;
}

// Up to three values of `names` (in the cases drawn), no two alike to the registry.
template <std::size_t N>
QJsonObject generatedValues(dvfuzz::ByteSource &bytes, const char *const (&names)[N])
{
    QJsonObject values;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        QJsonObject more = values;
        more.insert(QLatin1String(bytes.pick(names)), generatedValue(bytes));
        if (!dvfuzz::namesDifferInCase(more)) {
            values = more; // (two names alike but for case make no hive)
        }
    }
    return values;
}

// The hive the fuzz bytes make, as Qt's JSON writer writes it: the saver
// reads every setting as Qt reads it.
void checkGeneratedHive(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    static const char *const names[] = {"WebRoot", "webroot", "StartPage", "STARTPAGE", "Other", "MouseThreshold"};
    QJsonObject values = generatedValues(bytes, names);
    const QString saverKey = QLatin1String(bytes.flag() ? "VXGlimra" : "vxglimra");
    const bool compact = bytes.flag();
    static const char *const moreNames[] = {"KeepDisplayOn", "StartGraceMs", "keepdisplayon", "Other"};
    for (auto it = generatedValues(bytes, moreNames); !it.isEmpty(); it.remove(it.begin().key())) {
        QJsonObject more = values;
        more.insert(it.begin().key(), it.begin().value());
        if (!dvfuzz::namesDifferInCase(more)) {
            values = more;
        }
    }
    static const char *const desktopNames[] = {"ScreenSaveActive", "ScreenSaveTimeOut", "ScreenSaverIsSecure",
                                               "screensavetimeout", "Wallpaper"};
    const QJsonObject desktop{{QStringLiteral("values"), generatedValues(bytes, desktopNames)}};
    const QJsonObject saver{{QStringLiteral("values"), values}};
    const QJsonObject software{{QStringLiteral("keys"), QJsonObject{{saverKey, saver}}}};
    const QJsonObject panel{{QStringLiteral("keys"), QJsonObject{{QStringLiteral("Desktop"), desktop}}}};
    const QJsonObject root{{QStringLiteral("keys"), QJsonObject{{QStringLiteral("Software"), software},
                                                                {QStringLiteral("Control Panel"), panel}}}};
    const QJsonObject document{{QStringLiteral("hive"), QStringLiteral("HKCU")}, {QStringLiteral("version"), 1},
                               {QStringLiteral("root"), root}};
    const QByteArray text = QJsonDocument(document).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
    dvfuzz::emptyFolder(g_folder);
    if (!dvfuzz::writeFile(platform::Registry::hiveFilePath(platform::Hive::CurrentUser), text.toStdString())) {
        return;
    }
    checkSettings(document, vx::LoadSaverSettings(), " in a hive Qt wrote:\n" + text.toStdString());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_folder = dvfuzz::privatePath("registry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::emptyFolder(g_folder);
    if (!dvfuzz::writeFile(platform::Registry::hiveFilePath(platform::Hive::CurrentUser), data, size)) {
        return 0;
    }
    const vx::SaverSettings settings = vx::LoadSaverSettings();
    vx::DecimalValueOf(settings.startPage);
    vx::DecimalValueOf(std::string(reinterpret_cast<const char *>(data), size));
    judge(QByteArray(reinterpret_cast<const char *>(data), int(size)), settings);
    checkGeneratedHive(data, size);
    return 0;
}

} // namespace saver_settings_target
