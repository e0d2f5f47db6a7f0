/*
 * Keeps a list of named rules in one JSON document and answers adds, removals and lookups from it.
 * A change is checked first, then runs through changeStore, which takes the lock, loads the whole
 * list, lets a callback edit it in memory and writes the whole list back. Lookups go straight to
 * loadRules without that lock or an elevation check. Names are matched through folded, while
 * toJson and fromJson have to agree on every member name.
 */
#include "platform/Firewall.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"
#include "platform/fs/SetAside.h"
#include "platform/fs/StoreLock.h"
#include "platform/process/Process.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// Passed as the size bound to either reader in loadRules.
constexpr std::size_t kMaxStoreBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxRuleText = 4096;

// A rule's name as names compare: ASCII letters in upper case, every other
// byte as it is (whatever the process's locale).
std::string folded(const std::string &s)
{
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return out;
}

// Signs and blanks are refused before strtol, which would accept them, and five digits at most
// cannot overflow it. "00080" passes as 80; "0" and "65536" fail the range.
bool validPort(const std::string &text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n >= 1 && n <= 65535;
}

bool validPorts(const std::string &ports)
{
    std::size_t start = 0;
    // Runs while start equals the size too, so the empty item behind a trailing comma is checked:
    // "80," gives "80", then "", which validPort refuses.
    while (start <= ports.size()) {
        std::size_t comma = ports.find(',', start);
        if (comma == std::string::npos) {
            comma = ports.size();
        }
        const std::string item = ports.substr(start, comma - start);
        // Split at the first dash only: "1-2-3" becomes "1" and "2-3", and the second half fails
        // as a port.
        const std::size_t dash = item.find('-');
        if (dash == std::string::npos ? !validPort(item)
                                      : !validPort(item.substr(0, dash)) || !validPort(item.substr(dash + 1))) {
            return false;
        }
        // After the last item comma is the size, so start becomes size + 1 and ends the loop.
        start = comma + 1;
    }
    return true;
}

// "All", or a comma list of the interface type names (compared ignoring case).
bool validInterfaceTypes(const std::string &types)
{
    // "All" counts only as the whole text: in "All,Lan" the item "ALL" is no known type, so the
    // list is refused. An empty text is one empty item and is refused too.
    if (folded(types) == "ALL") {
        return true;
    }
    std::size_t start = 0;
    while (start <= types.size()) {
        // npos is the largest size_t, so min turns "no more commas" into the end of the text.
        const std::size_t comma = std::min(types.find(',', start), types.size());
        const std::string item = folded(types.substr(start, comma - start));
        if (item != "REMOTEACCESS" && item != "WIRELESS" && item != "LAN") {
            return false;
        }
        start = comma + 1;
    }
    return true;
}

// Runs on a rule about to be added, before the store is locked or read, so a bad rule costs no
// file access.
Error checkRule(const FirewallRule &rule)
{
    if (rule.name.empty()) {
        return kInvalidParameter;
    }
    for (const std::string *text : {&rule.name, &rule.description, &rule.applicationName, &rule.serviceName,
                                    &rule.localPorts, &rule.remotePorts, &rule.localAddresses, &rule.remoteAddresses,
                                    &rule.icmpTypesAndCodes, &rule.interfaceTypes, &rule.grouping}) {
        // Counted in bytes, not characters, so a text in Chinese reaches the limit with fewer
        // characters.
        if (text->size() > kMaxRuleText) {
            return kInvalidParameter;
        }
    }
    if (rule.interfaces.size() > 64) {
        return kInvalidParameter;
    }
    for (const std::string &name : rule.interfaces) {
        if (name.empty() || name.size() > kMaxRuleText) {
            return kInvalidParameter;
        }
    }
    const bool icmp = rule.protocol == kFwProtocolIcmpV4 || rule.protocol == kFwProtocolIcmpV6;
    if (rule.protocol != kFwProtocolTcp && rule.protocol != kFwProtocolUdp && rule.protocol != kFwProtocolAny && !icmp) {
        return kInvalidParameter;
    }
    // The interface types are checked even when empty, and empty fails; a caller with no
    // restriction leaves the field's default "All".
    if ((!rule.icmpTypesAndCodes.empty() && !icmp) || !validInterfaceTypes(rule.interfaceTypes)) {
        return kInvalidParameter;
    }
    if (rule.direction != kFwDirectionIn && rule.direction != kFwDirectionOut) {
        return kInvalidParameter;
    }
    if (rule.action != kFwActionBlock && rule.action != kFwActionAllow) {
        return kInvalidParameter;
    }
    // Ports need TCP or UDP itself: with kFwProtocolAny a local port of "80" is refused, and both
    // port texts must be empty.
    const bool portProtocol = rule.protocol == kFwProtocolTcp || rule.protocol == kFwProtocolUdp;
    for (const std::string *ports : {&rule.localPorts, &rule.remotePorts}) {
        if (!ports->empty() && (!portProtocol || !validPorts(*ports))) {
            return kInvalidParameter;
        }
    }
    return kOk;
}

