// The screen saver's settings as it reads them at every run: the user's hive
// file (which holds its key) read through the registry, and the lock policies.
// What it promises, judged by Qt's JSON reader: of a hive document the
// registry reads, the web root and the start page are the REG_SZ texts Qt
// reads at Software\VXGlimra (names without regard to ASCII case, a text cut
// at its first NUL), or their fallbacks where there is no such text. Of
// a hive document in the documented form (RegistryHive.h) too, whether or
// not the registry takes it, and of one Qt's JSON writer makes of the fuzz
// bytes (the two values of any type and text, other values beside them).
#include "FuzzSupport.h"
#include "ByteSource.h"
#include "HiveJudge.h"
#include "QtJsonJudge.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"
#include "saver/settings/SaverSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace saver_settings_target {

namespace {
std::string g_folder;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("saver_settings", what);
    }
}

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

// The text Qt reads for value `name` of Software\VXGlimra: `fallback` where
// there is none; false when Qt is no judge of it.
bool qtReads(const QJsonObject &document, const QString &name, const std::string &fallback, std::string &out)
{
    out = fallback;
    bool judged = true;
    // (The document's own members are named exactly; the names of keys and
    // values are taken without regard to case.)
    QJsonValue node = document.value("root");
    for (const char *key : {"Software", "VXGlimra"}) {
        const QJsonValue keys = node.toObject().value("keys");
        if (!node.isObject() || !keys.isObject() || !member(keys.toObject(), key, node, judged)) {
            return judged;
        }
    }
    const QJsonValue values = node.toObject().value("values");
    QJsonValue value;
    if (!node.isObject() || !values.isObject() || !member(values.toObject(), name, value, judged) ||
        !value.isObject()) {
        return judged;
    }
    const QString type = value.toObject().value("type").toString();
    if (type == "REG_DWORD" || type == "REG_QWORD" || type == "REG_BINARY" || type == "REG_NONE" ||
        type == "REG_MULTI_SZ") {
        return judged;
    }
    const QJsonValue data = value.toObject().value("data");
    if (type != "REG_SZ" || !data.isString()) {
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
    return judged;
}

void judge(const QByteArray &bytes, const vx::SaverSettings &settings)
{
    platform::RegistryHive hive;
    QJsonObject document;
    if (!dvfuzz::judgedObject(bytes, document) ||
        (!hive.parse(bytes.toStdString()) && !dvfuzz::documentedHive(bytes.toStdString(), document))) {
        return;
    }
    std::string expected;
    if (qtReads(document, "WebRoot", std::string(), expected) && settings.webRoot != expected) {
        dvfuzz::broken("saver_settings", "the web root is not the text Qt reads: " + settings.webRoot);
    }
    if (qtReads(document, "StartPage", "index.html", expected) && settings.startPage != expected) {
        dvfuzz::broken("saver_settings", "the start page is not the text Qt reads: " + settings.startPage);
    }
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

// The hive the fuzz bytes make, as Qt's JSON writer writes it: the saver
// reads its two values as Qt reads them.
void checkGeneratedHive(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    static const char *const names[] = {"WebRoot", "webroot", "StartPage", "STARTPAGE", "Other", "MouseThreshold"};
    QJsonObject values;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        QJsonObject more = values;
        more.insert(QLatin1String(bytes.pick(names)), generatedValue(bytes));
        if (!dvfuzz::namesDifferInCase(more)) {
            values = more; // (two names alike but for case make no hive)
        }
    }
    const QJsonObject saver{{QStringLiteral("values"), values}};
    const QJsonObject software{
        {QStringLiteral("keys"), QJsonObject{{QLatin1String(bytes.flag() ? "VXGlimra" : "vxglimra"), saver}}}};
    const QJsonObject root{{QStringLiteral("keys"), QJsonObject{{QStringLiteral("Software"), software}}}};
    const QJsonObject document{{QStringLiteral("hive"), QStringLiteral("HKCU")}, {QStringLiteral("version"), 1},
                               {QStringLiteral("root"), root}};
    const QByteArray text =
        QJsonDocument(document).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
    dvfuzz::emptyFolder(g_folder);
    if (!dvfuzz::writeFile(platform::Registry::hiveFilePath(platform::Hive::CurrentUser), text.toStdString())) {
        return;
    }
    const vx::SaverSettings settings = vx::LoadSaverSettings();
    std::string expected;
    if (qtReads(document, "WebRoot", std::string(), expected)) {
        check(settings.webRoot == expected, "the web root of a hive Qt wrote is \"" + settings.webRoot +
                                                "\", not \"" + expected + "\":\n" + text.toStdString());
    }
    if (qtReads(document, "StartPage", "index.html", expected)) {
        check(settings.startPage == expected, "the start page of a hive Qt wrote is \"" + settings.startPage +
                                                  "\", not \"" + expected + "\":\n" + text.toStdString());
    }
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
