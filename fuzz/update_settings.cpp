// The updater's reading of the shared settings file: every key of its
// "[update]" section, and its one write (the skipped version). What the write
// promises: the updater reads the version it wrote, every other key of its
// own reads as before, and the desktop program, the other reader of the file,
// reads the version under "update/skipped-version" and every other key it
// read before with the same value. The desktop's reader is the judge.
// A write refused leaves the file as it was, and is refused only where no
// edit could keep the file's keys: where the desktop reads the text, and
// reads it with a section "[update]" holding the version added at its end
// as the text's keys and the version, a safe edit was there to make.
// A file Qt's writer makes of keys and values the fuzz bytes make: the
// updater reads every text of its section as Qt reads it ("@@beta" is
// "@beta"), and its write is never refused there.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtIniJudge.h"

#include "dovrel/core/data/SettingsFileFormat.h"
#include "shared/update/settings/UpdateSettings.h"

#include <map>

namespace update_settings_target {

namespace {

std::string g_file;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("update_settings", what);
    }
}

const char *const kKeys[] = {"channel", "cid", "skipped-version", "auto-check", "server"};
const char kFallback[] = "\x01" "fallback";
const char kVersion[] = "1.2.3.4";

bool readText(const std::string &path, QByteArray &out)
{
    std::string text;
    if (!dvfuzz::readFileText(path, text)) {
        return false;
    }
    out = QByteArray::fromStdString(text);
    return true;
}

// Whether the desktop reads the text with a section "[update]" holding the
// version added at its end as the keys it read before and the version. A
// NUL tail (the run of NUL bytes, blanks and line breaks at the end, when it
// holds a NUL byte) is no part of the text: the section takes its place.
bool appendedWriteKeeps(const QByteArray &text, const QSettings::SettingsMap &desk)
{
    QByteArray candidate = text;
    int tail = candidate.size();
    bool nul = false;
    for (; tail > 0 && QByteArray::fromRawData("\0 \t\r\n", 5).contains(candidate.at(tail - 1)); --tail) {
        nul = nul || candidate.at(tail - 1) == '\0';
    }
    if (nul) {
        candidate.truncate(tail);
    }
    const QByteArray eol = text.contains("\r\n") ? "\r\n" : "\n";
    candidate += eol + "[update]" + eol + "skipped-version=" + kVersion + eol;
    QSettings::SettingsMap expected = desk;
    expected.insert(QStringLiteral("update/skipped-version"), QString::fromLatin1(kVersion));
    QSettings::SettingsMap read;
    if (!readSettingsText(candidate, read) || read.size() != expected.size()) {
        return false;
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto found = read.constFind(it.key());
        if (found == read.cend() || found->userType() != it->userType() || *found != *it) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    g_file = dvfuzz::privatePath("scratch/dvconfig.dat");
    return 0;
}

namespace {

// The updater's read and write of one file; `qtWrote` for a file of Qt's
// writer, whose texts the updater reads as Qt does.
void judgeFile(const QByteArray &text, bool qtWrote)
{
    using namespace update_engine;
    if (!dvfuzz::writeFile(g_file, text.toStdString())) {
        return;
    }
    std::map<std::string, std::string> before;
    for (const char *key : kKeys) {
        before[key] = readUpdateSetting(g_file, key, kFallback);
    }
    if (qtWrote) {
        const QSettings::SettingsMap qt = dvfuzz::qtIniReads(text);
        for (const char *key : kKeys) {
            const QVariant value = qt.value(QStringLiteral("update/") + QLatin1String(key));
            if (value.userType() == QMetaType::QString) {
                check(before[key] == value.toString().toStdString(),
                      std::string("the updater reads ") + key + " as \"" + before[key] + "\", Qt as \"" +
                          value.toString().toStdString() + "\"");
            }
        }
    }
    QSettings::SettingsMap desk;
    const bool deskReads = readSettingsText(text, desk);
    if (!writeUpdateSetting(g_file, kVersion)) {
        check(!qtWrote, "the updater refused to save the skipped version in a file Qt wrote");
        QByteArray kept;
        check(readText(g_file, kept) && kept == text, "a refused write changed the file");
        check(!deskReads || !appendedWriteKeeps(text, desk),
              "the updater refused to save the skipped version where a section added at the end keeps every key");
        return;
    }
    check(readUpdateSetting(g_file, "skipped-version", std::string()) == kVersion,
          "the updater does not read back the version it wrote");
    for (const char *key : kKeys) {
        if (std::string(key) != "skipped-version") {
            check(readUpdateSetting(g_file, key, kFallback) == before[key], "the write changed another key");
        }
    }
    QByteArray written;
    check(readText(g_file, written), "the written file cannot be read");
    QSettings::SettingsMap after;
    check(readSettingsText(written, after), "the desktop refuses the file the updater wrote");
    check(after.value(QStringLiteral("update/skipped-version")).toString() == QLatin1String(kVersion),
          "the desktop does not read the version the updater wrote");
    if (!deskReads) {
        return;
    }
    for (auto it = desk.cbegin(); it != desk.cend(); ++it) {
        if (it.key() == QLatin1String("update/skipped-version")) {
            continue;
        }
        const auto found = after.constFind(it.key());
        check(found != after.cend(), "the desktop lost a key at the updater's write");
        check(found->userType() == it->userType() && *found == *it,
              "the desktop reads another value of a key the updater did not write");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    judgeFile(QByteArray(reinterpret_cast<const char *>(data), int(size)), false);
    dvfuzz::ByteSource bytes(data, size);
    QStringList names;
    for (const char *key : kKeys) {
        names << QLatin1String(key);
    }
    judgeFile(dvfuzz::qtIniWrites(dvfuzz::generatedSettings(
                  bytes, {QStringLiteral("update"), QStringLiteral("update"), QString(), QStringLiteral("desk")}, names)),
              true);
    return 0;
}

} // namespace update_settings_target
