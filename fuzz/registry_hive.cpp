// A registry hive file as the emulated registry reads it: loaded (a damaged
// one is set aside), every key walked with its values read, then one value
// set, which writes the hive back, and the file read again. What it
// promises: the writer's text of a hive reads back as a hive the writer
// writes the same way; a value set keeps every other value of the file as
// it was read; a hive the registry takes has every value Qt's JSON reader
// finds in the document, at its key, with its type and data; and a document
// in the documented form (RegistryHive.h), as Qt reads it, is taken, never
// set aside (binary data in hex digits of either case). The input also makes
// a hive of that form, written by Qt's JSON writer from the fuzz bytes (keys,
// names and values of every type), which must be taken and give every value.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "HiveJudge.h"
#include "QtJsonJudge.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <functional>
#include <map>

namespace registry_hive_target {

namespace {

using dvfuzz::documentedHive;
using dvfuzz::judgedValue;
using dvfuzz::namesDifferInCase;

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


// A name of the fuzz bytes: letters, blanks, marks and characters of every
// width; a key's never empty and without backslashes.
QString generatedName(dvfuzz::ByteSource &bytes, bool key)
{
    QString name = QString::fromStdString(bytes.utf8Text(12));
    if (key) {
        name.replace(QLatin1Char('\\'), QLatin1Char('|'));
        if (name.isEmpty()) {
            name = QStringLiteral("k");
        }
    }
    return name;
}

QJsonObject generatedValue(dvfuzz::ByteSource &bytes)
{
    static const char *const types[] = {"REG_SZ", "REG_EXPAND_SZ", "REG_MULTI_SZ", "REG_DWORD",
                                        "REG_QWORD", "REG_BINARY", "REG_NONE"};
    const unsigned type = bytes.below(7);
    QJsonObject value;
    value.insert(QStringLiteral("type"), QLatin1String(types[type]));
    switch (type) {
    case 0:
    case 1:
        value.insert(QStringLiteral("data"), QString::fromStdString(bytes.utf8Text(24, true)));
        break;
    case 2: {
        QJsonArray list;
        for (unsigned i = bytes.below(4); i > 0; --i) {
            list.append(QString::fromStdString(bytes.utf8Text(8, true)));
        }
        value.insert(QStringLiteral("data"), list);
        break;
    }
    case 3:
        value.insert(QStringLiteral("data"), double(bytes.u32()));
        break;
    case 4:
        value.insert(QStringLiteral("data"), double(bytes.u64() & ((std::uint64_t(1) << 53) - 1)));
        break;
    default: {
        // Hex digits in lower case, as the registry writes them, or in upper
        // case, as a person may.
        const std::string raw = bytes.bytes(12);
        const QString hex = QString::fromLatin1(QByteArray(raw.data(), int(raw.size())).toHex());
        value.insert(QStringLiteral("data"), bytes.flag() ? hex.toUpper() : hex);
        break;
    }
    }
    return value;
}

// A key of the fuzz bytes with values and keys below it, no two names of
// one object alike to the registry.
QJsonObject generatedKey(dvfuzz::ByteSource &bytes, int depth)
{
    QJsonObject node;
    QJsonObject values;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        values.insert(generatedName(bytes, false), generatedValue(bytes));
    }
    QJsonObject keys;
    for (unsigned i = depth < 3 ? bytes.below(3) : 0; i > 0; --i) {
        keys.insert(generatedName(bytes, true), generatedKey(bytes, depth + 1));
    }
    if (namesDifferInCase(values) || namesDifferInCase(keys)) {
        return QJsonObject(); // alike to the registry: a hand edit's fault, not a writer's
    }
    if (!values.isEmpty()) {
        node.insert(QStringLiteral("values"), values);
    }
    if (!keys.isEmpty()) {
        node.insert(QStringLiteral("keys"), keys);
    }
    return node;
}


// After a value was set: every value read before is still there as it was.
void checkSetKeepsValues(Values before)
{
    Values after;
    walk(std::string(), 0, after);
    before[folded("Software\\Dovrel\nfuzz")] = platform::RegValue::fromString("1");
    for (const auto &value : before) {
        const auto found = after.find(value.first);
        check(found != after.end() && found->second == value.second, "a value set changed or lost another value");
    }
}

// The hive the fuzz bytes make, as Qt's JSON writer writes it: taken, and
// read back with every value.
void checkGeneratedHive(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::emptyFolder(g_folder);
    dvfuzz::ByteSource bytes(data, size);
    QJsonObject document;
    document.insert(QStringLiteral("hive"), QStringLiteral("HKCU"));
    document.insert(QStringLiteral("version"), 1);
    document.insert(QStringLiteral("root"), generatedKey(bytes, 0));
    const QByteArray text = QJsonDocument(document).toJson(bytes.flag() ? QJsonDocument::Compact
                                                                        : QJsonDocument::Indented);
    if (!dvfuzz::writeFile(g_file, text.toStdString())) {
        return;
    }
    Values read;
    walk(std::string(), 0, read);
    std::string kept;
    check(dvfuzz::readFileText(g_file, kept) && kept == text.toStdString(),
          "a hive Qt's writer made was set aside:\n" + text.toStdString());
    judgeNode(document.value(QStringLiteral("root")).toObject(), std::string(), 0, read);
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
    const bool taken = dvfuzz::readFileText(g_file, kept) && kept == text;
    if (dvfuzz::judgedObject(QByteArray(text.data(), int(text.size())), judged)) {
        check(taken || !documentedHive(text, judged), "a hive in the documented form was set aside");
        if (taken) {
            judgeNode(judged.value(QStringLiteral("root")).toObject(), std::string(), 0, before);
        }
    }
    if (platform::Registry::setString(platform::Hive::CurrentUser, "Software\\Dovrel", "fuzz", "1") ==
        platform::kOk) {
        checkSetKeepsValues(before);
    }
    checkGeneratedHive(data, size);
    return 0;
}

} // namespace registry_hive_target
