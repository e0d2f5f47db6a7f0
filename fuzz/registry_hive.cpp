// A registry hive file as the emulated registry reads it: loaded (a damaged
// one is set aside), every key walked with its values read, then one value
// set, which writes the hive back, and the file read again. What it
// promises: the writer's text of a hive reads back as a hive the writer
// writes the same way; a value set keeps every other value of the file as
// it was read; and a hive the registry takes has every value Qt's JSON
// reader finds in the document, at its key, with its type and data.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>
#include <functional>
#include <map>

namespace {

std::string g_file;
std::string g_folder;

// Every key below `node`, depth first, with every value read through the
// registry's own calls.
using Values = std::map<std::string, platform::RegValue>;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("registry_hive", what);
    }
}

// Names of keys and values are read without regard to ASCII case.
std::string folded(std::string name)
{
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return name;
}

void walk(const std::string &key, int depth, Values &seen)
{
    using platform::Hive;
    using platform::Registry;
    std::vector<std::string> values;
    if (Registry::enumValues(Hive::CurrentUser, key, values) == platform::kOk) {
        for (const std::string &name : values) {
            platform::RegValue value;
            if (Registry::getValue(Hive::CurrentUser, key, name, value) == platform::kOk) {
                seen[folded(key + "\n" + name)] = value;
            }
        }
    }
    if (depth > 8) {
        return;
    }
    std::vector<std::string> keys;
    if (Registry::enumKeys(Hive::CurrentUser, key, keys) == platform::kOk) {
        for (const std::string &sub : keys) {
            walk(key.empty() ? sub : key + "\\" + sub, depth + 1, seen);
        }
    }
}

// The value Qt reads as `value` in the document's form ({"type","data"}),
// as the registry must give it; false for a type or data of no documented
// form (the registry refuses such a hive) or a number Qt cannot hold whole.
bool judgedValue(const QJsonObject &value, platform::RegValue &out)
{
    const QString type = value.value(QStringLiteral("type")).toString();
    const QJsonValue data = value.value(QStringLiteral("data"));
    if ((type == QLatin1String("REG_SZ") || type == QLatin1String("REG_EXPAND_SZ")) && data.isString()) {
        out = platform::RegValue::fromString(data.toString().toStdString(), type == QLatin1String("REG_SZ")
                                                                                ? platform::RegType::Sz
                                                                                : platform::RegType::ExpandSz);
        return true;
    }
    if (type == QLatin1String("REG_MULTI_SZ") && data.isArray()) {
        std::vector<std::string> strings;
        for (const QJsonValue &item : data.toArray()) {
            if (!item.isString()) {
                return false;
            }
            strings.push_back(item.toString().toStdString());
        }
        out = platform::RegValue::fromStrings(strings);
        return true;
    }
    if ((type == QLatin1String("REG_DWORD") || type == QLatin1String("REG_QWORD")) && data.isDouble()) {
        const double number = data.toDouble();
        const double limit = type == QLatin1String("REG_DWORD") ? 4294967296.0 : 9007199254740992.0;
        if (number < 0 || number >= limit || std::floor(number) != number) {
            return false;
        }
        out = type == QLatin1String("REG_DWORD") ? platform::RegValue::fromDword(std::uint32_t(number))
                                                 : platform::RegValue::fromQword(std::uint64_t(number));
        return true;
    }
    if ((type == QLatin1String("REG_BINARY") || type == QLatin1String("REG_NONE")) && data.isString()) {
        const QByteArray hex = data.toString().toLatin1();
        if (hex.size() % 2 != 0 || QByteArray::fromHex(hex).toHex() != hex.toLower()) {
            return false;
        }
        const QByteArray bytes = QByteArray::fromHex(hex);
        out = platform::RegValue::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        out.type = type == QLatin1String("REG_BINARY") ? platform::RegType::Binary : platform::RegType::None;
        return true;
    }
    return false;
}

// Whether two names of one object are one name to the registry, which takes
// names without regard to case: such a document is left unjudged.
bool namesDifferInCase(const QJsonObject &object)
{
    QSet<QString> folded;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = it.key().toCaseFolded();
        if (folded.contains(name)) {
            return true;
        }
        folded.insert(name);
    }
    return false;
}

// Every value of `node` and the keys below it (as deep as walk() reads) is in
// `seen` as Qt reads it.
void judgeNode(const QJsonObject &node, const std::string &key, int depth, const Values &seen)
{
    const QJsonObject values = node.value(QStringLiteral("values")).toObject();
    const QJsonObject keys = node.value(QStringLiteral("keys")).toObject();
    if (namesDifferInCase(values) || namesDifferInCase(keys)) {
        return;
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        platform::RegValue expected;
        if (!judgedValue(it.value().toObject(), expected)) {
            continue;
        }
        const std::string where = "\\" + key + " value \"" + it.key().toStdString() + "\"";
        const auto found = seen.find(folded(key + "\n" + it.key().toStdString()));
        check(found != seen.end(), where + " is in the hive Qt reads but the registry does not give it");
        check(found->second == expected, where + " reads otherwise than Qt reads it");
    }
    if (depth > 8) {
        return;
    }
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const std::string name = it.key().toStdString();
        judgeNode(it.value().toObject(), key.empty() ? name : key + "\\" + name, depth + 1, seen);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_file = platform::Registry::hiveFilePath(platform::Hive::CurrentUser);
    g_folder = dvfuzz::privatePath("registry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::emptyFolder(g_folder);
    const std::string text(reinterpret_cast<const char *>(data), size);
    platform::RegistryHive hive;
    std::string error;
    if (hive.parse(text, &error)) {
        const std::string written = hive.serialize("HKCU");
        platform::RegistryHive again;
        check(again.parse(written, &error), "the written hive does not read: " + error);
        check(again.serialize("HKCU") == written, "the written hive reads back as another hive");
    }
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    Values before;
    walk(std::string(), 0, before);
    // A hive the registry took (its file is where it was, not set aside) has
    // what Qt reads in it.
    std::string kept;
    QJsonObject judged;
    if (dvfuzz::readFileText(g_file, kept) && kept == text &&
        dvfuzz::judgedObject(QByteArray(text.data(), int(text.size())), judged)) {
        judgeNode(judged.value(QStringLiteral("root")).toObject(), std::string(), 0, before);
    }
    if (platform::Registry::setString(platform::Hive::CurrentUser, "Software\\Dovrel", "fuzz", "1") !=
        platform::kOk) {
        return 0;
    }
    Values after;
    walk(std::string(), 0, after);
    before[folded("Software\\Dovrel\nfuzz")] = platform::RegValue::fromString("1");
    for (const auto &value : before) {
        const auto found = after.find(value.first);
        check(found != after.end() && found->second == value.second, "a value set changed or lost another value");
    }
    return 0;
}
