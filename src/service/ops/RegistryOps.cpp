/*
 * Lets clients set, delete and read registry entries, limited to a fixed list of key patterns.
 * Each operation first passes through resolveTarget, which canonicalizes hive and key and checks
 * them against the list; the registry is then called with that same checked key. encodeValue and
 * decodeValue translate between the JSON form of a value and its registry type. Failures from the
 * registry pass through OpFailStore, so a refusal notice from the store takes precedence over the
 * fixed text.
 */
#include "service/ops/RegistryOps.h"

#include "platform/HexDigit.h"

#include "platform/registry/Registry.h"
#include "service/ops/OpReply.h"
#include "service/CallerLog.h"
#include "service/SvcLog.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>

namespace {

// A pattern has to match the whole path, hive included. One without a final "\\*" covers the key
// alone, which is why "Blocked" is listed twice, once for itself and once for what lies below. No
// pattern starts with HKCU or HKU, so requests for those hives are understood by parseHive but
// then refused.
const char *const kKeyWhitelist[] = {
    "HKCR\\*\\ShellNew",
    "HKCR\\*\\ShellNew\\*",
    "HKCR\\*\\shell",
    "HKCR\\*\\shell\\*",
    "HKCR\\Directory\\shell\\*",
    "HKCR\\Directory\\Background\\shell\\*",
    "HKCR\\DesktopBackground\\Shell\\*",
    "HKCR\\Folder\\shell\\*",
    "HKCR\\Drive\\shell\\*",
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked",
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked\\*",
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp",
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\LanmanWorkstation",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization",
};
// Counted for the key without its hive.
constexpr std::size_t kMaxKeyUnits = 512;

// Only a to z change; other bytes, including those of UTF-8 characters, pass through whatever the
// locale.
std::string asciiUpper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); });
    return s;
}

