/*
 * Holds the source and board tables and turns news records into cache JSON, display texts and
 * back. Keys from the tables are what settings and cache files store, while titles are translated
 * at each lookup, so a language switch shows on the next call. A snapshot is written by
 * newsSnapshotToJson and comes back through newsSnapshotFromJson, which checks version, ranges and
 * content before it hands anything out.
 */
#include "dovrel/widgets/news/NewsRecords.h"

#include "dovrel/core/base/LateText.h"

#include "dovrel/items/layout/JsonIn.h"
#include "dovrel/widgets/WidgetClock.h"

#include <QCoreApplication>
#include <QDateTime>

#include <json/value.h>

namespace {

QString newsTr(const char *text)
{
    return QCoreApplication::translate("News", text);
}

// `title` is the untranslated text; it passes through newsTr() when a list or title is asked for,
// since the table is built before a language is known.
struct SourceRow {
    NewsSourceId id;
    const char *key;
    const char *title;
};

const SourceRow kSources[] = {
    {NewsSourceBaiduHot, "baidu-hot", QT_TRANSLATE_NOOP("News", "百度热搜")},
    {NewsSourceIthome, "ithome", QT_TRANSLATE_NOOP("News", "IT之家")},
    {NewsSourceSspai, "sspai", QT_TRANSLATE_NOOP("News", "少数派")},
};

struct BoardRow {
    NewsBoardId id;
    const char *key;
    const char *title;
};

// The window uses a tab's index as the board id, so the rows must stay in id order from 0 to 7.
// The keys are stored in settings: renaming one makes newsBoardFromKey() fall back to the realtime
// board.
const BoardRow kBoards[] = {
    {NewsBoardRealtime, "realtime", QT_TRANSLATE_NOOP("News", "热搜榜")},
    {NewsBoardFinance, "finance", QT_TRANSLATE_NOOP("News", "财经榜")},
    {NewsBoardLivelihood, "livelihood", QT_TRANSLATE_NOOP("News", "民生榜")},
    {NewsBoardEntertainment, "new_entertainment", QT_TRANSLATE_NOOP("News", "文娱榜")},
    {NewsBoardSports, "sports", QT_TRANSLATE_NOOP("News", "体育榜")},
    {NewsBoardGame, "game", QT_TRANSLATE_NOOP("News", "游戏榜")},
    {NewsBoardNovel, "novel", QT_TRANSLATE_NOOP("News", "小说榜")},
    {NewsBoardCar, "car", QT_TRANSLATE_NOOP("News", "汽车榜")},
};

} // namespace

bool NewsItem::operator==(const NewsItem &o) const
{
    return title == o.title && url == o.url && hot == o.hot && pub_time == o.pub_time && desc == o.desc &&
           id == o.id;
}

bool NewsSnapshot::operator==(const NewsSnapshot &o) const
{
    return items == o.items && fetched_time == o.fetched_time && source == o.source && board == o.board &&
           cache_key == o.cache_key && version == o.version;
}

void registerNewsMetaTypes()
{
    registerLateTextMetaType();
    qRegisterMetaType<NewsSnapshot>("NewsSnapshot");
    qRegisterMetaType<NewsSourceId>("NewsSourceId");
    qRegisterMetaType<NewsBoardId>("NewsBoardId");
}

// "AB" gives 65 * 31 + 66 = 2081. The unsigned type makes the overflow of long titles wrap in a
// defined way, so equal titles keep equal ids.
std::uint32_t newsTitleHash(const QString &title)
{
    std::uint32_t h = 0;
    for (const QChar c : title) {
        h = h * 31u + c.unicode();
    }
    return h;
}

QList<NewsSourceInfo> newsSources()
{
    QList<NewsSourceInfo> list;
    for (const SourceRow &row : kSources) {
        list.append({row.id, QString::fromLatin1(row.key), newsTr(row.title)});
    }
    return list;
}

QList<NewsBoardInfo> newsBoards()
{
    QList<NewsBoardInfo> list;
    for (const BoardRow &row : kBoards) {
        list.append({row.id, QString::fromLatin1(row.key), newsTr(row.title)});
    }
    return list;
}

QString newsSourceKey(NewsSourceId id)
{
    for (const SourceRow &row : kSources) {
        if (row.id == id) {
            return QString::fromLatin1(row.key);
        }
    }
    return QString();
}

QString newsBoardKey(NewsBoardId id)
{
    for (const BoardRow &row : kBoards) {
        if (row.id == id) {
            return QString::fromLatin1(row.key);
        }
    }
    return QString();
}

NewsBoardId newsBoardFromKey(const QString &key)
{
    for (const BoardRow &row : kBoards) {
        if (key == QLatin1String(row.key)) {
            return row.id;
        }
    }
    return NewsBoardRealtime;
}

QString newsSourceTitle(const QString &key)
{
    for (const SourceRow &row : kSources) {
        if (key == QLatin1String(row.key)) {
            return newsTr(row.title);
        }
    }
    return key;
}

