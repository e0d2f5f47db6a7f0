// One request payload as the service's dispatcher answers it: parsed, its
// operation looked up and refused or run, its reply built. Only operations
// that stay inside the private world of this process run (status, the
// registry and the firewall store, both redirected there); the gate refuses
// the others (updates, cleaning) as it refuses a caller without rights, so
// their refusal path and audit are fuzzed too.
//
// What it promises, judged by Qt's own JSON reader:
// - every reply is a JSON object Qt reads, with a boolean "ok", a whole
//   number "err" (0 exactly when ok), a "msg" that says why whenever it is
//   not ok, and "data" only when ok; it answers with the request's "id" as Qt
//   reads it;
// - the request as the clients write it again (their envelope writer, from
//   what the service read) carries the operation and arguments Qt reads in
//   the input;
// - a registry.set or firewall.addRule request of any spelling is answered
//   alike (the same error and message, or the same data) and leaves the same
//   in its store as the same request written in the documented form: the
//   hive in upper case, the type by its short name ("REG_QWORD" is "qword"),
//   binary data as bare lower-case hex digits (a tab, blank or '-' between
//   them taken out), the rule's words in lower case; so a value wrongly
//   refused for its spelling is seen though nothing lands in the store;
// - a registry value or firewall rule whose change was acknowledged is in its
//   store as Qt reads the request (read back through the service's own
//   registry.get and through the firewall store), and a change answered
//   with an error left nothing there;
// - a request in the documented form, made from the fuzz bytes and written
//   by Qt's JSON writer, is acknowledged and stored as asked: a rule of any
//   name, program, description and port list, the protocol, direction and
//   action words in any case ("Out"), profiles or none; a value of each type
//   under a key the service may write (binary data in either case, with
//   tabs, blanks or dashes between the digits or none).
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "platform/Firewall.h"
#include "service/ipc/Dispatch.h"
#include "service/ops/OpHandler.h"
#include "shared/pipe/PipeEnvelope.h"
#include "platform/Utf8Text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <map>
#include <set>

namespace service_request_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("service_request", what);
    }
}

QJsonObject replyObject(const std::string &reply, const std::string &what)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reply.data(), int(reply.size())), &error);
    check(document.isObject(), what + " is no JSON object Qt reads (" + error.errorString().toStdString() +
                                   "): " + reply);
    return document.object();
}

// The envelope's promises for one reply.
void checkEnvelope(const QJsonObject &reply, const std::string &text)
{
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    const QJsonValue err = reply.value(QStringLiteral("err"));
    const QJsonValue msg = reply.value(QStringLiteral("msg"));
    check(ok.isBool(), "\"ok\" is no boolean: " + text);
    check(err.isDouble() && err.toDouble() >= 0 && std::floor(err.toDouble()) == err.toDouble(),
          "\"err\" is no whole number: " + text);
    check(msg.isString(), "\"msg\" is no text: " + text);
    check(ok.toBool() == (err.toDouble() == 0), "\"ok\" and \"err\" disagree: " + text);
    if (!ok.toBool()) {
        check(!msg.toString().isEmpty(), "a failure that says nothing: " + text);
    }
    check(ok.toBool() || !reply.contains(QStringLiteral("data")), "a failure carries data: " + text);
}

std::string dispatch(const std::string &payload)
{
    static const std::set<std::string> runnable = {
        "ping", "service.status", "system.info", "registry.set", "registry.delete", "registry.get",
        "firewall.addRule", "firewall.removeRule",
    };
    const OpGate gate = [](const std::string &op, std::uint32_t &err, std::string &msg) {
        if (runnable.count(op)) {
            return true;
        }
        err = 5;
        msg = "access denied";
        return false;
    };
    RequestOrigin origin;
    origin.pid = 4242;
    origin.uid = 1000;
    return DispatchRequest(payload, origin, GetOpTable(), gate);
}

