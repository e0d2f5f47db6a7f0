/*
 * Binds the shared catalogue code to the theme kind and adds the test for updates. Store passes
 * fetches and downloads on to StoreBase, and most free functions forward with themeKind(). The
 * versions are handled here: installedVersion reads the record in the theme's folder, and
 * hasUpdate compares it with the catalogue entry.
 */
#include "dovrel/settings/stores/ThemeStore.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/settings/SettingsHelpers.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace theme_store {

using catalogue::themeKind;

namespace {
// The install record is a few hundred bytes; anything far larger is not one.
const qint64 kMaxRecordBytes = 1024 * 1024;
} // namespace

Store::Store() : catalogue::StoreBase(themeKind()) {}

void Store::fetchThemes(std::function<void(bool, const QVector<ThemeInfo> &, const QString &)> done)
{
    startFetch(std::move(done));
}

void Store::downloadTheme(const ThemeInfo &theme, std::function<void(int, int)> progress,
                          std::function<void(bool, const QString &)> finished)
{
    startDownload(theme, std::move(progress), std::move(finished));
}

QString baseUrl()
{
    return catalogue::baseUrl();
}

bool httpGet(const QString &url, QByteArray *body, QString *error)
{
    return catalogue::httpGet(themeKind(), url, body, error);
}

bool isSafeStorePath(const QString &path)
{
    return catalogue::isSafeStorePath(path);
}

bool parseIndex(const QByteArray &document, QVector<ThemeInfo> *themes, QString *error)
{
    return catalogue::parseIndex(themeKind(), document, themes, error);
}

QString fileUrl(const QString &id, const QString &path)
{
    return catalogue::fileUrl(themeKind(), id, path);
}

QString coverUrl(const ThemeInfo &theme)
{
    return catalogue::coverUrl(themeKind(), theme);
}

bool saveFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return catalogue::saveFile(themeKind(), path, bytes, error);
}

QString themesRoot()
{
    return themeKind().installRoot();
}

QString themeDir(const QString &id)
{
    return catalogue::entryDir(themeKind(), id);
}

QString coverPath(const QString &id)
{
    return catalogue::coverPath(themeKind(), id);
}

bool isInstalled(const ThemeInfo &theme)
{
    return catalogue::isInstalled(themeKind(), theme);
}

QString installedVersion(const ThemeInfo &theme)
{
    QByteArray record;
    // An empty id is refused before a path is built from it. A record that cannot be read ends the
    // same way, with an empty version.
    if (theme.id.isEmpty() || !readWholeFile(themeDir(theme.id) + QStringLiteral("/.server.json"), record,
                                             kMaxRecordBytes)) {
        return QString();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(record);
    if (!doc.isObject()) {
        return QString();
    }
    const QJsonValue version = doc.object().value(QStringLiteral("version"));
    // Only a JSON string counts: a record with "version": 2 gives an empty version, just like one
    // without the field.
    return version.isString() ? version.toString().trimmed() : QString();
}

bool hasUpdate(const ThemeInfo &theme)
{
    // Tested first so that the record is read from disk only for an installed theme whose
    // catalogue version is known.
    if (!isInstalled(theme) || theme.version.isEmpty()) {
        return false;
    }
    const QString installed = installedVersion(theme);
    // An installed theme without a readable version reports no update, and neither does one whose
    // version equals the catalogue's.
    return !installed.isEmpty() && compareVersions(theme.version, installed) > 0;
}

} // namespace theme_store