// fromJson reads the same member names; one spelt differently here would raise no error but read
// back as the field's default.
Json::Value toJson(const FirewallRule &rule)
{
    Json::Value v(Json::objectValue);
    v["name"] = rule.name;
    v["description"] = rule.description;
    v["applicationName"] = rule.applicationName;
    v["serviceName"] = rule.serviceName;
    v["protocol"] = Json::UInt(rule.protocol);
    v["localPorts"] = rule.localPorts;
    v["remotePorts"] = rule.remotePorts;
    v["localAddresses"] = rule.localAddresses;
    v["remoteAddresses"] = rule.remoteAddresses;
    v["icmpTypesAndCodes"] = rule.icmpTypesAndCodes;
    v["direction"] = Json::UInt(rule.direction);
    // Set before the loop so that a rule without interfaces still writes an empty list.
    v["interfaces"] = Json::Value(Json::arrayValue);
    for (const std::string &name : rule.interfaces) {
        v["interfaces"].append(name);
    }
    v["interfaceTypes"] = rule.interfaceTypes;
    v["action"] = Json::UInt(rule.action);
    v["profiles"] = Json::UInt(rule.profiles);
    v["enabled"] = rule.enabled;
    v["grouping"] = rule.grouping;
    v["edgeTraversal"] = rule.edgeTraversal;
    return v;
}

bool fromJson(const Json::Value &v, FirewallRule &rule)
{
    // The object test comes first because JsonCpp does not allow looking up a member by name in a
    // list or a plain value. On false the caller's rule is untouched.
    if (!v.isObject() || !v["name"].isString()) {
        return false;
    }
    auto text = [&v](const char *m, const char *fallback = "") {
        // v is const, so looking up an absent member yields a null value and adds nothing; the
        // kind test then fails and the fallback is used.
        return v[m].isString() ? v[m].asString() : std::string(fallback);
    };
    // A stored 0 is a number and is kept, which matters for "action", where 0 is block; the text
    // "0" would read as the fallback.
    auto number = [&v](const char *m, std::uint32_t fallback) { return v[m].isUInt() ? v[m].asUInt() : fallback; };
    rule.name = text("name");
    rule.description = text("description");
    rule.applicationName = text("applicationName");
    rule.serviceName = text("serviceName");
    rule.protocol = number("protocol", kFwProtocolTcp);
    rule.localPorts = text("localPorts");
    rule.remotePorts = text("remotePorts");
    rule.localAddresses = text("localAddresses", "*");
    rule.remoteAddresses = text("remoteAddresses", "*");
    rule.icmpTypesAndCodes = text("icmpTypesAndCodes");
    rule.direction = number("direction", kFwDirectionIn);
    // The other fields are assigned, but this one is appended to, so names already in the caller's
    // rule must go first.
    rule.interfaces.clear();
    if (v["interfaces"].isArray()) {
        for (const Json::Value &name : v["interfaces"]) {
            if (name.isString()) {
                rule.interfaces.push_back(name.asString());
            }
        }
    }
    rule.interfaceTypes = text("interfaceTypes", "All");
    rule.action = number("action", kFwActionAllow);
    rule.profiles = number("profiles", kFwProfileAll);
    rule.enabled = v["enabled"].isBool() ? v["enabled"].asBool() : true;
    rule.grouping = text("grouping");
    rule.edgeTraversal = v["edgeTraversal"].isBool() && v["edgeTraversal"].asBool();
    return true;
}

