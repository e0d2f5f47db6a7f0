/*
 * Pairs the audit's start records with their results and writes a late result for those that have
 * none. RecordUnfinishedChanges loads the texts of two days, oldest first, FindUnfinishedChanges
 * reduces them to the records left open, and for these ChangedAgainLater decides whether the store
 * may be asked at all before UnfinishedChangeOutcome reads it. The audit text itself is the sole
 * state: a record is tied to its result by its thread and head, and to its late result by day,
 * time and thread. The line written at the end must therefore keep the form that the parsing here
 * expects.
 */
#include "service/host/UnfinishedChanges.h"

#include "platform/Firewall.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "service/SvcLog.h"
#include "service/ops/OpReply.h"
#include "service/ops/RegistryOps.h"
#include "shared/pipe/PipeEnvelope.h"

#include <json/value.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>

namespace {

// Both marks begin with their separating space, so cutting a message at a mark leaves a head
// without a trailing blank.
const char kStartMark[] = " 开始";
const char kLateMark[] = " 补记：";
// The bound of 64 MiB applies to one audit part, not to the four parts together.
constexpr std::size_t kMaxAuditBytes = 64u * 1024u * 1024u;

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits "HH:MM:SS.mmm [LEVEL] [tN] message"; false for any other line.
bool splitLine(const std::string &line, std::string &time, std::string &thread, std::string &message)
{
    // The offsets are fixed: the time fills 0 to 11, the level name exactly five characters at 14
    // to 18, and the thread digits start at 23. The length test has to stay in front, since it
    // keeps the indexed reads inside the line.
    if (line.size() < 25 || line[12] != ' ' || line[13] != '[' || line[19] != ']' || line.compare(20, 3, " [t") != 0) {
        return false;
    }
    const std::size_t close = line.find("] ", 23);
    if (close == std::string::npos) {
        return false;
    }
    time = line.substr(0, 12);
    thread = line.substr(23, close - 23);
    message = line.substr(close + 2);
    // The three outputs are already filled when this last test fails, so a caller may use them
    // only after true. In "[t42] text" the thread is "42" and the message starts after the "] ".
    return !thread.empty() && thread.find_first_not_of("0123456789") == std::string::npos;
}

// Appends one code point as one to four UTF-8 bytes. For example 0x4e2d takes the three-byte
// branch: the top 4 bits give e4, the middle 6 give b8 and the low 6 give ad.
void appendUtf8(std::uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// Reads one quoted value (QuoteLogText's) at `at` (its opening quote) back
// into its text; false when it is cut ("…" after it) or malformed.
bool unquote(const std::string &text, std::size_t &at, std::string &out)
{
    // On reaching the closing quote `at` moves behind it, for a cut value too; on a malformed
    // escape or a missing closing quote it stays at the opening quote.
    out.clear();
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            at = i + 1;
            // The ellipsis is three bytes in UTF-8, hence the length 3. A quote at the very end of
            // the text is fine: comparing at the end position finds an empty rest, which differs.
            return text.compare(at, 3, "…") != 0;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) {
            return false;
        }
        const char e = text[i];
        // Reads exactly `count` lowercase hex digits; uppercase ones are refused. `value` is
        // meaningful only after true.
        const auto hex = [&text](std::size_t from, std::size_t count, std::uint32_t &value) {
            value = 0;
            if (from + count > text.size()) {
                return false;
            }
            for (std::size_t k = 0; k < count; ++k) {
                const char h = text[from + k];
                const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                if (d < 0) {
                    return false;
                }
                value = value << 4 | std::uint32_t(d);
            }
            return true;
        };
        std::uint32_t value = 0;
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '0': out += '\0'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x':
            if (!hex(i + 1, 2, value)) {
                return false;
            }
            // This escape stands for one raw byte, whereas the u and U escapes name a code point
            // that is encoded as UTF-8. The index is left on the last digit, because the loop's
            // own increment steps past it.
            out += char(value);
            i += 2;
            break;
        case 'u':
        case 'U': {
            const std::size_t digits = e == 'u' ? 4 : 8;
            if (!hex(i + 1, digits, value)) {
                return false;
            }
            appendUtf8(value, out);
            i += digits;
            break;
        }
        default: return false;
        }
    }
    // The text ended before a closing quote.
    return false;
}