QString cutAtNul(const QString &text)
{
    const int nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// What registry.get must answer ({"type","data"}) for a value set by
// `args` as Qt reads them; an empty object where the judge cannot tell
// (a member Qt reads otherwise than the service: a number given as text,
// a fraction, a number past what a double holds whole).
QJsonObject expectedRegistryValue(const QJsonObject &args)
{
    const QJsonValue typeValue = args.value(QStringLiteral("type"));
    if (!typeValue.isUndefined() && !typeValue.isString()) {
        return {};
    }
    const QString type = typeValue.isUndefined() ? QStringLiteral("string") : typeValue.toString().toLower();
    const QJsonValue data = args.value(QStringLiteral("data"));
    const bool none = data.isUndefined() || data.isNull();
    QJsonObject out;
    if (type == QLatin1String("string") || type == QLatin1String("reg_sz") || type == QLatin1String("expand") ||
        type == QLatin1String("reg_expand_sz")) {
        if (!none && !data.isString()) {
            return {};
        }
        const bool plain = type == QLatin1String("string") || type == QLatin1String("reg_sz");
        out.insert(QStringLiteral("type"), plain ? QStringLiteral("string") : QStringLiteral("expand"));
        out.insert(QStringLiteral("data"), cutAtNul(data.toString()));
    } else if (type == QLatin1String("dword") || type == QLatin1String("reg_dword") || type == QLatin1String("qword") ||
               type == QLatin1String("reg_qword")) {
        const bool dword = type.contains(QLatin1String("dword"));
        const double limit = dword ? 4294967296.0 : 9007199254740992.0;
        const double number = none ? 0.0 : data.toDouble(-1);
        if ((!none && !data.isDouble()) || number < 0 || number >= limit || std::floor(number) != number) {
            return {};
        }
        out.insert(QStringLiteral("type"), dword ? QStringLiteral("dword") : QStringLiteral("qword"));
        out.insert(QStringLiteral("data"), number);
    } else if (type == QLatin1String("binary") || type == QLatin1String("reg_binary")) {
        if (!none && !data.isString()) {
            return {};
        }
        QString digits = data.toString();
        digits.remove(QLatin1Char('\t')).remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        if (bytes.toHex() != digits.toLower().toLatin1()) {
            return {}; // no hex text: the request is refused
        }
        out.insert(QStringLiteral("type"), QStringLiteral("binary"));
        out.insert(QStringLiteral("data"), QString::fromLatin1(bytes.toHex()));
    } else if (type == QLatin1String("multi") || type == QLatin1String("reg_multi_sz")) {
        // A list of texts ends at its first empty text, as the registry keeps it.
        QJsonArray list;
        for (const QJsonValue &item : data.toArray()) {
            if (!item.isString()) {
                return {};
            }
            const QString text = cutAtNul(item.toString());
            if (text.isEmpty()) {
                break;
            }
            list.append(text);
        }
        if (!none && !data.isArray()) {
            return {};
        }
        out.insert(QStringLiteral("type"), QStringLiteral("multi"));
        out.insert(QStringLiteral("data"), list);
    }
    return out;
}

// Whether no member name in the value holds U+0000: Qt's objects compare and
// order such names as if they ended there, so two names that differ only
// after it are one to Qt's comparison.
bool namesWithoutNul(const QJsonValue &value)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            if (!namesWithoutNul(item)) {
                return false;
            }
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QChar(0)) || !namesWithoutNul(it.value())) {
                return false;
            }
        }
    }
    return true;
}

std::string shown(const QJsonValue &value)
{
    QJsonArray holder;
    holder.append(value);
    return QJsonDocument(holder).toJson(QJsonDocument::Compact).toStdString();
}

// registry.get of the value `setArgs` names, through the dispatcher as a
// client writes it.
QJsonObject readRegistryBack(const Json::Value &setArgs)
{
    Json::Value args(Json::objectValue);
    for (const char *name : {"hive", "key", "value", "view"}) {
        if (setArgs.isMember(name)) {
            args[name] = setArgs[name];
        }
    }
    const std::string reply = dispatch(MakeServiceRequest("registry.get", args));
    const QJsonObject object = replyObject(reply, "the read-back reply");
    checkEnvelope(object, reply);
    return object;
}

