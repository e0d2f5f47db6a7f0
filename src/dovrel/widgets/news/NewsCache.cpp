/*
 * Maps a cache key to one JSON file under the data root and moves news snapshots in and out of it.
 */
#include "dovrel/widgets/news/NewsCache.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/widgets/WidgetJson.h"
#include "dovrel/widgets/news/NewsRecords.h"

#include <QDir>

#include <json/value.h>

QString newsCacheDir()
{
    return dataRoot() + QStringLiteral("/news");
}

QString newsCachePath(const QString &key)
{
    QString name = key;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty()) {
        name = QStringLiteral("default");
    }
    return newsCacheDir() + QStringLiteral("/cache_") + name + QStringLiteral(".json");
}

bool loadNewsCache(const QString &key, NewsSnapshot &out)
{
    Json::Value root;
    return widgetjson::readJsonDocumentFile(newsCachePath(key), root) && newsSnapshotFromJson(root, out);
}

bool saveNewsCache(const NewsSnapshot &snapshot)
{
    // The loader rejects such a snapshot anyway, so writing it would only replace a usable file
    // with an unusable one.
    if (snapshot.fetched_time < 1 || snapshot.items.isEmpty()) {
        return false;
    }
    QDir().mkpath(newsCacheDir());
    // RssProvider::fetch leaves cache_key empty, so the first feed's list goes to
    // cache_ithome.json by way of its source "ithome".
    const QString key = snapshot.cache_key.isEmpty() ? snapshot.source : snapshot.cache_key;
    return atomicWriteFile(newsCachePath(key).toStdString(), widgetjson::styledText(newsSnapshotToJson(snapshot)));
}
