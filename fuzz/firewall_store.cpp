// The firewall store file as the firewall reads it: every rule listed, one
// looked up by name, one rule added (the store written back) and the list
// read again. What it promises, judged from outside the store's reader
// (which reads with jsoncpp): the rules it lists are those nlohmann's JSON
// parser finds in the same text by the rules Firewall.h documents for
// reading a store, a text that holds no store lists no rule and is kept
// aside as it was, a rule looked up is the first of its name, and adding a
// rule replaces the first of its name (or comes last) and keeps every other
// rule as it was, in its place. And a store Qt's JSON writer makes from the
// fuzz bytes, of rules with every field in its documented form (or left
// out, for its default), lists every rule with those fields, and keeps them
// all when a rule is added.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "platform/Firewall.h"

#include <nlohmann/json.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace firewall_store_target {

namespace {

using platform::FirewallRule;

std::string g_folder;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("firewall_store", what);
    }
}

// ---- The outside judge: nlohmann's reading of the store's text.

// A member of a rule as the store documents it: absent or of another kind,
// the field's default.
std::string judgedText(const nlohmann::json &rule, const char *name, const std::string &fallback = std::string())
{
    const auto it = rule.find(name);
    return it != rule.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A whole number from 0 to 4294967295, also when written with a fraction of
// zero or an exponent ("6.0", "1e2"); any other number is no such number.
std::uint32_t judgedNumber(const nlohmann::json &rule, const char *name, std::uint32_t fallback)
{
    const auto it = rule.find(name);
    if (it == rule.end()) {
        return fallback;
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value <= 0xFFFFFFFFu ? std::uint32_t(value) : fallback;
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        return value >= 0 && value <= 0xFFFFFFFF ? std::uint32_t(value) : fallback;
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        return value >= 0 && value <= 4294967295.0 && std::floor(value) == value ? std::uint32_t(value) : fallback;
    }
    return fallback;
}

bool judgedSwitch(const nlohmann::json &rule, const char *name, bool fallback)
{
    const auto it = rule.find(name);
    return it != rule.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

FirewallRule judgedRule(const nlohmann::json &item)
{
    FirewallRule rule;
    rule.name = judgedText(item, "name");
    rule.description = judgedText(item, "description");
    rule.applicationName = judgedText(item, "applicationName");
    rule.serviceName = judgedText(item, "serviceName");
    rule.protocol = judgedNumber(item, "protocol", platform::kFwProtocolTcp);
    rule.localPorts = judgedText(item, "localPorts");
    rule.remotePorts = judgedText(item, "remotePorts");
    rule.localAddresses = judgedText(item, "localAddresses", "*");
    rule.remoteAddresses = judgedText(item, "remoteAddresses", "*");
    rule.icmpTypesAndCodes = judgedText(item, "icmpTypesAndCodes");
    rule.direction = judgedNumber(item, "direction", platform::kFwDirectionIn);
    rule.interfaces.clear();
    const auto interfaces = item.find("interfaces");
    if (interfaces != item.end() && interfaces->is_array()) {
        for (const nlohmann::json &name : *interfaces) {
            if (name.is_string()) {
                rule.interfaces.push_back(name.get<std::string>());
            }
        }
    }
    rule.interfaceTypes = judgedText(item, "interfaceTypes", "All");
    rule.action = judgedNumber(item, "action", platform::kFwActionAllow);
    rule.profiles = judgedNumber(item, "profiles", platform::kFwProfileAll);
    rule.enabled = judgedSwitch(item, "enabled", true);
    rule.grouping = judgedText(item, "grouping");
    rule.edgeTraversal = judgedSwitch(item, "edgeTraversal", false);
    return rule;
}

// How deep the document's values go, the document itself at depth 1.
int depthOf(const nlohmann::json &document)
{
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json *, int>> open = {{&document, 1}};
    while (!open.empty()) {
        const auto [value, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        if (value->is_structured()) {
            for (const nlohmann::json &inner : *value) {
                open.emplace_back(&inner, depth + 1);
            }
        }
    }
    return deepest;
}

enum class Judged { NotJson, Store, NoStore };

// What the text holds as nlohmann reads it: a store and its rules, or a text
// that holds no store. Only a JSON text is judged (comments allowed, as the
// store allows them): a NUL byte (nlohmann ends the text there), bytes that
// are no UTF-8, a comma before a closing bracket or text after the document
// make no JSON, and the store may read such a text or not.
Judged judgedRules(const std::string &text, std::vector<FirewallRule> &rules)
{
    rules.clear();
    if (text.find('\0') != std::string::npos) {
        return Judged::NotJson;
    }
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false, true);
    if (document.is_discarded()) {
        return Judged::NotJson;
    }
    const auto list = document.is_object() ? document.find("rules") : document.end();
    if (!document.is_object() || list == document.end() || !list->is_array() ||
        depthOf(document) > platform::kFirewallStoreDepth) {
        return Judged::NoStore;
    }
    for (const nlohmann::json &item : *list) {
        const auto name = item.is_object() ? item.find("name") : item.end();
        if (item.is_object() && name != item.end() && name->is_string()) {
            rules.push_back(judgedRule(item));
        }
    }
    return Judged::Store;
}

// ---- What the store does with the input.

// A name as the store compares names: ignoring the case of ASCII letters.
std::string folded(const std::string &name)
{
    std::string out = name;
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

// The first rule of that name, or `rules.end()`.
std::vector<FirewallRule>::const_iterator firstNamed(const std::vector<FirewallRule> &rules, const std::string &name)
{
    return std::find_if(rules.begin(), rules.end(),
                        [&name](const FirewallRule &rule) { return folded(rule.name) == folded(name); });
}

// The first field in which two lists of rules differ ("" when none).
std::string firstDifference(const std::vector<FirewallRule> &a, const std::vector<FirewallRule> &b, const char *aIs,
                            const char *bIs)
{
    if (a.size() != b.size()) {
        return std::to_string(a.size()) + " rules " + aIs + ", " + std::to_string(b.size()) + " " + bIs;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const FirewallRule &x = a[i];
        const FirewallRule &y = b[i];
        const std::pair<const char *, bool> fields[] = {
            {"name", x.name == y.name},
            {"description", x.description == y.description},
            {"applicationName", x.applicationName == y.applicationName},
            {"serviceName", x.serviceName == y.serviceName},
            {"protocol", x.protocol == y.protocol},
            {"localPorts", x.localPorts == y.localPorts},
            {"remotePorts", x.remotePorts == y.remotePorts},
            {"localAddresses", x.localAddresses == y.localAddresses},
            {"remoteAddresses", x.remoteAddresses == y.remoteAddresses},
            {"icmpTypesAndCodes", x.icmpTypesAndCodes == y.icmpTypesAndCodes},
            {"direction", x.direction == y.direction},
            {"interfaces", x.interfaces == y.interfaces},
            {"interfaceTypes", x.interfaceTypes == y.interfaceTypes},
            {"action", x.action == y.action},
            {"profiles", x.profiles == y.profiles},
            {"enabled", x.enabled == y.enabled},
            {"grouping", x.grouping == y.grouping},
            {"edgeTraversal", x.edgeTraversal == y.edgeTraversal},
        };
        for (const auto &field : fields) {
            if (!field.second) {
                return "rule " + std::to_string(i) + " " + field.first;
            }
        }
    }
    return std::string();
}

// The bytes of the copy the store set aside in its folder ("" when none).
std::string setAsideCopy()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(g_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::string bytes;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".corrupt") == 0 &&
            dvfuzz::readFileText(it->path().string(), bytes)) {
            return bytes;
        }
    }
    return std::string();
}

