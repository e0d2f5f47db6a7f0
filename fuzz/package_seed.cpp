// A package's seed file merged into the user's copy of the same file, as an
// update installs it, for each seed kind ("modules-json", "json-merge" and
// any other text). Input: one byte (the kind, whether the user's file is
// there), the seed's "key" text and the seed's bytes (each a chunk, see
// takeChunk), then the user's file. What it promises: a failed merge leaves
// the user's file as it was; a missing or null file gets the seed's bytes as
// they are; otherwise the merge only adds, so every value the user's file
// held is still there (arrays keep their elements in front). And a seed
// and a user's file Qt's JSON writer makes of the fuzz bytes (objects whose
// lists hold objects named by the key text, some names in both) merge, as
// "json-merge" is documented, into the user's file with each list followed
// by the seed's elements of names it lacked, everything else as it was.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "shared/update/install/SeedMerge.h"

#include <json/json.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace package_seed_target {

namespace {

std::string g_target;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("package_seed", what);
    }
}

bool parse(const std::string &text, Json::Value &root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception &) {
        return false;
    }
}

// Everything `before` holds is in `after`: members by name, array elements
// in front, other values equal.
bool keeps(const Json::Value &before, const Json::Value &after)
{
    if (before.isObject()) {
        if (!after.isObject()) {
            return false;
        }
        for (const std::string &name : before.getMemberNames()) {
            if (!after.isMember(name) || !keeps(before[name], after[name])) {
                return false;
            }
        }
        return true;
    }
    if (before.isArray()) {
        if (!after.isArray() || after.size() < before.size()) {
            return false;
        }
        for (Json::ArrayIndex i = 0; i < before.size(); ++i) {
            if (!keeps(before[i], after[i])) {
                return false;
            }
        }
        return true;
    }
    return before == after;
}

std::string text(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// One seed input: the kind byte, the key and the seed as chunks, the target.
std::string input(std::uint8_t kind, const std::string &key, const std::string &seed, const std::string &target)
{
    std::string out(1, char(kind));
    for (const std::string *chunk : {&key, &seed}) {
        out += char(chunk->size() & 0xff);
        out += char(chunk->size() >> 8);
        out += *chunk;
    }
    return out + target;
}

void writeSeeds()
{
    Json::Value tool(Json::objectValue);
    tool["name"] = "记事本";
    tool["id"] = "notes";
    tool["path"] = "/usr/bin/gedit";
    Json::Value tab(Json::objectValue);
    tab["name"] = "常用";
    tab["id"] = "common";
    tab["tools"].append(tool);
    Json::Value modules(Json::objectValue);
    modules["version"] = "1.0";
    modules["tabs"].append(tab);
    Json::Value seedModules = modules;
    Json::Value more = tool;
    more["id"] = "calc";
    more["path"] = "/usr/bin/gnome-calculator";
    seedModules["tabs"][0]["tools"].append(more);
    Json::Value other = tab;
    other["id"] = "tools";
    seedModules["tabs"].append(other);

    Json::Value items(Json::objectValue);
    Json::Value a(Json::objectValue);
    a["path"] = "a.png";
    a["name"] = "mine";
    items["items"].append(a);
    items["other"] = 1;
    Json::Value seedItems(Json::objectValue);
    Json::Value b(Json::objectValue);
    b["path"] = "b.png";
    seedItems["items"].append(a);
    seedItems["items"].append(b);
    seedItems["extra"].append(b);

    dvfuzz::writeSeed("modules", input(0x80, "path", text(seedModules), text(modules)));
    dvfuzz::writeSeed("modules-new", input(0x00, "path", text(seedModules), ""));
    dvfuzz::writeSeed("json-merge", input(0x81, "path", text(seedItems), text(items)));
    dvfuzz::writeSeed("json-merge-id", input(0x81, "id", text(seedModules), text(modules)));
    dvfuzz::writeSeed("other-kind", input(0x82, "name", text(seedItems), text(items)));
    dvfuzz::writeSeed("null-target", input(0x81, "path", text(seedItems), "null"));
    dvfuzz::seedsWritten();
}


// An object of lists of named objects (and a member of another kind).
QJsonObject generatedDocument(dvfuzz::ByteSource &bytes, const QString &key)
{
    static const char *const lists[] = {"items", "tools", "extra"};
    static const char *const names[] = {"a", "b", "c", "", "d"};
    QJsonObject document;
    for (const char *list : lists) {
        if (!bytes.flag()) {
            continue;
        }
        QJsonArray elements;
        for (unsigned i = bytes.below(4); i > 0; --i) {
            QJsonObject element;
            const char *name = bytes.pick(names);
            if (*name != 0 || bytes.flag()) {
                element.insert(key, QLatin1String(name));
            }
            element.insert(QStringLiteral("value"), QString::fromStdString(bytes.utf8Text(8, true)));
            elements.append(element);
        }
        document.insert(QLatin1String(list), elements);
    }
    if (bytes.flag()) {
        document.insert(QStringLiteral("other"), int(bytes.below(100)));
    }
    return document;
}

// The merge as documented: each list of the user's file that the seed has
// too is followed by the seed's elements whose name it lacks (an element
// without a name is always added).
QJsonObject expectedMerge(QJsonObject target, const QJsonObject &seed, const QString &key)
{
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        if (!it.value().isArray() || !target.value(it.key()).isArray()) {
            continue;
        }
        QJsonArray list = target.value(it.key()).toArray();
        for (const QJsonValue &element : it.value().toArray()) {
            const QString name = element.toObject().value(key).toString();
            bool present = false;
            for (const QJsonValue &existing : list) {
                present = present || (!name.isEmpty() && existing.toObject().value(key).toString() == name);
            }
            if (!present) {
                list.append(element);
            }
        }
        target.insert(it.key(), list);
    }
    return target;
}

