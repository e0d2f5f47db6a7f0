/*
 * Picks the provider that serves a news source and carries out the fetch with its fallback.
 * fetchNewsSource looks the provider up, runs it, and on failure runs the first feed's provider in
 * its place; the feed providers download through newsHttpGet. The override slots are shared
 * between threads, hence atomic, and are read anew at each lookup, so a replacement takes effect
 * from the next lookup on.
 */
#include "dovrel/widgets/news/NewsProvider.h"

#include "dovrel/core/base/HttpGet.h"
#include "dovrel/widgets/news/BaiduHotProvider.h"
#include "dovrel/widgets/news/RssProvider.h"

#include <QCoreApplication>

#include <atomic>

const char *const kNewsUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "Chrome/120.0.0.0 Safari/537.36";

namespace {
std::atomic<INewsProvider *> g_newsOverride[3] = {{nullptr}, {nullptr}, {nullptr}};

int newsProviderSlot(NewsSourceId id)
{
    // Ids outside the two feeds share slot 0, which keeps the index within the three slots.
    return id == NewsSourceIthome || id == NewsSourceSspai ? int(id) : 0;
}
} // namespace

INewsProvider *newsProviderFor(NewsSourceId id)
{
    if (INewsProvider *provider = g_newsOverride[newsProviderSlot(id)].load()) {
        return provider;
    }
    // Never destroyed: a fetch thread may still use them while the program ends.
    static auto *hot = new BaiduHotProvider;
    static auto *ithome = new RssProvider(NewsSourceIthome, WidgetEndpoint::NewsIthome, "/rss/");
    static auto *sspai = new RssProvider(NewsSourceSspai, WidgetEndpoint::NewsSspai, "/feed");
    switch (id) {
    case NewsSourceIthome: return ithome;
    case NewsSourceSspai: return sspai;
    default: return hot;
    }
}

void setNewsProvider(NewsSourceId id, INewsProvider *provider)
{
    g_newsOverride[newsProviderSlot(id)].store(provider);
}

bool fetchNewsSource(NewsSourceId id, NewsSnapshot &out, LateText *error, bool *fallback)
{
    if (fallback) {
        *fallback = false;
    }
    if (newsProviderFor(id)->fetch(out, error)) {
        return true;
    }
    if (id == NewsSourceIthome) {
        return false;
    }
    NewsSnapshot other;
    LateText otherError;
    if (newsProviderFor(NewsSourceIthome)->fetch(other, &otherError)) {
        out = other;
        if (fallback) {
            *fallback = true;
        }
        if (error) {
            error->clear();
        }
        return true;
    }
    if (error && error->isEmpty()) {
        *error = otherError;
    }
    return false;
}

bool newsHttpGet(const std::string &url, std::string &body, LateText *error)
{
    ensureCurlGlobalInit();
    int status = 0;
    if (httpGet(url.c_str(), body, &status, nullptr, kNewsUserAgent, nullptr)) {
        return true;
    }
    // A 404 gives the server text with its number; status 0, left when no answer came, gives the
    // network text.
    if (error) {
        *error = status >= 400 ? LateText::translated("News", QT_TRANSLATE_NOOP("News", "服务器返回错误(%1)"),
                                                      {QString::number(status)})
                               : LateText::translated("News", QT_TRANSLATE_NOOP("News", "网络请求失败，请检查网络连接"));
    }
    return false;
}
