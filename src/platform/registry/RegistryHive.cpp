/*
 * Keeps a registry hive as a tree of RegKeyNode objects and converts that tree to and from its
 * JSON document. Parsing checks the document's shape and version, then nodeFromJson builds the
 * tree level by level; serializing walks it back out through nodeToJson. Each node indexes its
 * keys and values by the form foldRegName gives, while the name as created is stored beside it and
 * is what gets written. So lookups ignore case and the document keeps the spelling. Paths reach
 * find, create and remove already split: splitRegKeyPath is where a path's names and depth are
 * checked, and these methods don't repeat it.
 */
#include "platform/registry/RegistryHive.h"

#include "platform/HexDigit.h"

#include <json/json.h>

#include <locale.h>
#include <memory>
#include <utility>
#include <wctype.h>

namespace platform {

namespace {

// Written by serialize and the highest number parse accepts. A document without a version reads as
// 0 and passes.
constexpr int kDocumentVersion = 1;

// Characters, not bytes: UTF-8 continuation bytes don't count.
std::size_t charCount(const std::string &s)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: "é" is C3 A9 and adds 1, not 2.
    std::size_t n = 0;
    for (const unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

locale_t unicodeLocale()
{
    // Built once on first use and kept for the life of the process. Only the character class part
    // is loaded, so upper-casing doesn't depend on the locale the process has set. It is null when
    // the system can't supply this locale, which callers must check.
    static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return loc;
}

// Decodes one UTF-8 sequence at s[i]; 0 length when it is not a valid one.
std::size_t decodeUtf8(const std::string &s, std::size_t i, char32_t &cp)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    // The lead byte gives the length and the top bits of the code point. C0 and C1 could only
    // start overlong forms and F5 upwards would pass U+10FFFF, so they are refused here along with
    // stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid; the loop below relies on this check
    // to stay in bounds.
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. Anything
    // lower is an overlong form, which would give one character two spellings. Surrogates, D800 to
    // DFFF, are not characters in UTF-8 either.
    const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// The inverse of decodeUtf8, appending to out. It doesn't check cp, so the caller passes a code
// point in the Unicode range.
void encodeUtf8(char32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string toHex(const std::vector<std::uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}


// Fails on an odd length or a character that isn't a hex digit; out may then hold the bytes read
// so far. An empty text gives no bytes and succeeds. "1f" gives 1 << 4 | 15 = 31.
bool fromHex(const std::string &text, std::vector<std::uint8_t> &out)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigitValue(text[i]);
        const int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(std::uint8_t(hi << 4 | lo));
    }
    return true;
}

Json::Value valueToJson(const RegValue &v)
{
    Json::Value out(Json::objectValue);
    out["type"] = regTypeName(v.type);
    switch (v.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        out["data"] = v.text;
        break;
    case RegType::MultiSz: {
        Json::Value list(Json::arrayValue);
        for (const std::string &s : v.strings) {
            list.append(s);
        }
        out["data"] = std::move(list);
        break;
    }
    case RegType::Dword:
        // The mask guards the range: bits above the low 32 are dropped, so the number written is
        // one valueFromJson accepts back as a DWORD.
        out["data"] = Json::UInt(v.number & 0xFFFFFFFFu);
        break;
    case RegType::Qword:
        out["data"] = Json::UInt64(v.number);
        break;
    case RegType::Binary:
    case RegType::None:
        out["data"] = toHex(v.bytes);
        break;
    }
    return out;
}

// Expects a fresh v, since strings are appended and only the member that belongs to the type is
// set. On false v may be partly filled and has to be thrown away.
bool valueFromJson(const Json::Value &in, RegValue &v)
{
    if (!in.isObject() || !in["type"].isString() || !parseRegTypeName(in["type"].asString(), v.type)) {
        return false;
    }
    // A missing "data" reads as null here, which fails the type check in each case below, so a
    // value can't be loaded without data.
    const Json::Value &data = in["data"];
    switch (v.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        if (!data.isString()) {
            return false;
        }
        v.text = data.asString();
        return true;
    case RegType::MultiSz:
        if (!data.isArray()) {
            return false;
        }
        for (const Json::Value &s : data) {
            if (!s.isString()) {
                return false;
            }
            v.strings.push_back(s.asString());
        }
        return true;
    case RegType::Dword:
        // Range and type are tested before the conversion, because asUInt throws on a number that
        // doesn't fit. 4294967296 is refused, not cut to 0.
        if (!data.isUInt()) {
            return false;
        }
        v.number = data.asUInt();
        return true;
    case RegType::Qword:
        if (!data.isUInt64()) {
            return false;
        }
        v.number = data.asUInt64();
        return true;
    case RegType::Binary:
    case RegType::None:
        return data.isString() && fromHex(data.asString(), v.bytes);
    }
    return false;
}

// Empty maps are left out, so a key with nothing in it becomes {}. nodeFromJson reads the absent
// members as empty, which makes the round trip exact.
Json::Value nodeToJson(const RegKeyNode &node)
{
    Json::Value out(Json::objectValue);
    if (!node.keys.empty()) {
        Json::Value keys(Json::objectValue);
        for (const auto &entry : node.keys) {
            // Uses the name as created, not the folded map key. Two siblings can't overwrite each
            // other here, because equal names would also have folded to the same map key.
            keys[entry.second->name] = nodeToJson(*entry.second);
        }
        out["keys"] = std::move(keys);
    }
    if (!node.values.empty()) {
        Json::Value values(Json::objectValue);
        for (const auto &entry : node.values) {
            values[entry.second.name] = valueToJson(entry.second.value);
        }
        out["values"] = std::move(values);
    }
    return out;
}

// Fills a fresh node from its JSON object, recursing into the child keys. The first failure sets
// error and stops; the node is then half built, and parse discards the whole tree.
bool nodeFromJson(const Json::Value &in, RegKeyNode &node, std::size_t depth, std::string &error)
{
    if (!in.isObject()) {
        error = "a key is not an object";
        return false;
    }
    const Json::Value &keys = in["keys"];
    const Json::Value &values = in["values"];
    if (!(keys.isNull() || keys.isObject()) || !(values.isNull() || values.isObject())) {
        error = "\"keys\" or \"values\" is not an object";
        return false;
    }
    // The root has depth 0, so a node at depth 512 may hold values but no further keys. This is
    // the same limit splitRegKeyPath sets on a path, and it also bounds the recursion.
    if (keys.isObject() && !keys.empty() && depth >= kRegMaxKeyDepth) {
        error = "keys nested deeper than 512";
        return false;
    }
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const std::string name = it.name();
        std::vector<std::string> single;
        // The splitter ignores outer separators, so "A\" would pass as "A". Comparing the result
        // with the name makes sure the key is exactly one path part and can be reached by a path.
        if (name.empty() || splitRegKeyPath(name, single) != kOk || single.size() != 1 || single[0] != name) {
            error = "bad key name \"" + name + "\"";
            return false;
        }
        auto child = std::make_unique<RegKeyNode>();
        child->name = name;
        if (!nodeFromJson(*it, *child, depth + 1, error)) {
            return false;
        }
        // Names that differ only in case can come from a hand edit; dropping one would lose it.
        if (!node.keys.emplace(foldRegName(name), std::move(child)).second) {
            error = "two keys named \"" + name + "\"";
            return false;
        }
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string name = it.name();
        RegKeyNode::NamedValue named;
        named.name = name;
        // Unlike a key, a value may have an empty name or one with backslashes: only length and
        // NUL are checked.
        if (checkRegValueName(name) != kOk || !valueFromJson(*it, named.value)) {
            error = "bad value \"" + name + "\"";
            return false;
        }
        if (!node.values.emplace(foldRegName(name), std::move(named)).second) {
            error = "two values named \"" + name + "\"";
            return false;
        }
    }
    return true;
}

} // namespace

