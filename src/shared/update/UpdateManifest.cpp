/*
 * Turns manifest JSON into an UpdateManifest. parseManifest checks the size and the JSON, then
 * fillManifest takes the members one by one through the read helpers. These differ in strictness:
 * a wrong type gives a default for plain text, flags and sizes, but throws BadMember for integers
 * and for the items of text lists and maps, which ends the whole parse. The result is built in a
 * local object and handed over only at the end, so a failed parse leaves the caller's manifest as
 * it was.
 */
#include "shared/update/UpdateManifest.h"

#include "shared/update/JsonText.h"
#include "shared/update/Version.h"

#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace update_engine {

namespace {

// Raised inside this file only, for a member that cannot be read as its type;
// parseManifest turns it into an error text.
struct BadMember {
    std::string name;
};

// Reads a member like an integer: a real is truncated toward zero, true and
// false read as 1 and 0, null as 0.
std::int32_t readInt(const Json::Value &v, const char *name)
{
    switch (v.type()) {
    case Json::nullValue:
        return 0;
    case Json::booleanValue:
        return v.asBool() ? 1 : 0;
    case Json::intValue:
    case Json::uintValue:
        // An integer outside the 32-bit range is not cut down: 3000000000 leaves the switch and
        // reaches the throw.
        if (v.isInt())
            return v.asInt();
        break;
    case Json::realValue: {
        const double d = std::trunc(v.asDouble());
        // The range is tested before the cast, which is undefined for a value that does not fit:
        // 2147483647.9 truncates to 2147483647 and passes, 2147483648.0 throws.
        if (d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(d);
        break;
    }
    default:
        break;
    }
    throw BadMember{name};
}

// A scalar in its text form (a number or boolean as text, null as "").
std::string readText(const Json::Value &v, const char *name)
{
    if (v.isArray() || v.isObject())
        throw BadMember{name};
    return v.asString();
}

// A member taken only when it is a JSON string.
std::string stringMember(const Json::Value &obj, const char *name, const std::string &fallback = std::string())
{
    const Json::Value &v = obj[name];
    return v.isString() ? v.asString() : fallback;
}

// A negative or fractional number gives 0, as does a value of another type; a size written as text
// is read in base 10.
std::uint64_t readSize(const Json::Value &v)
{
    if (v.isUInt64())
        return v.asUInt64();
    if (v.type() == Json::realValue) {
        const double d = v.asDouble();
        // The bound is 2 to the 64th, the first double too large for the type, so the comparison
        // has to be strict.
        if (d >= 0 && d < 18446744073709551616.0 && std::trunc(d) == d)
            return static_cast<std::uint64_t>(d);
        return 0;
    }
    if (v.isString()) {
        const std::string text = v.asString();
        return std::strtoull(text.c_str(), nullptr, 10);
    }
    return 0;
}

// Anything but an object yields an empty map, yet an array or object among the values throws
// BadMember, carrying the name of the whole member and not the key.
std::map<std::string, std::string> readTextMap(const Json::Value &v, const char *name)
{
    std::map<std::string, std::string> out;
    if (!v.isObject())
        return out;
    for (const std::string &key : v.getMemberNames())
        out[key] = readText(v[key], name);
    return out;
}

// Bare text in place of the array gives an empty list; inside the array a number 2 becomes the
// text "2".
std::vector<std::string> readTextList(const Json::Value &v, const char *name)
{
    std::vector<std::string> out;
    if (!v.isArray())
        return out;
    for (const Json::Value &item : v)
        out.push_back(readText(item, name));
    return out;
}

// An element that is not an object reads as all defaults.
const Json::Value &asObject(const Json::Value &v)
{
    static const Json::Value empty(Json::objectValue);
    return v.isObject() ? v : empty;
}

// A null element reads as an object without members and so becomes a full package with empty
// fields, while text, a number or an array in its place fails the parse.
ManifestPackage readPackage(const Json::Value &element)
{
    if (!element.isObject() && !element.isNull())
        throw BadMember{"packages"};
    const Json::Value &p = asObject(element);
    ManifestPackage pkg;
    pkg.id = stringMember(p, "id");
    pkg.kind = stringMember(p, "kind", "full");
    pkg.url = stringMember(p, "url");
    pkg.sha256 = stringMember(p, "sha256");
    pkg.size = readSize(p["size"]);
    pkg.from = readTextList(p["from"], "from");
    pkg.deletePaths = readTextList(p["delete"], "delete");
    if (p["files"].isArray()) {
        for (const Json::Value &item : p["files"]) {
            const Json::Value &f = asObject(item);
            ManifestFile file;
            file.path = stringMember(f, "path");
            file.size = readSize(f["size"]);
            file.sha256 = stringMember(f, "sha256");
            file.mode = stringMember(f, "mode", "replace");
            pkg.files.push_back(std::move(file));
        }
    }
    if (p["seeds"].isArray()) {
        for (const Json::Value &item : p["seeds"]) {
            const Json::Value &s = asObject(item);
            ManifestSeed seed;
            seed.path = stringMember(s, "path");
            seed.kind = stringMember(s, "kind", "json-merge");
            seed.key = stringMember(s, "key", "path");
            pkg.seeds.push_back(std::move(seed));
        }
    }
    return pkg;
}

bool fillManifest(const Json::Value &root, UpdateManifest &m, std::string &error)
{
    m = UpdateManifest();
    // Without the member test a missing schema would read as null and become 0 instead of keeping
    // its default 1; rollout below needs the same test to stay at 100.
    if (root.isMember("schema"))
        m.schema = readInt(root["schema"], "schema");
    m.product = stringMember(root, "product");
    m.channel = stringMember(root, "channel");
    m.arch = stringMember(root, "arch");
    m.version = stringMember(root, "version");
    m.minVersion = stringMember(root, "min_version");
    m.releasedAt = stringMember(root, "released_at");
    m.mandatory = root["mandatory"].isBool() && root["mandatory"].asBool();
    m.paused = root["paused"].isBool() && root["paused"].asBool();
    if (root.isMember("rollout"))
        m.rollout = readInt(root["rollout"], "rollout");
    m.notes = readTextMap(root["notes"], "notes");
    m.notesUrl = readTextMap(root["notes_url"], "notes_url");

    // An empty array passes; choosePackage then returns null for such a manifest.
    const Json::Value &packages = root["packages"];
    if (!packages.isArray()) {
        error = "更新清单里没有安装包";
        return false;
    }
    for (const Json::Value &element : packages)
        m.packages.push_back(readPackage(element));

    // The parsed value is dropped: the call only proves that the text can be read as a version.
    // "2.0 beta" passes and is kept as written.
    Version parsed;
    if (!parseVersion(m.version, parsed)) {
        error = "更新清单版本号无效";
        return false;
    }
    return true;
}

} // namespace

bool parseManifest(const std::string &bytes, UpdateManifest &out, std::string &error)
{
    if (bytes.empty() || bytes.size() > kMaxManifestBytes) {
        error = "更新清单为空或过大";
        return false;
    }
    Json::Value root;
    try {
        // The object test also guards the lookups by name in fillManifest, which the JSON library
        // refuses on an array or a number.
        if (!parseJsonText(bytes, root) || !root.isObject()) {
            error = "更新清单 JSON 无效";
            return false;
        }
        UpdateManifest parsed;
        if (!fillManifest(root, parsed, error))
            return false;
        out = std::move(parsed);
        return true;
    } catch (const BadMember &bad) {
        error = "更新清单字段类型无效：" + bad.name;
    } catch (const std::exception &) {
        // The JSON library refused a conversion this parser did not foresee.
        error = "更新清单 JSON 无效";
    }
    return false;
}

} // namespace update_engine