void checkRegistrySet(const Json::Value &setArgs, const QJsonObject *judgedArgs, bool acknowledged)
{
    const QJsonObject back = readRegistryBack(setArgs);
    const bool found = back.value(QStringLiteral("ok")).toBool();
    if (!acknowledged) {
        check(!found, "a registry value whose change was refused is in the store");
        return;
    }
    check(found, "an acknowledged registry value is not in the store: " +
                     shown(back.value(QStringLiteral("msg"))));
    if (!judgedArgs) {
        return;
    }
    const QJsonObject expected = expectedRegistryValue(*judgedArgs);
    if (expected.isEmpty()) {
        return;
    }
    const QJsonObject data = back.value(QStringLiteral("data")).toObject();
    for (const QString &member : {QStringLiteral("type"), QStringLiteral("data")}) {
        check(data.value(member) == expected.value(member),
              "the registry holds " + member.toStdString() + " " + shown(data.value(member)) + ", the request set " +
                  shown(expected.value(member)));
    }
}

std::string lowerAscii(std::string text)
{
    for (char &c : text) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return text;
}

// The request as its documented form writes it: a registry value's hive in
// upper case, its type by the short name in lower case ("REG_QWORD" is
// "qword"), binary data as bare hex digits in lower case (the tabs, blanks
// and '-' it may be written with taken out); a firewall rule's protocol,
// direction and action words in lower case. A member of another JSON kind
// stays as it is.
Json::Value canonicalArgs(const std::string &op, const Json::Value &args)
{
    static const std::map<std::string, std::string> shortNames = {
        {"reg_sz", "string"}, {"reg_expand_sz", "expand"}, {"reg_dword", "dword"},
        {"reg_qword", "qword"}, {"reg_binary", "binary"}, {"reg_multi_sz", "multi"},
    };
    Json::Value out = args;
    if (op == "firewall.addRule") {
        for (const char *word : {"protocol", "direction", "action"}) {
            if (args[word].isString()) {
                out[word] = lowerAscii(args[word].asString());
            }
        }
        return out;
    }
    if (args["hive"].isString()) {
        std::string hive = args["hive"].asString();
        for (char &c : hive) {
            c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
        out["hive"] = hive;
    }
    std::string type = "string";
    if (args["type"].isString()) {
        type = lowerAscii(args["type"].asString());
        const auto alias = shortNames.find(type);
        type = alias == shortNames.end() ? type : alias->second;
        out["type"] = type;
    }
    if (type == "binary" && args["data"].isString()) {
        std::string digits;
        for (char c : lowerAscii(args["data"].asString())) {
            if (c != '\t' && c != ' ' && c != '-') {
                digits += c;
            }
        }
        out["data"] = digits;
    }
    return out;
}

// What the store holds of the change `args` of `op` asks for: the value
// registry.get answers, or the rule of the name the firewall finds.
std::string storedState(const std::string &op, const Json::Value &args)
{
    if (op == "registry.set") {
        const QJsonObject back = readRegistryBack(args);
        return shown(back.value(QStringLiteral("ok"))) + " " + shown(back.value(QStringLiteral("data")));
    }
    const Json::Value &name = args["name"];
    if (name.isNull() || name.isArray() || name.isObject()) {
        return "no rule named";
    }
    platform::FirewallRule rule;
    if (platform::Firewall::findRule(ToValidUtf8(name.asString()), rule) != platform::kOk) {
        return "no rule";
    }
    return "rule \"" + rule.name + "\" program \"" + rule.applicationName + "\" ports \"" + rule.localPorts +
           "\" description \"" + rule.description + "\" protocol " + std::to_string(rule.protocol) + " direction " +
           std::to_string(rule.direction) + " action " + std::to_string(rule.action) + " profiles " +
           std::to_string(rule.profiles) + (rule.enabled ? " enabled" : " disabled");
}

void emptyStores()
{
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/registry");
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/firewall");
    dvfuzz::emptyFolder(dvfuzz::privateRoot() + "/programdata");
}

// A request of any spelling is answered alike (acknowledged, or refused
// with the same error and message) and leaves the same in its store as the
// same request written in the documented form: a value given wrongly
// refused, or taken otherwise, for its spelling is seen even where nothing
// lands in the store.
void checkCanonicalForm(const std::string &op, const Json::Value &args, const QJsonObject &answer)
{
    const Json::Value canonical = canonicalArgs(op, args);
    if (canonical == args) {
        return;
    }
    const std::string stored = storedState(op, args);
    emptyStores();
    const std::string written = MakeServiceRequest(op, canonical);
    const std::string reply = dispatch(written);
    const QJsonObject canonicalAnswer = replyObject(reply, "the reply to the request written canonically");
    for (const QString &member : {QStringLiteral("ok"), QStringLiteral("err"), QStringLiteral("msg"),
                                  QStringLiteral("data")}) {
        check(canonicalAnswer.value(member) == answer.value(member),
              "the request is answered " + member.toStdString() + " " + shown(answer.value(member)) +
                  ", written canonically " + shown(canonicalAnswer.value(member)) + "\nthe canonical request: " +
                  written);
    }
    const std::string canonicalStored = storedState(op, canonical);
    check(canonicalStored == stored, "the request leaves " + stored + ", written canonically " + canonicalStored +
                                         "\nthe canonical request: " + written);
}

// A text member as the firewall operations take it; false where Qt reads
// the member otherwise (a number the service takes as its decimal text).
bool ruleText(const QJsonObject &args, const char *name, const char *fallback, std::string &out)
{
    const QJsonValue value = args.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull()) {
        out = fallback;
        return true;
    }
    out = value.toString().toStdString();
    return value.isString();
}