// Builds the map key that all name comparisons rest on. ASCII letters are folded directly; other
// characters are decoded, upper-cased one for one and encoded again, so "é" (C3 A9) becomes U+00C9
// and then C3 89. The result stays in memory only and is never written to the document. Lookups
// and inserts must both go through it, or names stop matching.
std::string foldRegName(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    const locale_t loc = unicodeLocale();
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(name, i, cp);
        if (len == 0) {
            out += char(c); // not UTF-8: compared as it is
            ++i;
            continue;
        }
        // Without the locale only ASCII is folded; other characters are encoded back to the bytes
        // they came from.
        if (loc) {
            cp = char32_t(::towupper_l(wint_t(cp), loc));
        }
        encodeUtf8(cp, out);
        i += len;
    }
    return out;
}

Error splitRegKeyPath(const std::string &key, std::vector<std::string> &parts)
{
    parts.clear();
    // Outer separators are skipped by working between the first and last other character. For
    // "\A\B\" these are 1 and 3, which gives "A" and "B". With two separators between A and B, the
    // second substring is empty and the path is refused.
    std::size_t begin = key.find_first_not_of('\\');
    const std::size_t last = key.find_last_not_of('\\');
    if (begin == std::string::npos) {
        return kOk; // the root
    }
    while (begin <= last) {
        std::size_t end = key.find('\\', begin);
        if (end == std::string::npos || end > last) {
            end = last + 1;
        }
        std::string name = key.substr(begin, end - begin);
        // On a refusal parts is emptied, so a caller never sees the front half of a bad path.
        if (name.empty() || charCount(name) > kRegMaxKeyNameChars || name.find('\0') != std::string::npos) {
            parts.clear();
            return kInvalidParameter;
        }
        parts.push_back(std::move(name));
        if (parts.size() > kRegMaxKeyDepth) {
            parts.clear();
            return kInvalidParameter;
        }
        begin = end + 1;
    }
    return kOk;
}