// Refuses the file at the store's name that is not the store (see OwnStoreFiles.h).
Error leaveAlone(const std::string &file, const std::string &why)
{
    // The error goes back through loadRules to changeStore, which returns before its callback or
    // any write.
    return refuseForeignStoreFile("firewall: " + file + " is not the firewall rules of this program (" + why +
                                  "); it was left as it is and nothing was changed");
}

// Reads the store; a document that does not parse is moved aside, or left
// alone and refused where the stores keep to their own files.
Error loadRules(std::vector<FirewallRule> &rules)
{
    // Emptied first, so a missing store gives kOk with no rules and a failed read leaves nothing
    // of an earlier call in the caller's list.
    rules.clear();
    const std::string file = Firewall::storePath();
    const bool keepToOwn = storesKeepToOwnFiles();
    std::string text;
    std::string foreign;
    // Where the stores keep to their own files, the file read is the file examined.
    const Error err = keepToOwn ? readOwnStoreFile(file, text, kMaxStoreBytes, foreign)
                                : readWholeFile(file, text, kMaxStoreBytes);
    // Asked only when the reader gave no reason of its own. If this gives none either, the plain
    // kAccessDenied is returned below.
    if (err == kAccessDenied && foreign.empty()) {
        foreign = ownedByAnotherUser(file); // another user's private file
    }
    if (!foreign.empty()) {
        return leaveAlone(file, foreign);
    }
    // No store yet is an empty store, which lets the first addRule create it.
    if (err == kFileNotFound || err == kPathNotFound) {
        return kOk;
    }
    if (err != kOk) {
        return err;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kFirewallStoreDepth;
    // newCharReader hands over a raw pointer that the caller must delete.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    } catch (const Json::Exception &) { // nested past the reader's stack limit
        parsed = false;
    }
    // The order matters: "rules" is looked up only once root is known to be an object.
    if (!parsed || !root.isObject() || !root["rules"].isArray()) {
        // A program that may only read the stores must not rename the file either.
        if (keepToOwn || storesOnlyRead()) {
            return leaveAlone(file, "its text does not read as firewall rules");
        }
        // Kept under a numbered name beside the store; an earlier copy stays.
        std::string movedTo;
        if (setAsideFile(file, ".corrupt", movedTo) == kOk) {
            reportDamagedStore("firewall: " + file + " could not be read; moved aside to " + movedTo);
        }
        return kOk;
    }
    for (const Json::Value &v : root["rules"]) {
        FirewallRule rule;
        if (fromJson(v, rule)) {
            rules.push_back(rule);
        }
    }
    return kOk;
}

// The document is rebuilt from the rules alone, so whatever loadRules skipped is not carried over.
// "version" is written, but loadRules does not look at it.
Error saveRules(const std::vector<FirewallRule> &rules)
{
    Json::Value root(Json::objectValue);
    root["version"] = 1;
    root["rules"] = Json::Value(Json::arrayValue);
    for (const FirewallRule &rule : rules) {
        root["rules"].append(toJson(rule));
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // Texts are written as the bytes they were read as: an escape of bytes
    // that are no UTF-8 would read back as other text, and a rule the store
    // held would change when another is added.
    builder["emitUTF8"] = true;
    return writeStoreFile(Firewall::storePath(), Json::writeString(builder, root) + "\n");
}

// Runs `fn(rules)` under the store's exclusive lock and writes the rules
// back when it answers kOk.
template <typename Fn>
Error changeStore(Fn &&fn)
{
    if (!isElevated() || storesOnlyRead()) {
        return kAccessDenied;
    }
    const std::string file = Firewall::storePath();
    // The folder is made before the lock is requested, since the lock is taken for a file inside
    // it.
    if (!makeDirs(parentPath(file))) {
        return kAccessDenied;
    }
    // Lives until the function returns, so loading, editing and saving all happen under one lock.
    StoreLock lock;
    Error err = lock.lockExclusive(file, "firewall");
    if (err != kOk) {
        return err;
    }
    std::vector<FirewallRule> rules;
    // Read only after the lock is held. Two programs adding at once would otherwise start from the
    // same list, and the later write would drop the other's rule.
    if ((err = loadRules(rules)) != kOk) {
        return err;
    }
    // The callback's second argument: kOk with this still false ends the call without a write.
    bool changed = false;
    if ((err = fn(rules, changed)) != kOk || !changed) {
        return err;
    }
    // Made only when its record is kept and its caller still waits.
    if ((err = approveStoreChange()) != kOk) {
        return err;
    }
    return saveRules(rules);
}

// The iterator points into the caller's vector, so callers assign or erase through it; end() means
// no match. Adding to the vector may invalidate it.
std::vector<FirewallRule>::iterator findByName(std::vector<FirewallRule> &rules, const std::string &name)
{
    const std::string key = folded(name);
    return std::find_if(rules.begin(), rules.end(), [&key](const FirewallRule &r) { return folded(r.name) == key; });
}

} // namespace