void checkGeneratedMerge(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    const QString key = bytes.flag() ? QStringLiteral("path") : QStringLiteral("id");
    const QJsonObject seed = generatedDocument(bytes, key);
    const QJsonObject target = generatedDocument(bytes, key);
    std::remove(g_target.c_str());
    if (!dvfuzz::writeFile(g_target, QJsonDocument(target).toJson().toStdString())) {
        return;
    }
    std::string error;
    check(update_engine::mergeSeedFile(QJsonDocument(seed).toJson().toStdString(), g_target, "json-merge",
                                       key.toStdString(), error),
          "a seed Qt wrote does not merge: " + error);
    std::string after;
    check(dvfuzz::readFileText(g_target, after), "a merge left no file");
    check(QJsonDocument::fromJson(QByteArray::fromStdString(after)).object() == expectedMerge(target, seed, key),
          "a seed Qt wrote merges otherwise than documented:\n" + after);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_target = dvfuzz::privatePath("install/settings.json");
    if (!dvfuzz::seedOutputFolder().empty()) {
        writeSeeds();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkGeneratedMerge(data, size);
    if (size < 1) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    ++data;
    --size;
    const std::string key = dvfuzz::takeChunk(data, size);
    const std::string seed = dvfuzz::takeChunk(data, size);
    const std::string kind = (flags & 3) == 0 ? "modules-json" : (flags & 3) == 1 ? "json-merge" : key + "-kind";
    const bool present = flags & 0x80;
    std::remove(g_target.c_str());
    const std::string before(reinterpret_cast<const char *>(data), size);
    if (present && !dvfuzz::writeFile(g_target, before)) {
        return 0;
    }
    std::string error;
    const bool merged = update_engine::mergeSeedFile(seed, g_target, kind, key, error);
    std::string after;
    const bool exists = dvfuzz::readFileText(g_target, after);
    if (!merged) {
        check(!error.empty(), "a failed merge without a reason");
        check(present ? exists && after == before : !exists, "a failed merge changed the user's file");
        return 0;
    }
    check(exists, "a merge left no file");
    Json::Value old;
    if (!present || (parse(before, old) && old.isNull())) {
        check(after == seed, "a new file is not the seed as it was");
        return 0;
    }
    check(parse(before, old), "a merge over a file that is no JSON");
    if (after == before) {
        return 0; // nothing to add: the file stays as it is
    }
    Json::Value now;
    check(parse(after, now), "the merged file is no JSON");
    check(keeps(old, now), "the merge lost or changed what the user's file held");
    return 0;
}

} // namespace package_seed_target