void checkFirewallAdd(const Json::Value &addArgs, const QJsonObject *judgedArgs, bool acknowledged)
{
    const Json::Value &nameValue = addArgs["name"];
    if (!nameValue.isString()) {
        return; // the rule is named by a number's text or nothing: no name to look up
    }
    // The service takes every text with what is not UTF-8 in it replaced, as
    // the stores keep it: the rule is looked up by that name.
    platform::FirewallRule rule;
    const bool found = platform::Firewall::findRule(ToValidUtf8(nameValue.asString()), rule) == platform::kOk;
    if (!acknowledged) {
        check(!found, "a firewall rule whose addition was refused is in the store");
        return;
    }
    check(found, "an acknowledged firewall rule is not in the store");
    if (!judgedArgs) {
        return;
    }
    std::string name, app, port, protocol, direction, action, description;
    if (!ruleText(*judgedArgs, "name", "", name) || !ruleText(*judgedArgs, "app", "", app) ||
        !ruleText(*judgedArgs, "port", "", port) || !ruleText(*judgedArgs, "protocol", "tcp", protocol) ||
        !ruleText(*judgedArgs, "direction", "in", direction) || !ruleText(*judgedArgs, "action", "allow", action) ||
        !ruleText(*judgedArgs, "description", "", description)) {
        return;
    }
    const QString lowProtocol = QString::fromStdString(protocol).toLower();
    const std::uint32_t protocolNumber = lowProtocol == QLatin1String("udp")   ? platform::kFwProtocolUdp
                                         : lowProtocol == QLatin1String("tcp") ? platform::kFwProtocolTcp
                                                                               : platform::kFwProtocolAny;
    check(rule.name == name, "the stored rule is named \"" + rule.name + "\", the request named \"" + name + "\"");
    check(rule.applicationName == app, "the stored rule's program \"" + rule.applicationName + "\" is not \"" + app + "\"");
    check(rule.localPorts == port, "the stored rule's ports \"" + rule.localPorts + "\" are not \"" + port + "\"");
    check(rule.description == description, "the stored rule's description differs from the request's");
    check(rule.protocol == protocolNumber, "the stored rule's protocol is " + std::to_string(rule.protocol) +
                                               ", the request asked " + protocol);
    check(rule.direction == (QString::fromStdString(direction).toLower() == QLatin1String("out")
                                 ? platform::kFwDirectionOut
                                 : platform::kFwDirectionIn),
          "the stored rule's direction differs from the request's " + direction);
    check(rule.action ==
              (QString::fromStdString(action).toLower() == QLatin1String("block") ? platform::kFwActionBlock
                                                                                  : platform::kFwActionAllow),
          "the stored rule's action differs from the request's " + action);
}


// A list of local ports in the firewall's syntax: ports and ranges of
// them, joined by commas.
QString generatedPorts(dvfuzz::ByteSource &bytes)
{
    QStringList items;
    for (unsigned i = 1 + bytes.below(3); i > 0; --i) {
        const unsigned first = 1 + bytes.below(65535);
        items << (bytes.flag() ? QString::number(first)
                               : QString::number(first) + QLatin1Char('-') +
                                     QString::number(first + bytes.below(65536 - first)));
    }
    return items.join(QLatin1Char(','));
}

