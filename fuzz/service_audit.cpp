// An audit file as the service reads it when it starts: the records of
// changes without a result found, whether a later record changes the same
// thing, and for each what the stores (redirected into the private world of
// this process) hold of it.
// What it promises, judged by the service's own audit writer: once the start
// has written the results it found missing (the input is the day's audit),
// the audit as it is then has no record without its result, so the next
// start writes none again. Judged are the records in the form the service
// writes them (a time "HH:MM:SS.mmm", a thread number, a head of printable
// UTF-8 whose quoted values are closed and that holds no result's mark
// " 补记：" of its own): the writer escapes anything else,
// so the result of a damaged record names it otherwise. An audit whose last
// line was cut short (no line end) is judged too: the writer ends that line
// before it appends.
#include "FuzzSupport.h"

#include "service/SvcLog.h"
#include "service/host/UnfinishedChanges.h"

#include <QString>

#include <ctime>
#include <regex>

namespace service_audit_target {

namespace {

std::string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y%m%d", &tm);
    return buffer;
}

// The day's audit as the start reads it: the last rotated part, then the current file.
std::vector<std::pair<std::string, std::string>> auditOf(const std::string &folder, const std::string &day)
{
    std::vector<std::pair<std::string, std::string>> parts;
    for (const char *part : {".1.log", ".log"}) {
        std::string text;
        if (dvfuzz::readFileText(folder + "/audit-" + day + part, text)) {
            parts.emplace_back(day, text);
        }
    }
    return parts;
}

// Whether every quoted value of a record's head is closed ("\\" escapes inside).
bool quotesClosed(const std::string &head)
{
    bool quoted = false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (quoted && head[i] == '\\') {
            ++i;
        } else if (head[i] == '"') {
            quoted = !quoted;
        }
    }
    return !quoted;
}

// Whether the record is in the form the service writes (see above).
bool writtenByTheService(const UnfinishedChange &change)
{
    static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}");
    static const std::regex thread("[0-9]+");
    for (const char c : change.head) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return std::regex_match(change.time, time) && std::regex_match(change.thread, thread) &&
           QString::fromUtf8(change.head.data(), int(change.head.size())).toUtf8().toStdString() == change.head &&
           quotesClosed(change.head) && change.head.find(" 补记：") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::pair<std::string, std::string>> days = {{"20250101", text}};
    for (const UnfinishedChange &change : FindUnfinishedChanges(days)) {
        if (!ChangedAgainLater(days, change)) {
            UnfinishedChangeOutcome(change.head);
        }
    }

    const std::string folder = GetSvcLogDir();
    if (folder.empty()) {
        return 0;
    }
    dvfuzz::emptyFolder(folder);
    const std::string day = today();
    if (!dvfuzz::writeFile(folder + "/audit-" + day + ".log", data, size)) {
        return 0;
    }
    RecordUnfinishedChanges();
    if (today() == day) { // not across midnight
        const std::vector<std::pair<std::string, std::string>> audit = auditOf(folder, day);
        std::vector<UnfinishedChange> left;
        for (const UnfinishedChange &change : FindUnfinishedChanges(audit)) {
            if (writtenByTheService(change)) {
                left.push_back(change);
            }
        }
        if (!left.empty()) {
            dvfuzz::broken("service_audit", "a result the start wrote does not complete its record: " +
                                                left.front().day + " " + left.front().time + " t" +
                                                left.front().thread + " " + left.front().head + "\nthe audit:\n" +
                                                (audit.empty() ? std::string() : audit.back().second));
        }
    }
    dvfuzz::emptyFolder(folder);
    return 0;
}

} // namespace service_audit_target