// The number of UTF-16 units of a UTF-8 text (4-byte characters count 2).
std::size_t utf16Units(const std::string &s)
{
    std::size_t units = 0;
    for (unsigned char c : s) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. A first byte of
        // 0xF0 or more opens a 4-byte character, a surrogate pair in UTF-16: F0 9F 98 80 counts 2,
        // C3 A9 counts 1.
        if ((c & 0xC0) != 0x80) {
            units += c >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// Case is ignored, and `canonical` receives the upper-case name used for the list check, the log
// and the reply: "hklm" becomes "HKLM". It is written even when the hive is unknown.
bool parseHive(const std::string &text, platform::Hive &hive, std::string &canonical)
{
    canonical = asciiUpper(text);
    if (canonical == "HKCR") {
        hive = platform::Hive::ClassesRoot;
    } else if (canonical == "HKLM") {
        hive = platform::Hive::LocalMachine;
    } else if (canonical == "HKU") {
        hive = platform::Hive::Users;
    } else if (canonical == "HKCU") {
        hive = platform::Hive::CurrentUser;
    } else {
        return false;
    }
    return true;
}

platform::RegView parseView(const Json::Value &args)
{
    // Texts other than "64" and "32" select the default view; they are not an error.
    const std::string view = args.get("view", "auto").asString();
    return view == "64" ? platform::RegView::View64
                        : view == "32" ? platform::RegView::View32 : platform::RegView::Default;
}

// The hive and key of a request, checked against the list. False with the
// reply's error set; `refusedLog` starts the warning for a refused key (or null).
struct KeyTarget {
    platform::Hive hive = platform::Hive::LocalMachine;
    std::string hiveName;
    std::string key;
    std::string replyKey() const { return hiveName + "\\" + key; }
};

bool resolveTarget(const Json::Value &args, const char *unknownHiveMsg, const char *refusedLog, KeyTarget &target,
                   std::uint32_t &err, std::string &msg)
{
    if (!parseHive(args.get("hive", "").asString(), target.hive, target.hiveName)) {
        return OpFail(err, msg, platform::kInvalidParameter, unknownHiveMsg);
    }
    // Normalized before the check, so that the text compared with the list is the very text later
    // handed to the registry.
    target.key = NormalizeRegKey(args.get("key", "").asString());
    if (!IsRegKeyAllowed(target.hiveName, target.key)) {
        // Set and delete pass a prefix and get a warning logged; get passes null, so a refused
        // read leaves no line from here.
        if (refusedLog) {
            WriteOpLogText(kSvcLogWarn, refusedLog + target.hiveName + "\\" + target.key);
        }
        return OpFail(err, msg, platform::kAccessDenied, "key not in whitelist");
    }
    return true;
}

bool hexDigit(char c, std::uint8_t &out)
{
    const int value = platform::hexDigitValue(c);
    out = std::uint8_t(value < 0 ? 0 : value);
    return value >= 0;
}

// Tabs, spaces and dashes are dropped before pairing, so "DE-AD be ef" gives four bytes and an
// empty text gives none, successfully. An odd number of digits fails. `bytes` may hold the pairs
// before a bad digit when this returns false.
bool parseHexBytes(const std::string &text, std::vector<std::uint8_t> &bytes)
{
    std::string digits;
    for (char c : text) {
        if (c != '\t' && c != ' ' && c != '-') {
            digits += c;
        }
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint8_t high = 0, low = 0;
        if (!hexDigit(digits[i], high) || !hexDigit(digits[i + 1], low)) {
            return false;
        }
        // The first digit is the high half: "DE" is 13 << 4 | 14, which is 222.
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return true;
}

std::string lowerHex(const std::vector<std::uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The value of a registry.set request; false with the reply's error set.
bool encodeValue(const Json::Value &args, platform::RegValue &value, std::uint32_t &err, std::string &msg)
{
    const std::string type = LowerAscii(args.get("type", "string").asString());
    const Json::Value &data = args["data"];
    if (type == "string" || type == "reg_sz" || type == "expand" || type == "reg_expand_sz") {
        const std::string text = data.isNull() ? std::string() : data.asString();
        // Cut at the first NUL, since registry strings end there; without a NUL, find returns npos
        // and substr keeps the whole text.
        value = platform::RegValue::fromString(text.substr(0, text.find('\0')),
                                               type == "string" || type == "reg_sz" ? platform::RegType::Sz
                                                                                    : platform::RegType::ExpandSz);
    } else if (type == "dword" || type == "reg_dword") {
        // Missing data counts as 0. A value that cannot be converted to the unsigned type, such as
        // a negative number, makes jsoncpp throw, which the OpHandler contract allows.
        value = platform::RegValue::fromDword(data.isNull() ? 0u : data.asUInt());
    } else if (type == "qword" || type == "reg_qword") {
        value = platform::RegValue::fromQword(data.isNull() ? 0u : data.asUInt64());
    } else if (type == "binary" || type == "reg_binary") {
        std::vector<std::uint8_t> bytes;
        if (!parseHexBytes(data.isNull() ? std::string() : data.asString(), bytes)) {
            return OpFail(err, msg, platform::kInvalidData, "binary data must be hex string");
        }
        value = platform::RegValue::fromBytes(bytes);
    } else if (type == "multi" || type == "reg_multi_sz") {
        // Null is let through and gives an empty list, because iterating over a null value visits
        // nothing.
        if (!data.isNull() && !data.isArray()) {
            return OpFail(err, msg, platform::kInvalidData, "multi data must be array");
        }
        std::vector<std::string> strings;
        for (const Json::Value &item : data) {
            const std::string text = item.asString();
            strings.push_back(text.substr(0, text.find('\0')));
        }
        value = platform::RegValue::fromStrings(strings);
    } else {
        return OpFail(err, msg, platform::kInvalidParameter, "unknown type");
    }
    return true;
}

// The reverse of encodeValue, using the short type names, so a value set as "reg_sz" reads back as
// "string".
void decodeValue(const platform::RegValue &value, Json::Value &data)
{
    switch (value.type) {
    case platform::RegType::Sz:
    case platform::RegType::ExpandSz:
        data["type"] = value.type == platform::RegType::Sz ? "string" : "expand";
        data["data"] = value.text.substr(0, value.text.find('\0'));
        break;
    case platform::RegType::Dword:
        data["type"] = "dword";
        data["data"] = Json::UInt(value.number & 0xffffffffu);
        break;
    case platform::RegType::Qword:
        data["type"] = "qword";
        data["data"] = Json::UInt64(value.number);
        break;
    case platform::RegType::MultiSz: {
        data["type"] = "multi";
        Json::Value list(Json::arrayValue);
        for (const std::string &s : value.strings) {
            // An empty string ends a multi-string in the registry, so what follows it is not
            // reported: "a", "", "b" gives only "a".
            if (s.empty()) {
                break;
            }
            list.append(s);
        }
        data["data"] = list;
        break;
    }
    // Types without a case of their own are also shown as "binary", with their bytes in hex.
    default:
        data["type"] = "binary";
        data["data"] = lowerHex(value.bytes);
        break;
    }
}

} // namespace

// Slashes become backslashes, runs collapse to one, and the ends are trimmed:
// "/SOFTWARE//Policies/" becomes "\\SOFTWARE\\Policies\\" in the loop and "SOFTWARE\\Policies"
// after it. A key of separators only ends up empty.
std::string NormalizeRegKey(const std::string &key)
{
    std::string out;
    for (char c : key) {
        const char ch = c == '/' ? '\\' : c;
        if (ch == '\\' && !out.empty() && out.back() == '\\') {
            continue;
        }
        out += ch;
    }
    while (!out.empty() && out.back() == '\\') {
        out.pop_back();
    }
    // One character is enough, since the loop has already collapsed a leading run.
    if (!out.empty() && out.front() == '\\') {
        out.erase(0, 1);
    }
    return out;
}

// Matches without recursion by remembering only the latest star. In "A*B" against "AXB", the star
// first takes nothing; B fails on X, so the star takes X and B is tried again at the last
// character, which matches. A star may take any characters, backslashes included.
bool WildcardMatch(const std::string &pattern, const std::string &text)
{
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a star in the pattern is a wildcard even when
        // the text has a star at that place.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            // Lets the last star take one more character and retries the rest of the pattern from
            // there. Earlier stars need no second try, as the last one can take up any remainder.
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "shell\\*" accepts "shell\\" but not "shell".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Expects a key already through NormalizeRegKey, since slashes and doubled backslashes are not
// folded here. Two dots in a row are refused wherever they stand, even inside a name such as
// "a..b". An empty key is compared as the hive alone.
bool IsRegKeyAllowed(const std::string &hive, const std::string &key)
{
    if (key.find("..") != std::string::npos || utf16Units(key) > kMaxKeyUnits) {
        return false;
    }
    const std::string candidate = asciiUpper(key.empty() ? hive : hive + "\\" + key);
    // Both sides are upper-cased, so the comparison ignores ASCII case.
    for (const char *pattern : kKeyWhitelist) {
        if (WildcardMatch(asciiUpper(pattern), candidate)) {
            return true;
        }
    }
    return false;
}

namespace svccmd {

bool RegistrySet(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    KeyTarget target;
    if (!resolveTarget(args, "unknown hive (HKCR/HKLM/HKCU/HKU)", "拒绝写入未授权键：", target, err, msg)) {
        return false;
    }
    // An empty or missing name is passed on as "", which in the registry is the key's default
    // value.
    const std::string name = args.get("value", "").asString();
    platform::RegValue value;
    if (!encodeValue(args, value, err, msg)) {
        return false;
    }
    const platform::RegView view = parseView(args);
    // One write creates the key when needed and sets the value: a change is
    // made whole or not at all.
    const bool keyExisted = platform::Registry::keyExists(target.hive, target.key, view);
    const platform::Error code = platform::Registry::setValue(target.hive, target.key, name, value, view);
    if (code != platform::kOk) {
        // Whether the key existed before the write only decides which step the fallback text
        // names; the error code is the same.
        return OpFailStore(err, msg, code, keyExisted ? "RegSetValueEx failed" : "RegCreateKeyEx failed");
    }
    data["key"] = target.replyKey();
    data["value"] = name;
    return true;
}

bool RegistryDelete(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    KeyTarget target;
    if (!resolveTarget(args, "unknown hive", "拒绝删除未授权键：", target, err, msg)) {
        return false;
    }
    // The presence of "value" decides how much goes: present, even as null or "", it deletes that
    // one value; absent, the whole key with everything below it. A client that means the default
    // value therefore has to send the member.
    if (args.isMember("value")) {
        const Json::Value &member = args["value"];
        const std::string name = member.isNull() ? std::string() : member.asString();
        const platform::RegView view = parseView(args);
        if (!platform::Registry::keyExists(target.hive, target.key, view)) {
            return OpFailStore(err, msg, platform::kFileNotFound, "RegOpenKeyEx failed");
        }
        const platform::Error code = platform::Registry::deleteValue(target.hive, target.key, name, view);
        // A value already gone counts as deleted, so repeating the request succeeds; a missing key
        // was reported as an error above. In the branch below, a missing key counts as success
        // too.
        if (code != platform::kOk && code != platform::kFileNotFound) {
            return OpFailStore(err, msg, code, "RegDeleteValue failed");
        }
    } else {
        const platform::Error code = platform::Registry::deleteTree(target.hive, target.key);
        if (code != platform::kOk && code != platform::kFileNotFound) {
            return OpFailStore(err, msg, code, "RegDeleteTree failed");
        }
    }
    data["key"] = target.replyKey();
    return true;
}

bool RegistryGet(const Json::Value &args, Json::Value &data, std::uint32_t &err, std::string &msg)
{
    KeyTarget target;
    if (!resolveTarget(args, "unknown hive", nullptr, target, err, msg)) {
        return false;
    }
    const platform::RegView view = parseView(args);
    const std::string name = args.get("value", "").asString();
    // Checked separately so that a missing key and a missing value can be told apart by the
    // reply's text.
    if (!platform::Registry::keyExists(target.hive, target.key, view)) {
        return OpFailStore(err, msg, platform::kFileNotFound, "RegOpenKeyEx failed");
    }
    platform::RegValue value;
    const platform::Error code = platform::Registry::getValue(target.hive, target.key, name, value, view);
    // Unlike a delete, a read of a value that does not exist fails with the registry's error.
    if (code != platform::kOk) {
        return OpFailStore(err, msg, code, "RegQueryValueEx failed");
    }
    data["key"] = target.replyKey();
    decodeValue(value, data);
    return true;
}

} // namespace svccmd
