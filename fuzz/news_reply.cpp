// What the news widget reads from outside: a web feed (RSS or Atom), a
// hot-search board in both its reply forms, and its cache file. Each reader
// gets the whole input.
#include "FuzzSupport.h"

#include "dovrel/widgets/news/BaiduHotProvider.h"
#include "dovrel/widgets/news/NewsCache.h"
#include "dovrel/widgets/news/NewsRecords.h"
#include "dovrel/widgets/news/RssProvider.h"

#include <QFile>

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

    const QString key = newsBoardKey(NewsBoardRealtime);
    if (dvfuzz::writeFile(QFile::encodeName(newsCachePath(key)).toStdString(), data, size)) {
        NewsSnapshot cached;
        loadNewsCache(key, cached);
    }
    return 0;
}
