#pragma once
// The hot-search boards of a search site: its board interface, with the board
// page's embedded data comment as the second way in.
#include "dovrel/widgets/news/NewsProvider.h"

#include <QList>

namespace Json {
class Value;
}

class BaiduHotProvider : public INewsProvider {
public:
    NewsSourceId sourceId() const override { return NewsSourceBaiduHot; }
    bool fetch(NewsSnapshot &out, LateText *error) const override;
    bool supportsBoards() const override { return true; }
    bool fetchBoard(NewsBoardId board, NewsSnapshot &out, LateText *error) const override;
};

std::string hotBoardApiUrl(NewsBoardId board);
std::string hotBoardPageUrl(NewsBoardId board);

// The text between "<!--s-data:" and the next "-->"; empty when missing or unterminated.
std::string extractHotPageData(const std::string &body);
// At most 50 titled entries of the board's cards, from either reply form.
bool parseHotBoard(const std::string &body, NewsBoardId board, QList<NewsItem> &items, LateText *error);
QString hotItemTitle(const Json::Value &entry, NewsBoardId board);