// The input as the store: its rules as the outside judge reads them, the
// first of a name found, and a rule added in place of the first of its
// name, every other rule kept where it was.
void checkStoreAsGiven(const std::uint8_t *data, std::size_t size)
{
    using platform::Firewall;
    dvfuzz::emptyFolder(g_folder);
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (!dvfuzz::writeFile(Firewall::storePath(), text)) {
        return;
    }
    std::vector<FirewallRule> judged;
    const Judged judgement = judgedRules(text, judged);
    std::vector<FirewallRule> before;
    const platform::Error listed = Firewall::listRules(before);
    if (judgement == Judged::Store) {
        check(listed == platform::kOk && before == judged,
              "the store lists other rules than its text holds (" +
                  firstDifference(before, judged, "listed", "in the text") + ")");
    } else if (judgement == Judged::NoStore) {
        check(before.empty(), "a text that holds no store lists rules");
        check(listed != platform::kOk || setAsideCopy() == text,
              "a text that holds no store is not kept aside as it was");
    }
    if (listed == platform::kOk && !before.empty()) {
        // (The last rule's name: an earlier rule may have it too.)
        const std::string name = before.back().name;
        FirewallRule found;
        check(Firewall::findRule(name, found) == platform::kOk && found == *firstNamed(before, name),
              "a rule looked up by name is not the first of that name");
    }
    FirewallRule rule;
    rule.name = "fuzz";
    rule.localPorts = "80,443";
    if (Firewall::addRule(rule) != platform::kOk) {
        return;
    }
    std::vector<FirewallRule> expected = before;
    const auto replaced = firstNamed(expected, rule.name);
    if (replaced == expected.end()) {
        expected.push_back(rule);
    } else {
        expected[std::size_t(replaced - expected.cbegin())] = rule;
    }
    std::vector<FirewallRule> after;
    check(Firewall::listRules(after) == platform::kOk, "the store an added rule wrote does not read");
    check(after == expected, "adding a rule changed, moved or lost another (" +
                                 firstDifference(after, expected, "listed", "expected") + ")");
}