// The fields of a record's head ("uid=0 pid=7 op=x name=\"a b\" port=\"1\"")
// as texts; a value that was cut is left out.
std::map<std::string, std::string> headFields(const std::string &head)
{
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < head.size()) {
        while (at < head.size() && head[at] == ' ') {
            ++at;
        }
        const std::size_t eq = head.find('=', at);
        // Trailing words without "=" end the reading as well, so a whole message such as "op=x
        // name=\"a\" ok" can be passed in and yields the fields of its head.
        if (eq == std::string::npos || head[at] == '"') {
            break; // a quoted name: no field this reading needs
        }
        const std::string name = head.substr(at, eq - at);
        at = eq + 1;
        std::string value;
        if (at < head.size() && head[at] == '"') {
            if (!unquote(head, at, value)) {
                // For a cut value `at` already stands on the ellipsis, so going to the next space
                // steps over it and the following fields are still read.
                const std::size_t next = head.find(' ', at);
                at = next == std::string::npos ? head.size() : next;
                continue;
            }
        } else {
            const std::size_t end = head.find(' ', at);
            value = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? head.size() : end;
        }
        // When a name occurs twice, the later value replaces the earlier one.
        fields[name] = value;
    }
    return fields;
}

// Where `what` first stands outside the quoted values of `text` (a caller's
// text never counts), npos when it does not.
std::size_t unquotedFind(const std::string &text, const std::string &what)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (quoted) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // quoted part. With name="a\" 补记：" the mark is still inside the quotes and is not
            // found.
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                quoted = false;
            }
        } else if (text[i] == '"') {
            quoted = true;
        } else if (text.compare(i, what.size(), what) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// A field whose value was cut is missing from the map and so gets the fallback, just like one the
// record never named.
std::string fieldOr(const std::map<std::string, std::string> &fields, const char *name, const char *fallback)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string(fallback) : found->second;
}

// True when the stored rule is the one the record's add asked for (a field
// the record does not name had the request's default).
bool ruleIsTheChange(const platform::FirewallRule &rule, const std::map<std::string, std::string> &fields)
{
    // Protocol, direction and action are compared without case; a protocol other than tcp or udp
    // counts as the "any" number. A description that was cut in the record reads as "", so a
    // stored rule with a description does not match and the outcome is given as unknown.
    const std::string protocol = LowerAscii(fieldOr(fields, "protocol", "tcp"));
    const std::uint32_t protocolNumber = protocol == "tcp"   ? platform::kFwProtocolTcp
                                         : protocol == "udp" ? platform::kFwProtocolUdp
                                                             : platform::kFwProtocolAny;
    const bool out = LowerAscii(fieldOr(fields, "direction", "in")) == "out";
    const bool block = LowerAscii(fieldOr(fields, "action", "allow")) == "block";
    return rule.localPorts == fieldOr(fields, "port", "") && rule.description == fieldOr(fields, "description", "") &&
           rule.applicationName == fieldOr(fields, "app", "") && rule.protocol == protocolNumber &&
           rule.direction == (out ? platform::kFwDirectionOut : platform::kFwDirectionIn) &&
           rule.action == (block ? platform::kFwActionBlock : platform::kFwActionAllow);
}

// True when the value read back (RegistryGet's "data") is what the record's
// set asked for, as the record says it.
bool valueIsTheChange(const Json::Value &stored, const std::map<std::string, std::string> &fields)
{
    const auto asked = fields.find("data");
    // A record without data matches only a stored empty string, not a number or a list.
    if (asked == fields.end()) {
        return stored.isString() && stored.asString().empty();
    }
    // The record holds text, so a stored number 5 matches "5". Other kinds of value are compared
    // through their compact JSON form.
    if (stored.isString() || stored.isNumeric()) {
        return stored.asString() == asked->second;
    }
    return WriteJsonCompact(stored) == asked->second;
}

// The store and the thing in it a change acts on ("firewall|NAME",
// "registry|HIVE\KEY"), compared without case; "" for a change of no store.
std::string changeTarget(const std::map<std::string, std::string> &fields)
{
    const std::string op = fieldOr(fields, "op", "");
    if (op.compare(0, 9, "firewall.") == 0 && fields.count("name")) {
        return "firewall|" + LowerAscii(fields.at("name"));
    }
    // A read is left out because it changes nothing. The value name is not part of the target, so
    // changes to two different values of one key count as the same target, which leads to
    // "unknown" rather than to a wrong statement.
    if (op.compare(0, 9, "registry.") == 0 && op != "registry.get" && fields.count("hive") && fields.count("key")) {
        return "registry|" + LowerAscii(fields.at("hive") + "\\" + NormalizeRegKey(fields.at("key")));
    }
    return std::string();
}

// tm_year counts from 1900 and tm_mon from 0. The text becomes part of the audit file's name and
// of the key that late records are matched by.
std::string dayName(const std::tm &tm)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buffer;
}

} // namespace

