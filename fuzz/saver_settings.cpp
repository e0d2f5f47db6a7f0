// The screen saver's settings as it reads them at every run: the user's hive
// file (which holds its key) read through the registry, and the lock policies.
// What it promises, judged by Qt's JSON reader: of a hive document the
// registry reads, the web root and the start page are the REG_SZ texts Qt
// reads at Software\VXGlimra (names without regard to ASCII case, a text cut
// at its first NUL), or their fallbacks where there is no such text.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"
#include "saver/settings/SaverSettings.h"

#include <QJsonArray>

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

// The text Qt reads for value `name` of Software\VXGlimra: `fallback` where
// there is none; false when Qt is no judge of it.
bool qtReads(const QJsonObject &document, const QString &name, const std::string &fallback, std::string &out)
{
    out = fallback;
    bool judged = true;
    QJsonValue node = document.value("root");
    for (const char *key : {"Software", "VXGlimra"}) {
        QJsonValue keys;
        if (!node.isObject() || !member(node.toObject(), "keys", keys, judged) || !keys.isObject() ||
            !member(keys.toObject(), key, node, judged)) {
            return judged;
        }
    }
    QJsonValue values, value;
    if (!node.isObject() || !member(node.toObject(), "values", values, judged) || !values.isObject() ||
        !member(values.toObject(), name, value, judged) || !value.isObject()) {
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
    if (!hive.parse(bytes.toStdString()) || !dvfuzz::judgedObject(bytes, document)) {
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
    return 0;
}