Error checkRegValueName(const std::string &name)
{
    if (charCount(name) > kRegMaxValueNameChars || name.find('\0') != std::string::npos) {
        return kInvalidParameter;
    }
    return kOk;
}

bool normalizeRegValue(const RegValue &in, RegValue &out)
{
    // The result starts blank so that members the type doesn't use carry nothing over. This also
    // means in and out must be different objects, since the reset would wipe the input.
    out = RegValue();
    out.type = in.type;
    switch (in.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        out.text = in.text;
        return true;
    case RegType::MultiSz:
        out.strings = in.strings;
        return true;
    case RegType::Dword:
        out.number = in.number & 0xFFFFFFFFu;
        return true;
    case RegType::Qword:
        out.number = in.number;
        return true;
    case RegType::Binary:
    case RegType::None:
        out.bytes = in.bytes;
        return true;
    }
    // Reached when type holds a number outside the enumeration; the type copied above is reset
    // too.
    out = RegValue();
    return false;
}

// Gives a borrowed pointer, null when there is no such key. The parent's map keeps ownership.
RegKeyNode *RegKeyNode::child(const std::string &childName) const
{
    const auto it = keys.find(foldRegName(childName));
    return it == keys.end() ? nullptr : it->second.get();
}

// A hive starts with an empty root node, which find and create use without a null check.
RegistryHive::RegistryHive()
    : root_(std::make_unique<RegKeyNode>())
{
}

bool RegistryHive::parse(const std::string &text, std::string *error)
{
    // The old tree is freed before anything is read, so node pointers taken from this hive earlier
    // are invalid after a call, even one that fails.
    root_ = std::make_unique<RegKeyNode>();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Text after the closing brace is an error instead of being ignored.
    builder["failIfExtra"] = true;
    // Two levels of nesting per key plus the document's own.
    builder["stackLimit"] = int(2 * kRegMaxKeyDepth + 16);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    static const Json::Value emptyObject(Json::objectValue);
    Json::Value doc;
    std::string why;
    bool parsed = false;
    // The reader reports syntax errors through why, but exceeding the nesting limit by an
    // exception. Both end in the same failure path.
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &doc, &why);
    } catch (const Json::Exception &e) { // nested past the stack limit
        why = e.what();
    }
    if (!parsed) {
        if (error) {
            *error = why;
        }
        return false;
    }
    if (!doc.isObject() || (doc.isMember("version") && !doc["version"].isInt())) {
        why = "not a hive document";
    } else if (doc["version"].asInt() > kDocumentVersion) {
        // A missing version converts from null to 0. The type was checked above, so asInt can't
        // throw for a string here.
        why = "hive document of a newer version";
    } else if (nodeFromJson(doc.isMember("root") ? doc["root"] : emptyObject, *root_, 0, why)) {
        return true;
    }
    // nodeFromJson may have added keys before it failed, so the partial tree is replaced to keep
    // the hive empty on failure.
    root_ = std::make_unique<RegKeyNode>();
    if (error) {
        *error = why;
    }
    return false;
}

std::string RegistryHive::serialize(const std::string &hiveName) const
{
    Json::Value doc(Json::objectValue);
    // For people reading the document: parse never looks at this member.
    doc["hive"] = hiveName;
    doc["version"] = kDocumentVersion;
    doc["root"] = nodeToJson(*root_);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, doc) + "\n";
}

// An empty path gives the root. The pointer is borrowed and ends with the key's removal or the
// next parse.
RegKeyNode *RegistryHive::find(const std::vector<std::string> &path) const
{
    RegKeyNode *node = root_.get();
    for (const std::string &name : path) {
        node = node->child(name);
        if (!node) {
            return nullptr;
        }
    }
    return node;
}

RegKeyNode *RegistryHive::create(const std::vector<std::string> &path, bool &created)
{
    created = false;
    RegKeyNode *node = root_.get();
    for (const std::string &name : path) {
        // Indexing inserts an empty slot when the key is missing, which the next lines fill at
        // once. A key that exists keeps its first spelling: creating "software" over "Software"
        // changes nothing and leaves created false.
        std::unique_ptr<RegKeyNode> &slot = node->keys[foldRegName(name)];
        if (!slot) {
            slot = std::make_unique<RegKeyNode>();
            slot->name = name;
            created = true;
        }
        node = slot.get();
    }
    return node;
}

bool RegistryHive::remove(const std::vector<std::string> &path)
{
    // The root has no parent to erase it from, and the range below needs at least one element.
    if (path.empty()) {
        return false;
    }
    RegKeyNode *parent = find(std::vector<std::string>(path.begin(), path.end() - 1));
    // Erasing the owning pointer frees the whole subtree. False means that the parent or the key
    // itself wasn't there.
    return parent && parent->keys.erase(foldRegName(path.back())) > 0;
}

} // namespace platform
