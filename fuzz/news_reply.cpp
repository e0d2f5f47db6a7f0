// What the news widget reads from outside: a web feed (RSS or Atom), a
// hot-search board in both its reply forms, and its cache file. Each reader
// gets the whole input. What the board reader promises, judged by Qt's JSON
// reader where the reply is a bare JSON object in the documented shape (every
// element of every card's "content" an object with a "word" text that is not
// blank): the novel board's items are those words, trimmed, in order, up to
// fifty, and the board is read when there is one.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/widgets/news/BaiduHotProvider.h"
#include "dovrel/widgets/news/NewsCache.h"
#include "dovrel/widgets/news/NewsRecords.h"
#include "dovrel/widgets/news/RssProvider.h"

#include <QFile>
#include <QJsonArray>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        dvfuzz::broken("news_reply", what);
    }
}

// The words Qt reads from a reply in the documented shape; false for any other reply.
bool qtWords(const std::string &body, QStringList &words)
{
    const QByteArray bytes = QByteArray::fromStdString(body);
    QJsonObject root;
    if (bytes.contains("<!--s-data:") || !bytes.trimmed().startsWith('{') || !dvfuzz::judgedObject(bytes, root)) {
        return false;
    }
    const QJsonValue cards = root.value("data").toObject().value("cards");
    if (!cards.isArray()) {
        return false;
    }
    for (const QJsonValue &card : cards.toArray()) {
        for (const QJsonValue &element : card.toObject().value("content").toArray()) {
            const QString word = element.toObject().value("word").toString().trimmed();
            if (word.isEmpty()) {
                return false;
            }
            words << word;
        }
    }
    return true;
}

void judgeHotBoard(const std::string &body)
{
    QStringList words;
    if (!qtWords(body, words)) {
        return;
    }
    QList<NewsItem> items;
    const bool read = parseHotBoard(body, NewsBoardNovel, items, nullptr);
    check(read == !words.isEmpty(), "a board in the documented shape is read when it has no word, or not with one");
    check(items.size() == std::min(words.size(), 50), "the board does not hold the words Qt reads, up to fifty");
    for (int i = 0; i < items.size(); ++i) {
        check(items.at(i).title == words.at(i), "an item's title is not the word Qt reads");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    LateText error;
    QList<NewsItem> items;
    parseFeed(body, items, &error);
    items.clear();
    parseHotBoard(body, NewsBoardRealtime, items, &error);
    items.clear();
    parseHotBoard(body, NewsBoardNovel, items, &error);
    extractHotPageData(body);
    judgeHotBoard(body);

    const QString key = newsBoardKey(NewsBoardRealtime);
    if (dvfuzz::writeFile(QFile::encodeName(newsCachePath(key)).toStdString(), data, size)) {
        NewsSnapshot cached;
        loadNewsCache(key, cached);
    }
    return 0;
}