QString newsHotText(std::int64_t hot)
{
    if (hot <= 0) {
        return QString();
    }
    if (hot < 10000) {
        return QString::number(hot);
    }
    const QString unit = newsTr(QT_TRANSLATE_NOOP("News", "万"));
    // The translated unit tells which scale to use: ten thousands if it is still the Chinese
    // character, millions otherwise.
    const bool chinese = unit == QStringLiteral("万");
    const double v = double(hot) / (chinese ? 10000.0 : 1000000.0);
    const double wholeFrom = chinese ? 100.0 : 10.0;
    // With the Chinese unit 12345 is 1.23 and shows as 1.2, while 1234567 is 123.4 and shows as
    // 123: from 100 on (10 for millions) the fraction is cut off.
    const QString number = v >= wholeFrom ? QString::number(std::int64_t(v)) : QString::number(v, 'f', 1);
    return number + unit;
}

QString newsRelativeTime(std::int64_t pubTime)
{
    if (pubTime <= 0) {
        return QString();
    }
    const std::int64_t age = widgetNowSecs() - pubTime;
    // A publication time in the future gives a negative age and also lands here. Further down the
    // divisions round down: 5400 seconds is 1 hour.
    if (age < 60) {
        return newsTr(QT_TRANSLATE_NOOP("News", "刚刚"));
    }
    if (age < 3600) {
        return newsTr(QT_TRANSLATE_NOOP("News", "%1 分钟前")).arg(age / 60);
    }
    if (age < 86400) {
        return newsTr(QT_TRANSLATE_NOOP("News", "%1 小时前")).arg(age / 3600);
    }
    if (age < 604800) {
        return newsTr(QT_TRANSLATE_NOOP("News", "%1 天前")).arg(age / 86400);
    }
    return QDateTime::fromSecsSinceEpoch(pubTime, Qt::LocalTime).toString(QStringLiteral("MM-dd"));
}

Json::Value newsSnapshotToJson(const NewsSnapshot &s)
{
    Json::Value root(Json::objectValue);
    root["version"] = s.version;
    root["fetched_time"] = Json::Int64(s.fetched_time);
    root["source"] = Json::Value(s.source.toStdString());
    root["board"] = std::int32_t(s.board);
    root["cache_key"] = Json::Value(s.cache_key.toStdString());
    Json::Value items(Json::arrayValue);
    for (const NewsItem &item : s.items) {
        Json::Value e(Json::objectValue);
        e["title"] = Json::Value(item.title.toStdString());
        e["url"] = Json::Value(item.url.toStdString());
        // Json::Value has no unambiguous overload for every 64-bit integer type, so the number is
        // cast to the library's own.
        e["hot"] = Json::Int64(item.hot);
        e["pub_time"] = Json::Int64(item.pub_time);
        e["desc"] = Json::Value(item.desc.toStdString());
        e["id"] = Json::UInt(item.id);
        items.append(e);
    }
    root["items"] = items;
    return root;
}

bool newsSnapshotFromJson(const Json::Value &value, NewsSnapshot &out)
{
    if (!value.isObject()) {
        return false;
    }
    // A member of a type that admits no conversion clears `ok` and rejects the document.
    bool ok = true;
    const JsonIn in(value, ok);
    // Raising kVersion makes the files already on disk unreadable here, so they are dropped rather
    // than misread.
    if (in["version"].toInt() != NewsSnapshot::kVersion || !ok) {
        return false;
    }
    NewsSnapshot s;
    s.fetched_time = in["fetched_time"].toInt64();
    s.source = in["source"].toQString();
    s.cache_key = in["cache_key"].toQString();
    // Feed snapshots are saved without a cache key; the source stands in, as it did for the file
    // name.
    if (s.cache_key.isEmpty()) {
        s.cache_key = s.source;
    }
    const int board = in["board"].toInt();
    // An unknown board number does not reject the document, it becomes the realtime board.
    s.board = board >= 0 && board <= 7 ? NewsBoardId(board) : NewsBoardRealtime;
    const JsonIn items = in["items"];
    if (!items.isArray()) {
        return false;
    }
    for (unsigned i = 0; i < items.size(); ++i) {
        const JsonIn e = items.at(i);
        NewsItem item;
        item.title = e["title"].toQString();
        item.url = e["url"].toQString();
        item.desc = e["desc"].toQString();
        item.hot = e["hot"].toInt64();
        item.pub_time = e["pub_time"].toInt64();
        const std::int64_t id = e["id"].toInt64();
        // The id is read as 64 bits so that a value outside 32 bits is seen before the cast would
        // cut it. One such id rejects the whole document.
        if (id < 0 || id > std::int64_t(UINT32_MAX)) {
            return false;
        }
        // 0 counts as "no id" and is replaced by the title's hash, the same id parseFeed() gives.
        item.id = id == 0 ? newsTitleHash(item.title) : std::uint32_t(id);
        if (!item.title.isEmpty()) {
            s.items.append(item);
        }
    }
    // The reads in the loop only clear `ok`, so it has to be tested again after the last one.
    if (!ok || s.fetched_time < 1 || s.items.isEmpty()) {
        return false;
    }
    out = s;
    return true;
}