// A text member set to one of `words` (in the case drawn), or left out.
void insertWord(dvfuzz::ByteSource &bytes, QJsonObject &args, const char *name, const char *const (&words)[3])
{
    const unsigned choice = bytes.below(4);
    if (choice == 3) {
        return;
    }
    QString word = QLatin1String(words[choice]);
    switch (bytes.below(3)) {
    case 1:
        word = word.toUpper();
        break;
    case 2:
        word = word.left(1).toUpper() + word.mid(1);
        break;
    default:
        break;
    }
    args.insert(QLatin1String(name), word);
}

QJsonObject generatedRule(dvfuzz::ByteSource &bytes)
{
    static const char *const protocols[] = {"tcp", "udp", "any"};
    static const char *const directions[] = {"in", "out", "in"};
    static const char *const actions[] = {"allow", "block", "allow"};
    QJsonObject args;
    QString name = QString::fromStdString(bytes.utf8Text(16));
    args.insert(QStringLiteral("name"), name.isEmpty() ? QStringLiteral("rule") : name);
    if (bytes.flag()) {
        args.insert(QStringLiteral("app"), QString::fromStdString("/opt/" + bytes.utf8Text(12)));
    }
    if (bytes.flag()) {
        args.insert(QStringLiteral("description"), QString::fromStdString(bytes.utf8Text(20)));
    }
    insertWord(bytes, args, "protocol", protocols);
    insertWord(bytes, args, "direction", directions);
    insertWord(bytes, args, "action", actions);
    const QString protocol = args.value(QStringLiteral("protocol")).toString(QStringLiteral("tcp")).toLower();
    if (protocol != QLatin1String("any") && bytes.flag()) {
        args.insert(QStringLiteral("port"), generatedPorts(bytes));
    }
    if (bytes.flag()) {
        args.insert(QStringLiteral("profiles"), int(bytes.below(8)));
    }
    return args;
}

QJsonObject generatedValue(dvfuzz::ByteSource &bytes)
{
    static const char *const keys[] = {
        "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization",
        "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa",
        "HKCR\\Folder\\shell\\",
        "HKCR\\*\\shell\\",
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked",
    };
    static const char *const types[] = {"string", "expand", "dword", "qword", "binary", "multi",
                                        "REG_SZ", "reg_expand_sz", "Reg_Dword", "REG_QWORD", "reg_binary",
                                        "REG_MULTI_SZ"};
    QString key = QLatin1String(bytes.pick(keys));
    if (key.endsWith(QLatin1Char('\\'))) {
        QString sub = QString::fromStdString(bytes.utf8Text(10));
        sub.remove(QLatin1Char('\\')).remove(QLatin1Char('.')).remove(QChar(0));
        key += sub.isEmpty() ? QStringLiteral("open") : sub;
    }
    QJsonObject args;
    args.insert(QStringLiteral("hive"), key.section(QLatin1Char('\\'), 0, 0));
    args.insert(QStringLiteral("key"), key.section(QLatin1Char('\\'), 1));
    QString valueName = QString::fromStdString(bytes.utf8Text(12));
    valueName.remove(QChar(0));
    args.insert(QStringLiteral("value"), valueName);
    const QString type = QLatin1String(bytes.pick(types));
    args.insert(QStringLiteral("type"), type);
    const QString lower = type.toLower();
    if ((lower.contains(QLatin1String("sz")) && !lower.contains(QLatin1String("multi"))) ||
        lower == QLatin1String("string") || lower == QLatin1String("expand")) {
        args.insert(QStringLiteral("data"), QString::fromStdString(bytes.utf8Text(24, true)));
    } else if (lower.contains(QLatin1String("dword"))) {
        args.insert(QStringLiteral("data"), double(bytes.u32()));
    } else if (lower.contains(QLatin1String("qword"))) {
        args.insert(QStringLiteral("data"), double(bytes.u64() & ((std::uint64_t(1) << 53) - 1)));
    } else if (lower.contains(QLatin1String("binary"))) {
        const std::string raw = bytes.bytes(12);
        static const char separators[] = {'\t', ' ', '-'};
        const QByteArray digits = QByteArray(raw.data(), int(raw.size())).toHex();
        const bool separated = bytes.flag();
        QString hex;
        for (int i = 0; i < digits.size(); i += 2) {
            if (i > 0 && separated) {
                hex += QLatin1Char(bytes.pick(separators));
            }
            hex += QString::fromLatin1(digits.mid(i, 2));
        }
        if (bytes.flag()) {
            hex = hex.toUpper();
        }
        args.insert(QStringLiteral("data"), hex);
    } else {
        QJsonArray list;
        for (unsigned i = bytes.below(4); i > 0; --i) {
            list.append(QString::fromStdString(bytes.utf8Text(8, true)));
        }
        args.insert(QStringLiteral("data"), list);
    }
    return args;
}

