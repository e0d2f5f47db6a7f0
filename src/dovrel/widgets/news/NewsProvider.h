#pragma once
// A news provider turns one outside source into a NewsSnapshot. The three
// instances are process-wide and stateless, so several worker threads may
// use one at once; they block until the download and parsing end.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/news/NewsRecords.h"

#include <QString>

#include <string>

// The most items a source's list keeps.
constexpr int kMaxNewsItems = 50;

class INewsProvider {
public:
    virtual ~INewsProvider() = default;
    virtual NewsSourceId sourceId() const = 0;
    // The provider's default list; `out` changes only on success, `error`
    // (optional) gets a translated message on failure.
    virtual bool fetch(NewsSnapshot &out, LateText *error) const = 0;
    virtual bool supportsBoards() const { return false; }
    virtual bool fetchBoard(NewsBoardId board, NewsSnapshot &out, LateText *error) const
    {
        (void)board;
        (void)out;
        (void)error;
        return false;
    }
};

// 1 and 2 the feeds, anything else the hot-search boards. Never null.
INewsProvider *newsProviderFor(NewsSourceId id);
// Replaces the provider of a source (tests use fakes; nullptr restores the real
// one). The caller keeps it alive while any fetch may use it.
void setNewsProvider(NewsSourceId id, INewsProvider *provider);

// The default list of a source; when it fails (and it is not source 1) the
// first feed's list stands in and `fallback` (optional) is set.
bool fetchNewsSource(NewsSourceId id, NewsSnapshot &out, LateText *error, bool *fallback);

// One GET with the news user agent; on failure `error` gets the network or
// the server-status text.
bool newsHttpGet(const std::string &url, std::string &body, LateText *error);
// The user agent of every news request.
extern const char *const kNewsUserAgent;
