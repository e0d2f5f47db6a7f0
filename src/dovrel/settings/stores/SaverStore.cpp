/*
 * Binds the shared catalogue code to the screen-saver kind, so that callers need not pass it.
 * Store hands its fetches and downloads to StoreBase, which got the kind in the constructor, and
 * the free functions forward to their catalogue namesakes with the same kind. No state is kept
 * here.
 */
#include "dovrel/settings/stores/SaverStore.h"

#include "dovrel/settings/system/HkcuValues.h"

namespace saver_store {

using catalogue::saverKind;

Store::Store() : catalogue::StoreBase(saverKind()) {}

void Store::fetchPresets(std::function<void(bool, const QVector<Preset> &, const QString &)> done)
{
    startFetch(std::move(done));
}

void Store::downloadPreset(const Preset &preset, std::function<void(int, int)> progress,
                           std::function<void(bool, const QString &)> finished)
{
    startDownload(preset, std::move(progress), std::move(finished));
}

// Reads the registry on each call, so a changed value is seen the next time.
QString readSaverSetting(const QString &name)
{
    return dovrel::readHkcuString(QStringLiteral("Software\\VXGlimra"), name);
}

QString baseUrl()
{
    return catalogue::baseUrl();
}

bool httpGet(const QString &url, QByteArray *body, QString *error)
{
    return catalogue::httpGet(saverKind(), url, body, error);
}

// Takes no kind: the path rule is the same one that the theme store applies.
bool isSafeStorePath(const QString &path)
{
    return catalogue::isSafeStorePath(path);
}

bool parseIndex(const QByteArray &document, QVector<Preset> *presets, QString *error)
{
    return catalogue::parseIndex(saverKind(), document, presets, error);
}

QString fileUrl(const QString &id, const QString &path)
{
    return catalogue::fileUrl(saverKind(), id, path);
}

QString coverUrl(const Preset &preset)
{
    return catalogue::coverUrl(saverKind(), preset);
}

bool saveFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return catalogue::saveFile(saverKind(), path, bytes, error);
}

QString installRoot()
{
    return saverKind().installRoot();
}

// The folder is derived from the id alone, so two presets with one id would share it.
QString presetDir(const QString &id)
{
    return catalogue::entryDir(saverKind(), id);
}

QString coverPath(const QString &id)
{
    return catalogue::coverPath(saverKind(), id);
}

bool isInstalled(const Preset &preset)
{
    return catalogue::isInstalled(saverKind(), preset);
}

} // namespace saver_store
