#pragma once
// The value records of the news widget, its source and board tables, the
// cache document of one fetched list, and the display texts of an item's hot
// value and age (translated in the context "News").
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace Json {
class Value;
}

enum NewsSourceId : std::int32_t {
    NewsSourceBaiduHot = 0,
    NewsSourceIthome = 1,
    NewsSourceSspai = 2,
};

enum NewsBoardId : std::int32_t {
    NewsBoardRealtime = 0,
    NewsBoardFinance = 1,
    NewsBoardLivelihood = 2,
    NewsBoardEntertainment = 3,
    NewsBoardSports = 4,
    NewsBoardGame = 5,
    NewsBoardNovel = 6,
    NewsBoardCar = 7,
};

struct NewsItem {
    QString title;
    QString url;
    std::int64_t hot = 0;
    std::int64_t pub_time = 0;
    QString desc;
    std::uint32_t id = 0;
    bool operator==(const NewsItem &o) const;
};

struct NewsSnapshot {
    static constexpr std::int32_t kVersion = 3;

    QList<NewsItem> items;
    std::int64_t fetched_time = 0;
    QString source;
    NewsBoardId board = NewsBoardRealtime;
    QString cache_key;
    std::int32_t version = kVersion;

    bool hasData() const { return fetched_time > 0 && !items.isEmpty(); }
    bool operator==(const NewsSnapshot &o) const;
};

struct NewsSourceInfo {
    NewsSourceId id;
    QString key;
    QString title;
};

struct NewsBoardInfo {
    NewsBoardId id;
    QString key;
    QString title;
};

Q_DECLARE_METATYPE(NewsSnapshot)
Q_DECLARE_METATYPE(NewsSourceId)
Q_DECLARE_METATYPE(NewsBoardId)

// Registers the types that travel in queued signals; safe to call repeatedly.
void registerNewsMetaTypes();

// h = h * 31 + unit over the UTF-16 units, modulo 2^32.
std::uint32_t newsTitleHash(const QString &title);

// The tables, titles translated at the time of the call.
QList<NewsSourceInfo> newsSources();
QList<NewsBoardInfo> newsBoards();
// Key of a source or board; empty for an id outside the table.
QString newsSourceKey(NewsSourceId id);
QString newsBoardKey(NewsBoardId id);
// Id of a board key; 0 for an unknown key.
NewsBoardId newsBoardFromKey(const QString &key);
// The translated title of the source with that key, else the key itself.
QString newsSourceTitle(const QString &key);

// "1.2万" / "0.0M" style display of a hot value; empty for 0 or less.
QString newsHotText(std::int64_t hot);
// "刚刚", "%1 分钟前", ... or the local date "MM-dd" after 7 days; empty without a time.
QString newsRelativeTime(std::int64_t pubTime);

Json::Value newsSnapshotToJson(const NewsSnapshot &snapshot);
// Reads a cache document; `out` is assigned only on true.
bool newsSnapshotFromJson(const Json::Value &value, NewsSnapshot &out);