// Names compare exactly here, unlike in findByName: "Web" and "WEB" are unequal rules though the
// store treats them as one name. The order of interfaces counts too. A new field has to be added
// here, in toJson and in fromJson.
bool FirewallRule::operator==(const FirewallRule &o) const
{
    return name == o.name && description == o.description && applicationName == o.applicationName &&
           serviceName == o.serviceName && protocol == o.protocol && localPorts == o.localPorts &&
           remotePorts == o.remotePorts && localAddresses == o.localAddresses && remoteAddresses == o.remoteAddresses &&
           icmpTypesAndCodes == o.icmpTypesAndCodes && direction == o.direction && interfaces == o.interfaces &&
           interfaceTypes == o.interfaceTypes && action == o.action && profiles == o.profiles &&
           enabled == o.enabled && grouping == o.grouping && edgeTraversal == o.edgeTraversal;
}

std::string Firewall::storePath()
{
    // Read anew on each call; a variable set to an empty text counts as unset.
    const char *file = std::getenv("DOVREL_FIREWALL_FILE");
    if (file && *file) {
        return normalizePath(file);
    }
    return joinPath(machineStateDir(), "firewall.json");
}

Error Firewall::addRule(const FirewallRule &rule)
{
    const Error err = checkRule(rule);
    if (err != kOk) {
        return err;
    }
    // Capturing by reference is enough, as changeStore runs the callback before it returns.
    return changeStore([&rule](std::vector<FirewallRule> &rules, bool &changed) {
        // A replaced rule keeps its place in the list and takes the new spelling of the name; a
        // new one goes to the end.
        const auto existing = findByName(rules, rule.name);
        if (existing != rules.end()) {
            *existing = rule;
        } else {
            rules.push_back(rule);
        }
        changed = true;
        return kOk;
    });
}

Error Firewall::removeRule(const std::string &name)
{
    if (name.empty()) {
        return kInvalidParameter;
    }
    return changeStore([&name](std::vector<FirewallRule> &rules, bool &changed) {
        const auto existing = findByName(rules, name);
        if (existing == rules.end()) {
            // changed is still false and the error ends changeStore, so the file is not rewritten.
            return kFileNotFound;
        }
        rules.erase(existing);
        changed = true;
        return kOk;
    });
}

Error Firewall::listRules(std::vector<FirewallRule> &out)
{
    return loadRules(out);
}

// Loads into a list of its own, so out is written only when the rule is found.
Error Firewall::findRule(const std::string &name, FirewallRule &out)
{
    std::vector<FirewallRule> rules;
    const Error err = loadRules(rules);
    if (err != kOk) {
        return err;
    }
    const auto found = findByName(rules, name);
    if (found == rules.end()) {
        return kFileNotFound;
    }
    out = *found;
    return kOk;
}

std::uint32_t hresultFromError(Error err)
{
    // Success stays 0. Otherwise the low 16 bits are put under 0x8007: error 5 gives 0x80070005.
    return err == kOk ? 0u : (0x80070000u | (err & 0xFFFFu));
}

} // namespace platform
