#pragma once
// The online catalogue of themes: listing with cached covers, install into
// <data>/themes/<id> through a staging folder and a swap with an install
// record ".server.json", the installed version and the update test.
#include "dovrel/settings/stores/CatalogueStore.h"

namespace theme_store {

using ThemeInfo = catalogue::CatalogueEntry;
using ThemeFile = catalogue::CatalogueFile;

// Owned by the appearance page; its workers run detached and post their
// results to the GUI thread while the store lives.
class Store : public catalogue::StoreBase {
public:
    Store();

    void fetchThemes(std::function<void(bool ok, const QVector<ThemeInfo> &themes, const QString &error)> done);
    void downloadTheme(const ThemeInfo &theme, std::function<void(int done, int total)> progress,
                       std::function<void(bool ok, const QString &error)> finished);
};

QString baseUrl();
bool httpGet(const QString &url, QByteArray *body, QString *error);
bool isSafeStorePath(const QString &path);
bool parseIndex(const QByteArray &document, QVector<ThemeInfo> *themes, QString *error);
QString fileUrl(const QString &id, const QString &path);
QString coverUrl(const ThemeInfo &theme);
bool saveFile(const QString &path, const QByteArray &bytes, QString *error);
QString themesRoot();
QString themeDir(const QString &id);
QString coverPath(const QString &id);
bool isInstalled(const ThemeInfo &theme);

// The trimmed "version" of the theme's install record; empty without one.
QString installedVersion(const ThemeInfo &theme);

// Installed, both versions known and the catalogue's newer.
bool hasUpdate(const ThemeInfo &theme);

} // namespace theme_store
