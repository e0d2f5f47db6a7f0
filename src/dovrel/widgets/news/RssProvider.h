#pragma once
// A web feed (RSS 2.0 or Atom) read with TinyXML into its first 50 titled
// entries, with plain-text titles and descriptions and publication times.
#include "dovrel/widgets/WidgetEndpoints.h"
#include "dovrel/widgets/news/NewsProvider.h"

#include <QList>

class RssProvider : public INewsProvider {
public:
    // The feed's address is its endpoint's base followed by `path`.
    RssProvider(NewsSourceId sourceId, WidgetEndpoint endpoint, const char *path);
    NewsSourceId sourceId() const override { return sourceId_; }
    bool fetch(NewsSnapshot &out, LateText *error) const override;
    // The feed's address in effect.
    std::string url() const;

private:
    const NewsSourceId sourceId_;
    const WidgetEndpoint endpoint_;
    const char *const path_;
};

// Element nesting deeper than this is refused before the parser sees it.
constexpr int kMaxFeedDepth = 256;

bool parseFeed(const std::string &body, QList<NewsItem> &items, LateText *error);
QString feedPlainText(const QString &text);
std::int64_t parseFeedDate(const QString &text);
