#pragma once
// The online catalogue of screen-saver presets: listing with cached covers,
// download into the preset's own folder below <data>/Glimra, the installed
// test. A preset is applied by the settings page, not here.
#include "dovrel/settings/stores/CatalogueStore.h"

namespace saver_store {

using Preset = catalogue::CatalogueEntry;
using PresetFile = catalogue::CatalogueFile;

// Owned by the settings page; its workers run detached and post their
// results to the GUI thread while the store lives.
class Store : public catalogue::StoreBase {
public:
    Store();

    // Virtual so that the page's tests can answer by hand.
    virtual void fetchPresets(std::function<void(bool ok, const QVector<Preset> &presets, const QString &error)> done);
    virtual void downloadPreset(const Preset &preset, std::function<void(int done, int total)> progress,
                                std::function<void(bool ok, const QString &error)> finished);
};

// A value under HKEY_CURRENT_USER\Software\VXGlimra as text; empty when missing.
QString readSaverSetting(const QString &name);

QString baseUrl();
bool httpGet(const QString &url, QByteArray *body, QString *error);
bool isSafeStorePath(const QString &path);
bool parseIndex(const QByteArray &document, QVector<Preset> *presets, QString *error);
QString fileUrl(const QString &id, const QString &path);
QString coverUrl(const Preset &preset);
bool saveFile(const QString &path, const QByteArray &bytes, QString *error);
QString installRoot();
QString presetDir(const QString &id);
QString coverPath(const QString &id);
bool isInstalled(const Preset &preset);

} // namespace saver_store