// Makes one pass with at most one open record per thread: a start record opens it, a later message
// of that thread beginning with the same head closes it. Open records carry over from one text to
// the next, so a change begun before midnight can be closed by the next day's file; this is why
// the texts must come oldest first.
std::vector<UnfinishedChange> FindUnfinishedChanges(const std::vector<std::pair<std::string, std::string>> &dayTexts)
{
    std::map<std::string, UnfinishedChange> pending; // by thread
    std::vector<UnfinishedChange> orphans;
    // Consulted only after the whole pass, because a late record stands after the record it names,
    // possibly in a later file.
    std::set<std::string> completed; // "day time tN" of records completed late
    for (const auto &dayText : dayTexts) {
        const std::string &text = dayText.second;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            std::string time, thread, message;
            if (!splitLine(line, time, thread, message)) {
                continue;
            }
            const auto open = pending.find(thread);
            // The mark counts only outside quotes, so a name or description containing it cannot
            // complete another record. A message ending in the start mark is treated as a start,
            // whatever else it holds.
            const std::size_t late = endsWith(message, kStartMark) ? std::string::npos : unquotedFind(message, kLateMark);
            if (late != std::string::npos) {
                // "<head> 补记：YYYYMMDD HH:MM:SS.mmm tN …": that record is done.
                const std::size_t from = late + std::string(kLateMark).size();
                // Cuts out the key between the mark and the space after the thread digits. From "…
                // 补记：DAY TIME t42 开始的…" it takes "DAY TIME t42", the same form that is built for
                // the lookup at the end.
                const std::size_t mark = message.find(" t", from);
                const std::size_t tEnd = mark == std::string::npos ? mark : message.find(' ', mark + 2);
                completed.insert(message.substr(from, tEnd == std::string::npos ? std::string::npos : tEnd - from));
                // A late record also begins with a head, so without this step it could close an
                // open record of the thread that wrote it.
                continue;
            }
            if (endsWith(message, kStartMark)) {
                if (open != pending.end()) {
                    // A thread records one change at a time: the earlier one
                    // never got its result (its process ended, or the line was lost).
                    orphans.push_back(open->second);
                }
                UnfinishedChange change;
                change.day = dayText.first;
                change.time = time;
                change.thread = thread;
                change.head = message.substr(0, message.size() - std::string(kStartMark).size());
                pending[thread] = change;
            } else if (open != pending.end() && message.compare(0, open->second.head.size() + 1,
                                                                open->second.head + " ") == 0) {
                // The comparison includes the space after the head, so a head ending in "a=1" is
                // not closed by a message with "a=12". Success and failure both close the record.
                pending.erase(open);
            }
        }
    }
    // What is still open after the last line has no result in the texts given.
    for (const auto &entry : pending) {
        orphans.push_back(entry.second);
    }
    std::vector<UnfinishedChange> unfinished;
    for (const UnfinishedChange &change : orphans) {
        if (!completed.count(change.day + " " + change.time + " t" + change.thread)) {
            unfinished.push_back(change);
        }
    }
    return unfinished;
}

// Asks the live store, so the answer describes the present and not the moment of the change. The
// caller has to rule out a later change of the same target first.
std::string UnfinishedChangeOutcome(const std::string &head)
{
    const std::map<std::string, std::string> fields = headFields(head);
    const auto field = [&fields](const char *name, bool &present) {
        const auto found = fields.find(name);
        present = found != fields.end();
        return present ? found->second : std::string();
    };
    bool hasOp = false, hasName = false;
    const std::string op = field("op", hasOp);
    const std::string name = field("name", hasName);
    if ((op == "firewall.addRule" || op == "firewall.removeRule") && hasName) {
        platform::FirewallRule rule;
        const platform::Error err = platform::Firewall::findRule(name, rule);
        // "Not found" is a valid answer, the rule being absent; other errors mean that the store
        // told nothing.
        if (err != platform::kOk && err != platform::kFileNotFound) {
            return "防火墙规则存储无法读取，结果未知";
        }
        const bool there = err == platform::kOk;
        if (op == "firewall.addRule") {
            // A rule of the same name may have been there before the add, so the name alone does
            // not prove that the add was done.
            if (there && !ruleIsTheChange(rule, fields)) {
                return "存储中此名的规则不是此更改所加，结果未知";
            }
            return there ? "存储中有此规则" : "存储中没有此规则，更改未做";
        }
        return there ? "存储中仍有此规则，更改未做" : "存储中已没有此规则";
    }
    if (op == "registry.set" || op == "registry.delete") {
        // Only fields the record names are passed on, so an absent "view" or "value" stays absent
        // for RegistryGet.
        Json::Value args(Json::objectValue);
        for (const char *member : {"hive", "key", "value", "view"}) {
            bool present = false;
            const std::string value = field(member, present);
            if (present) {
                args[member] = value;
            }
        }
        Json::Value data;
        std::uint32_t err = 0;
        std::string msg;
        const bool valueThere = svccmd::RegistryGet(args, data, err, msg);
        // A missing key and a missing value share one error code and are told apart by the message
        // text. This literal must stay equal to the one RegistryGet sets when the key cannot be
        // opened.
        const bool keyThere = valueThere || msg != "RegOpenKeyEx failed";
        if (!valueThere && err != platform::kFileNotFound) {
            return "注册表存储无法读取，结果未知";
        }
        if (op == "registry.set") {
            if (valueThere && !valueIsTheChange(data["data"], fields)) {
                return "存储中此值不是此更改所设，结果未知";
            }
            return valueThere ? "存储中有此值" : "存储中没有此值，更改未做";
        }
        // A delete that names a value is judged by the value, one without by the key itself.
        if (args.isMember("value")) {
            return valueThere ? "存储中仍有此值，更改未做" : "存储中已没有此值";
        }
        return keyThere ? "存储中仍有此键，更改未做" : "存储中已没有此键";
    }
    // Reached by operations of other kinds, and by firewall changes whose name is missing or was
    // cut.
    return "无法从存储判断是否已做";
}