// A text member: set (also to "") or left out for its default.
std::string textMember(dvfuzz::ByteSource &bytes, QJsonObject &rule, const char *name, const std::string &fallback,
                       const std::string &value)
{
    if (bytes.below(4) == 0) {
        return fallback;
    }
    rule.insert(QLatin1String(name), QString::fromStdString(value));
    return value;
}

std::uint32_t numberMember(dvfuzz::ByteSource &bytes, QJsonObject &rule, const char *name, std::uint32_t fallback,
                           std::uint32_t value)
{
    if (bytes.below(4) == 0) {
        return fallback;
    }
    rule.insert(QLatin1String(name), double(value));
    return value;
}

std::string generatedPorts(dvfuzz::ByteSource &bytes)
{
    std::string out;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        const unsigned first = 1 + bytes.below(65535);
        out += (out.empty() ? "" : ",") + std::to_string(first);
        if (bytes.flag()) {
            out += "-" + std::to_string(first + bytes.below(65536 - first));
        }
    }
    return out;
}

// One rule of the fuzz bytes as the document holds it, and as it must read.
platform::FirewallRule generatedRule(dvfuzz::ByteSource &bytes, int index, QJsonObject &json)
{
    static const std::uint32_t protocols[] = {platform::kFwProtocolTcp, platform::kFwProtocolUdp,
                                              platform::kFwProtocolAny, platform::kFwProtocolIcmpV4,
                                              platform::kFwProtocolIcmpV6};
    static const char *const interfaceTypes[] = {"All", "all", "Lan", "Wireless,Lan", "RemoteAccess,wireless"};
    platform::FirewallRule rule;
    rule.name = std::to_string(index) + bytes.utf8Text(12);
    json.insert(QStringLiteral("name"), QString::fromStdString(rule.name));
    rule.description = textMember(bytes, json, "description", "", bytes.utf8Text(20, true));
    rule.applicationName = textMember(bytes, json, "applicationName", "", "/usr/bin/" + bytes.utf8Text(8));
    rule.serviceName = textMember(bytes, json, "serviceName", "", bytes.utf8Text(8));
    rule.protocol = numberMember(bytes, json, "protocol", platform::kFwProtocolTcp, bytes.pick(protocols));
    const bool ports = rule.protocol == platform::kFwProtocolTcp || rule.protocol == platform::kFwProtocolUdp;
    const bool icmp = rule.protocol == platform::kFwProtocolIcmpV4 || rule.protocol == platform::kFwProtocolIcmpV6;
    rule.localPorts = textMember(bytes, json, "localPorts", "", ports ? generatedPorts(bytes) : std::string());
    rule.remotePorts = textMember(bytes, json, "remotePorts", "", ports ? generatedPorts(bytes) : std::string());
    rule.localAddresses = textMember(bytes, json, "localAddresses", "*", bytes.flag() ? "*" : "10.0.0.0/8,LocalSubnet");
    rule.remoteAddresses = textMember(bytes, json, "remoteAddresses", "*", bytes.flag() ? "*" : "192.168.1.1-192.168.1.9");
    rule.icmpTypesAndCodes = textMember(bytes, json, "icmpTypesAndCodes", "", icmp && bytes.flag() ? "8:*" : "");
    rule.direction = numberMember(bytes, json, "direction", platform::kFwDirectionIn,
                                  bytes.flag() ? platform::kFwDirectionOut : platform::kFwDirectionIn);
    if (bytes.flag()) {
        QJsonArray names;
        for (unsigned i = bytes.below(3); i > 0; --i) {
            rule.interfaces.push_back("eth" + std::to_string(bytes.below(10)) + bytes.utf8Text(4));
            names.append(QString::fromStdString(rule.interfaces.back()));
        }
        json.insert(QStringLiteral("interfaces"), names);
    }
    rule.interfaceTypes = textMember(bytes, json, "interfaceTypes", "All", bytes.pick(interfaceTypes));
    rule.action = numberMember(bytes, json, "action", platform::kFwActionAllow,
                               bytes.flag() ? platform::kFwActionBlock : platform::kFwActionAllow);
    rule.profiles = numberMember(bytes, json, "profiles", platform::kFwProfileAll,
                                 bytes.flag() ? platform::kFwProfileEvery : 1 + bytes.below(7));
    if (bytes.flag()) {
        rule.enabled = bytes.flag();
        json.insert(QStringLiteral("enabled"), rule.enabled);
    }
    rule.grouping = textMember(bytes, json, "grouping", "", bytes.utf8Text(8));
    if (bytes.flag()) {
        rule.edgeTraversal = bytes.flag();
        json.insert(QStringLiteral("edgeTraversal"), rule.edgeTraversal);
    }
    return rule;
}

