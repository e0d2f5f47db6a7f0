// The firewall store file as the firewall reads it: every rule listed, one
// looked up by name, one rule added (the store written back) and the list
// read again. What it promises: the added rule reads back, and every other
// rule the store held reads back as it was. And a store Qt's JSON writer
// makes from the fuzz bytes, of rules with every field in its documented
// form (or left out, for its default), lists every rule with those fields,
// and keeps them all when a rule is added.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "platform/Firewall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace firewall_store_target {

namespace {

std::string g_folder;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("firewall_store", what);
    }
}


// The input as the store: a rule added keeps every other rule it listed.
void checkStoreAsGiven(const std::uint8_t *data, std::size_t size)
{
    using platform::Firewall;
    dvfuzz::emptyFolder(g_folder);
    if (!dvfuzz::writeFile(Firewall::storePath(), data, size)) {
        return;
    }
    std::vector<platform::FirewallRule> before;
    if (Firewall::listRules(before) == platform::kOk && !before.empty()) {
        platform::FirewallRule found;
        Firewall::findRule(before.front().name, found);
    }
    platform::FirewallRule rule;
    rule.name = "fuzz";
    rule.localPorts = "80,443";
    if (Firewall::addRule(rule) != platform::kOk) {
        return;
    }
    std::vector<platform::FirewallRule> after;
    check(Firewall::listRules(after) == platform::kOk, "the store an added rule wrote does not read");
    platform::FirewallRule added;
    check(Firewall::findRule("fuzz", added) == platform::kOk && added.localPorts == rule.localPorts,
          "the added rule does not read back");
    for (const platform::FirewallRule &kept : before) {
        if (kept.name == rule.name) {
            continue;
        }
        check(std::find(after.begin(), after.end(), kept) != after.end(), "adding a rule changed or lost another");
    }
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

// The first field in which two lists of rules differ ("" when none).
std::string firstDifference(const std::vector<platform::FirewallRule> &a, const std::vector<platform::FirewallRule> &b)
{
    if (a.size() != b.size()) {
        return std::to_string(a.size()) + " rules listed, " + std::to_string(b.size()) + " written";
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const platform::FirewallRule &x = a[i];
        const platform::FirewallRule &y = b[i];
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
          "a store Qt wrote lists other rules (" + firstDifference(listed, rules) + "):\n" + text.toStdString());
    platform::FirewallRule added;
    added.name = "added";
    check(Firewall::addRule(added) == platform::kOk, "a rule cannot be added to a store Qt wrote");
    rules.push_back(added);
    check(Firewall::listRules(listed) == platform::kOk && listed == rules,
          "adding a rule to a store Qt wrote changed or lost another (" + firstDifference(listed, rules) + "):\n" +
              text.toStdString());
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
