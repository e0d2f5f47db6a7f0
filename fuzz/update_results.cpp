// What the updater hands the desktop program after a run: the check's result
// "last-check.json" (the updater writes it from the publisher's signed
// manifest) and the version history "history.json" (the publisher's text, as
// the updater took it). The first byte says which:
//   'C': the fields of a check, each a chunk, written by the updater's writer
//        and read by the desktop's reader. Promise: the desktop reads every
//        field as the updater meant it.
//   'H': a history text. Promise: the desktop lists a history exactly when
//        the updater takes the text and it names a version, and lists the
//        same versions the updater read.
//   else: the rest as a damaged "last-check.json" for the desktop's reader.
#include "FuzzSupport.h"

#include "dovrel/shell/update/UpdateClient.h"
#include "shared/update/UpdateHistory.h"
#include "shared/update/Version.h"
#include "updater/check/CheckResult.h"

#include <QFile>

namespace update_results_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("update_results", what);
    }
}

std::string g_lastCheck;
std::string g_history;

// Text the writer keeps as it is: valid UTF-8 (bytes that are not are
// written as replacement characters, as the reader would show them anyway).
bool isUtf8(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size())).toUtf8() ==
           QByteArray(bytes.data(), int(bytes.size()));
}

QString qs(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

void checkResult(const std::uint8_t *data, std::size_t size)
{
    updater::ManifestCheck result;
    const std::string flags = dvfuzz::takeChunk(data, size);
    result.ok = !flags.empty() && (flags[0] & 1);
    result.available = !flags.empty() && (flags[0] & 2);
    result.manifest.version = dvfuzz::takeChunk(data, size);
    result.reason = dvfuzz::takeChunk(data, size);
    const std::string notes = dvfuzz::takeChunk(data, size);
    if (!notes.empty()) {
        result.manifest.notes["zh-CN"] = notes;
    }
    update_engine::parseVersion(dvfuzz::takeChunk(data, size), result.installedVersion);
    const std::string text = updater::checkResultText(result);
    check(dvfuzz::writeFile(g_lastCheck, text), "cannot write last-check.json");
    UpdateCheckResult read;
    check(readLastCheckResult(read), "the desktop cannot read the check result the updater wrote");
    check(read.ok == result.ok && read.available == result.available, "a flag reads otherwise");
    check(read.installed == qs(update_engine::formatVersion(result.installedVersion)),
          "the installed version reads otherwise");
    const std::pair<const std::string *, const QString *> fields[] = {
        {&result.manifest.version, &read.version}, {&result.reason, &read.reason}, {&notes, &read.notes}};
    for (const auto &field : fields) {
        if (isUtf8(*field.first)) {
            check(*field.second == qs(*field.first), "a text field reads otherwise: " + text);
        }
    }
}

void checkHistory(const std::string &text)
{
    std::vector<update_engine::HistoryVersion> taken;
    const bool updaterTakes = update_engine::parseUpdateHistory(text, taken);
    check(dvfuzz::writeFile(g_history, text), "cannot write history.json");
    UpdateHistoryList listed;
    const bool desktopLists = parseHistoryJson(historyJsonPath(), listed);
    check(desktopLists == (updaterTakes && !taken.empty()),
          updaterTakes ? "the desktop lists no history for a text the updater took"
                       : "the desktop lists a history the updater refused");
    if (!desktopLists) {
        return;
    }
    check(std::size_t(listed.size()) == taken.size(), "the desktop lists another number of versions");
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const UpdateHistoryEntry &e = listed.at(int(i));
        check(!e.version.isEmpty(), "a listed version is empty");
        check(e.version == qs(taken[i].version) && e.date == qs(taken[i].date) && e.notes == qs(taken[i].notes),
              "a listed version differs from the one the updater read");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    g_lastCheck = QFile::encodeName(lastCheckJsonPath()).toStdString();
    g_history = QFile::encodeName(historyJsonPath()).toStdString();
    if (!dvfuzz::seedOutputFolder().empty()) {
        const auto chunk = [](const std::string &s) {
            return std::string(1, char(s.size() & 0xff)) + char(s.size() >> 8) + s;
        };
        dvfuzz::writeSeed("check-available", "C" + chunk("\x03") + chunk("3.2.0.7") + chunk("") +
                                                 chunk("修复了桌面图标\n\"更快\"") + chunk("3.1.0.20"));
        dvfuzz::writeSeed("check-latest", "C" + chunk("\x01") + chunk("3.1.0.20") + chunk("already latest") +
                                              chunk("") + chunk("3.1.0.20"));
        const std::string history =
            R"({"versions":[{"version":"3.2.0.7","date":"2026-11-02","notes":"修复\n更快"},)"
            R"({"version":"3.1.0.20","date":"2026-09-30"},{"notes":"no version"}]})";
        dvfuzz::writeSeed("history", "H" + history);
        dvfuzz::writeSeed("history-bom-comment", "H\xEF\xBB\xBF// from the publisher\n" + history + "\n");
        dvfuzz::writeSeed("damaged-result", R"(R{"ok":true,"available":1,"version":["3"],"notes":null})");
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const char kind = char(data[0]);
    const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (kind == 'C') {
        checkResult(data + 1, size - 1);
    } else if (kind == 'H') {
        checkHistory(rest);
    } else if (dvfuzz::writeFile(g_lastCheck, rest)) {
        UpdateCheckResult read;
        readLastCheckResult(read);
    }
    return 0;
}

} // namespace update_results_target