// Runs through the same lines until it meets the change's own start record and looks for the
// target only after it. For an add of rule "Web", a later remove of "web" gives true, since
// targets are compared in lower case.
bool ChangedAgainLater(const std::vector<std::pair<std::string, std::string>> &dayTexts, const UnfinishedChange &change)
{
    const std::string target = changeTarget(headFields(change.head));
    if (target.empty()) {
        return false;
    }
    bool after = false;
    for (const auto &dayText : dayTexts) {
        const std::string &text = dayText.second;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            std::string time, thread, message;
            if (!splitLine(line, time, thread, message)) {
                continue;
            }
            // Day, time and thread together with the start mark identify the change's own record;
            // lines up to and including it are passed over.
            if (!after) {
                after = dayText.first == change.day && time == change.time && thread == change.thread &&
                        endsWith(message, kStartMark);
                continue;
            }
            // The change's own result names the same target but is no further change.
            const bool ownResult = thread == change.thread && message.compare(0, change.head.size() + 1,
                                                                              change.head + " ") == 0;
            // Late records are passed over because they repeat the head of an old change without
            // making one.
            if (!ownResult && unquotedFind(message, kLateMark) == std::string::npos &&
                changeTarget(headFields(message)) == target) {
                return true;
            }
        }
    }
    return false;
}

int RecordUnfinishedChanges()
{
    const std::string dir = GetSvcLogDir();
    if (dir.empty()) {
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::vector<std::pair<std::string, std::string>> dayTexts;
    // The earlier day comes first, and within a day the rotated part before the current file,
    // which gives the oldest-first order the search depends on.
    for (const std::time_t when : {now - 24 * 3600, now}) {
        std::tm tm {};
        localtime_r(&when, &tm);
        const std::string day = dayName(tm);
        // The last rotated part, then the current file.
        for (const char *part : {".1.log", ".log"}) {
            std::string text;
            // A part that does not exist or cannot be read is left out, and the search goes on
            // with the others. Both parts of a day carry the same day text, so a record keeps its
            // key when its file is rotated.
            if (platform::readWholeFile(platform::joinPath(dir, "audit-" + day + part), text, kMaxAuditBytes) ==
                platform::kOk) {
                dayTexts.emplace_back(day, std::move(text));
            }
        }
    }
    int written = 0;
    // The texts were loaded before this loop, so the lines written in it do not influence the
    // records still to be handled.
    for (const UnfinishedChange &change : FindUnfinishedChanges(dayTexts)) {
        // What the store holds now tells nothing of a change that a later
        // one of the same thing followed (its result was lost, the service ran on).
        const std::string outcome = ChangedAgainLater(dayTexts, change) ? std::string("此后同一目标另有更改，结果未知")
                                                                        : UnfinishedChangeOutcome(change.head);
        // The part from the mark to the thread number is what FindUnfinishedChanges reads back at
        // the next start. Changing its spacing or order would make the same record be reported
        // again.
        WriteSvcAudit("%s 补记：%s %s t%s 开始的更改未记录结果；%s", change.head.c_str(), change.day.c_str(),
                      change.time.c_str(), change.thread.c_str(), outcome.c_str());
        ++written;
    }
    return written;
}