// The requests the fuzz bytes make, each in the documented form: every one
// is acknowledged and its change is in the store as asked.
void checkGeneratedRequests(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    for (int round = 0; round < 2; ++round) {
        const bool rule = bytes.flag();
        const QJsonObject args = rule ? generatedRule(bytes) : generatedValue(bytes);
        QJsonObject request;
        request.insert(QStringLiteral("id"), round);
        request.insert(QStringLiteral("op"), rule ? QStringLiteral("firewall.addRule") : QStringLiteral("registry.set"));
        request.insert(QStringLiteral("args"), args);
        const std::string payload = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
        const std::string reply = dispatch(payload);
        const QJsonObject answer = replyObject(reply, "the reply to a request in the documented form");
        check(answer.value(QStringLiteral("ok")).toBool(), "a request in the documented form is refused: " + reply +
                                                               "\nthe request: " + payload);
        Json::Value read;
        check(ParseJsonText(payload, read), "a request Qt wrote does not parse");
        if (rule) {
            checkFirewallAdd(read["args"], &args, true);
        } else {
            checkRegistrySet(read["args"], &args, true);
        }
    }
    emptyStores();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string payload(reinterpret_cast<const char *>(data), size);
    const std::string reply = dispatch(payload);
    const QJsonObject answer = replyObject(reply, "the reply");
    checkEnvelope(answer, reply);

    QJsonObject judged;
    const QByteArray bytes(payload.data(), int(payload.size()));
    const bool haveJudge = dvfuzz::onlyPairedSurrogates(bytes) && dvfuzz::judgedObject(bytes, judged);
    if (haveJudge) {
        const QJsonValue id = judged.value(QStringLiteral("id"));
        const QJsonValue answered = answer.value(QStringLiteral("id"));
        check(answered == (id.isUndefined() ? QJsonValue(QJsonValue::Null) : id),
              "the reply answers id " + shown(answered) + ", the request's id is " + shown(id));
    }

    Json::Value request;
    if (ParseJsonText(payload, request) && request.isObject() && request["op"].isString() &&
        (!request.isMember("args") || request["args"].isObject())) {
        const std::string op = request["op"].asString();
        const Json::Value args = request.isMember("args") ? request["args"] : Json::Value(Json::objectValue);
        const QJsonObject judgedArgs = judged.value(QStringLiteral("args")).toObject();
        const bool argsJudged = haveJudge && judged.value(QStringLiteral("op")).isString();
        if (argsJudged && namesWithoutNul(judged.value(QStringLiteral("args")))) {
            // The clients' writer, given what the service read, writes what Qt read.
            const std::string again = MakeServiceRequest(op, args);
            const QJsonObject rewritten = replyObject(again, "the request written again");
            check(rewritten.value(QStringLiteral("op")) == judged.value(QStringLiteral("op")),
                  "the operation written again is " + shown(rewritten.value(QStringLiteral("op"))) + ", Qt reads " +
                      shown(judged.value(QStringLiteral("op"))));
            check(rewritten.value(QStringLiteral("args")).toObject() == judgedArgs,
                  "the arguments written again are " + shown(rewritten.value(QStringLiteral("args"))) +
                      ", Qt reads " + shown(judged.value(QStringLiteral("args"))));
        }
        const bool acknowledged = answer.value(QStringLiteral("ok")).toBool();
        if (op == "registry.set") {
            checkRegistrySet(args, argsJudged ? &judgedArgs : nullptr, acknowledged);
            checkCanonicalForm(op, args, answer);
        } else if (op == "firewall.addRule") {
            checkFirewallAdd(args, argsJudged ? &judgedArgs : nullptr, acknowledged);
            checkCanonicalForm(op, args, answer);
        }
    }
    emptyStores();
    checkGeneratedRequests(data, size);
    return 0;
}

} // namespace service_request_target
