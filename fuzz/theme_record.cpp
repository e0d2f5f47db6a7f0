// The theme store's install record ".server.json" beside an installed
// theme, as the appearance page reads it for the installed version and the
// update test. The input's first chunk is the catalogue's version, the rest
// the record. What it promises: the version an install wrote reads back
// trimmed, through the store's own writer of the record; the update test
// says "newer" only for a theme whose record has a version the catalogue's
// exceeds; and for plain dotted versions ("1.2.3", each part at most
// 1,000,000) the store compares as the updater's version reader does.
#include "FuzzSupport.h"

#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/stores/ThemeStore.h"
#include "shared/update/Version.h"

#include <QRegularExpression>

namespace theme_record_target {

namespace {

const QString kId = QStringLiteral("fuzz-theme");

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("theme_record", what);
    }
}

bool plainVersion(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6}){0,3}$"));
    if (!form.match(text).hasMatch()) {
        return false;
    }
    for (const QString &part : text.split(QLatin1Char('.'))) {
        if (part.toInt() > 1000000) {
            return false;
        }
    }
    return true;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    if (!dvfuzz::seedOutputFolder().empty()) {
        theme_store::ThemeInfo theme;
        theme.id = kId;
        theme.version = QStringLiteral("1.2.0");
        theme.files.append({QStringLiteral("index.html"), 10, QString(64, QLatin1Char('a'))});
        const QByteArray record = catalogue::installRecord(theme);
        dvfuzz::writeSeed("record", std::string("\x06\x00" "1.10.0", 8) + record.toStdString());
        dvfuzz::writeSeed("four-parts", std::string("\x07\x00" "1.2.3.5", 9) + "{\"version\":\"1.2.3.4\"}");
        dvfuzz::writeSeed("padded", std::string("\x05\x00" "2.0.0", 7) + "{\"version\":\" 1.9 \"}");
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace theme_store;
    const QString catalogueVersion = QString::fromStdString(dvfuzz::takeChunk(data, size));
    const std::string record(reinterpret_cast<const char *>(data), size);
    ThemeInfo theme;
    theme.id = kId;
    theme.version = catalogueVersion;
    theme.entry = QStringLiteral("index.html");
    theme.files.append({QStringLiteral("index.html"), 4, QString()});
    const QString dir = themeDir(kId);
    dvfuzz::writeFile((dir + QStringLiteral("/index.html")).toStdString(), "page");
    if (!dvfuzz::writeFile((dir + QStringLiteral("/.server.json")).toStdString(), record)) {
        return 0;
    }
    const QString installed = installedVersion(theme);
    check(installed == installed.trimmed(), "an installed version is not trimmed");
    if (hasUpdate(theme)) {
        check(!installed.isEmpty() && compareVersions(catalogueVersion, installed) > 0,
              "an update is offered without a newer version");
    }
    if (plainVersion(catalogueVersion) && plainVersion(installed)) {
        update_engine::Version a;
        update_engine::Version b;
        check(update_engine::parseVersion(catalogueVersion.toStdString(), a) &&
                  update_engine::parseVersion(installed.toStdString(), b),
              "the updater does not read a plain version");
        check(sign(compareVersions(catalogueVersion, installed)) == sign(update_engine::compareVersions(a, b)),
              "the store and the updater order two versions otherwise");
    }

    // The record an install writes for the catalogue's version.
    ThemeInfo written = theme;
    written.version = QString::fromUtf8(record.data(), int(std::min<std::size_t>(record.size(), 40)));
    check(dvfuzz::writeFile((dir + QStringLiteral("/.server.json")).toStdString(),
                            catalogue::installRecord(written).toStdString()),
          "the record cannot be written");
    check(installedVersion(written) == written.version.trimmed(), "an install's version reads back otherwise");
    return 0;
}

} // namespace theme_record_target
