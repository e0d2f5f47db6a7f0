/*
 * Fetches one hot-search board and turns it into a snapshot. The board interface is asked first
 * and the board page second; both replies pass through the same parser, which takes bare JSON or
 * JSON embedded in a page comment. The caller's snapshot is written only after one of the two has
 * given at least one titled item.
 */
#include "dovrel/widgets/news/BaiduHotProvider.h"

#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetEndpoints.h"
#include "dovrel/widgets/WidgetJson.h"

#include <QCoreApplication>

#include <json/value.h>

#include <cmath>
#include <cstdlib>

using widgetjson::member;

namespace {


QString trimmedString(const Json::Value &v)
{
    return v.isString() ? QString::fromStdString(v.asString()).trimmed() : QString();
}

// The first field with text left after trimming wins, so a blank "query" still lets "word" supply
// the title.
QString firstHotTitleField(const Json::Value &e)
{
    for (const char *key : {"query", "word"}) {
        const QString t = trimmedString(member(e, key));
        if (!t.isEmpty()) {
            return t;
        }
    }
    return QString();
}

QString firstUrl(const Json::Value &e)
{
    for (const char *key : {"rawUrl", "url", "appUrl"}) {
        const Json::Value &v = member(e, key);
        if (v.isString() && !v.asString().empty()) {
            return QString::fromStdString(v.asString());
        }
    }
    return QString();
}

std::int64_t hotScore(const Json::Value &v)
{
    switch (v.type()) {
    case Json::intValue: return v.asInt64();
    case Json::uintValue:
        // An unsigned score too large for the signed result counts as 0 instead of wrapping to a
        // negative number.
        return v.asUInt64() <= std::uint64_t(INT64_MAX) ? std::int64_t(v.asUInt64()) : 0;
    case Json::realValue: {
        const double d = v.asDouble();
        // The bound lies just inside the 64-bit range, about 9.22e18, because casting a larger
        // double is undefined; NaN and infinity also give 0.
        return std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18 ? std::int64_t(d) : 0;
    }
    // Leading digits are enough: "4821 x" gives 4821, and text without a leading number gives 0.
    case Json::stringValue: return std::strtoll(v.asString().c_str(), nullptr, 10);
    default: return 0;
    }
}

bool boardOnce(const std::string &url, NewsBoardId board, QList<NewsItem> &items, LateText *downloadError,
               LateText *parseError)
{
    std::string body;
    // Parsing runs only after a successful download, so a single call reports through one of the
    // two error outputs, not both.
    return newsHttpGet(url, body, downloadError) && parseHotBoard(body, board, items, parseError);
}

} // namespace

std::string hotBoardApiUrl(NewsBoardId board)
{
    return widgetEndpointUrl(WidgetEndpoint::NewsHot,
                             "/api/board?platform=pc&tab=" + newsBoardKey(board).toStdString());
}

std::string hotBoardPageUrl(NewsBoardId board)
{
    return widgetEndpointUrl(WidgetEndpoint::NewsHot, "/board?tab=" + newsBoardKey(board).toStdString());
}

std::string extractHotPageData(const std::string &body)
{
    static const std::string kMarker = "<!--s-data:";
    const std::size_t start = body.find(kMarker);
    if (start == std::string::npos) {
        return std::string();
    }
    const std::size_t from = start + kMarker.size();
    // The search begins behind the marker, so the end of an earlier comment in the page is not
    // taken for this one's.
    const std::size_t end = body.find("-->", from);
    if (end == std::string::npos) {
        return std::string();
    }
    return body.substr(from, end - from);
}

QString hotItemTitle(const Json::Value &e, NewsBoardId board)
{
    // The novel board takes "word" as it stands, without removing a suffix; a blank one falls
    // through to the general rule.
    if (board == NewsBoardNovel) {
        const QString word = trimmedString(member(e, "word"));
        if (!word.isEmpty()) {
            return word;
        }
    }
    QString t = firstHotTitleField(e);
    // At most one suffix is removed, and its leading blank must match too: "A 小说" becomes "A",
    // while "A 小说 游戏" becomes "A 小说". The suffix is converted to QString first so that chop()
    // counts UTF-16 units and not UTF-8 bytes.
    for (const char *suffix : {" 小说", " 游戏", " 汽车", " 电视剧"}) {
        const QString s = QString::fromUtf8(suffix);
        if (t.endsWith(s)) {
            t.chop(s.size());
            break;
        }
    }
    return t.trimmed();
}

bool parseHotBoard(const std::string &body, NewsBoardId board, QList<NewsItem> &items, LateText *error)
{
    // Clearing first means that a failed parse leaves the list empty and a second attempt starts
    // from nothing.
    items.clear();
    if (body.empty()) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "热搜页面内容为空"));
        return false;
    }
    std::string json = extractHotPageData(body);
    // Without the page comment the body is accepted as bare JSON if its first character after
    // blanks is an opening brace.
    if (json.empty()) {
        const std::size_t first = body.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || body[first] != '{') {
            setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "热搜页面结构已变化"));
            return false;
        }
        json = body.substr(first);
    }
    Json::Value root;
    if (json.find_first_of("{[") == std::string::npos || !widgetjson::parseJson(json, root) || !root.isObject()) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "热搜数据解析失败"));
        return false;
    }
    const Json::Value &cards = member(member(root, "data"), "cards");
    if (!cards.isArray()) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "热搜数据缺少榜单"));
        return false;
    }
    // Entries of all cards go into one list in reply order; a card without a content array is
    // skipped.
    for (const Json::Value &card : cards) {
        const Json::Value &content = member(card, "content");
        if (!content.isArray()) {
            continue;
        }
        for (const Json::Value &e : content) {
            NewsItem item;
            item.title = hotItemTitle(e, board);
            if (item.title.isEmpty()) {
                // Untitled entries are dropped before they count towards the limit.
                continue;
            }
            item.url = firstUrl(e);
            item.hot = hotScore(member(e, "hotScore"));
            item.desc = QString::fromStdString(widgetjson::looseText(member(e, "desc")));
            // The id is made from the cleaned title alone, so a changed link or score does not
            // alter it.
            item.id = newsTitleHash(item.title);
            items.append(item);
            if (items.size() == kMaxNewsItems) {
                return true;
            }
        }
    }
    if (items.isEmpty()) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "热搜榜单为空"));
        return false;
    }
    return true;
}

bool BaiduHotProvider::fetch(NewsSnapshot &out, LateText *error) const
{
    return fetchBoard(NewsBoardRealtime, out, error);
}

bool BaiduHotProvider::fetchBoard(NewsBoardId board, NewsSnapshot &out, LateText *error) const
{
    QList<NewsItem> items;
    LateText interfaceDownloadError; // never shown: the page's outcome speaks
    // The page is tried when the interface fails to download or to parse. A message from the
    // interface's parse may remain in `error` after the page succeeds, so callers must go by the
    // return value.
    if (!boardOnce(hotBoardApiUrl(board), board, items, &interfaceDownloadError, error) &&
        !boardOnce(hotBoardPageUrl(board), board, items, error, error)) {
        return false;
    }
    NewsSnapshot s;
    s.items = items;
    s.fetched_time = widgetNowSecs();
    s.source = QStringLiteral("baidu-hot");
    s.board = board;
    out = s;
    return true;
}