// The store the fuzz bytes make, written by Qt: every rule listed as it was
// written, and kept when a rule is added.
void checkGeneratedStore(const std::uint8_t *data, std::size_t size)
{
    using platform::Firewall;
    dvfuzz::emptyFolder(g_folder);
    dvfuzz::ByteSource bytes(data, size);
    std::vector<platform::FirewallRule> rules;
    QJsonArray list;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        QJsonObject json;
        rules.push_back(generatedRule(bytes, int(rules.size()), json));
        list.append(json);
    }
    QJsonObject document;
    if (bytes.flag()) {
        document.insert(QStringLiteral("version"), 1);
    }
    document.insert(QStringLiteral("rules"), list);
    const QByteArray text = QJsonDocument(document).toJson(bytes.flag() ? QJsonDocument::Compact
                                                                        : QJsonDocument::Indented);
    if (!dvfuzz::writeFile(Firewall::storePath(), text.toStdString())) {
        return;
    }
    std::vector<platform::FirewallRule> listed;
    check(Firewall::listRules(listed) == platform::kOk && listed == rules,
          "a store Qt wrote lists other rules (" + firstDifference(listed, rules, "listed", "written") + "):\n" +
              text.toStdString());
    platform::FirewallRule added;
    added.name = "added";
    check(Firewall::addRule(added) == platform::kOk, "a rule cannot be added to a store Qt wrote");
    rules.push_back(added);
    check(Firewall::listRules(listed) == platform::kOk && listed == rules,
          "adding a rule to a store Qt wrote changed or lost another (" +
              firstDifference(listed, rules, "listed", "written") + "):\n" + text.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    g_folder = dvfuzz::privatePath("firewall");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkStoreAsGiven(data, size);
    checkGeneratedStore(data, size);
    return 0;
}

} // namespace firewall_store_target
