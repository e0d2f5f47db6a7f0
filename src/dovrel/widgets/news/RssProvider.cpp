/*
 * Downloads a web feed and reduces it to plain news items. fetch() gets the body, parseFeed()
 * walks the entries of the RSS channel or Atom root, and for each one feedPlainText() cleans title
 * and description while parseFeedDate() turns the date into seconds. Each stage can end the fetch
 * with a translated message, and the caller's snapshot is replaced only after all have passed.
 */
#include "dovrel/widgets/news/RssProvider.h"

#include "dovrel/widgets/WidgetClock.h"
#include "Universal/Xml.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <tinyxml.h>

#include <algorithm>

namespace {


// The first child node of the element when it is text (CDATA included), else empty.
QString elementText(const TiXmlElement *parent, const char *name)
{
    const TiXmlElement *element = parent->FirstChildElement(name);
    if (!element) {
        return QString();
    }
    const char *text = element->GetText();
    return text ? QString::fromUtf8(text) : QString();
}

// Atom keeps the address in the `href` attribute, RSS in the element's text. The attribute is
// tried first; an empty one falls through to the text.
QString entryLink(const TiXmlElement *entry)
{
    const TiXmlElement *link = entry->FirstChildElement("link");
    if (!link) {
        return QString();
    }
    const char *href = link->Attribute("href");
    if (href && *href) {
        return QString::fromUtf8(href);
    }
    const char *text = link->GetText();
    return text ? QString::fromUtf8(text).trimmed() : QString();
}


} // namespace

// `path` is kept as a pointer and not copied, so it must outlive the provider; the callers pass
// string literals.
RssProvider::RssProvider(NewsSourceId sourceId, WidgetEndpoint endpoint, const char *path)
    : sourceId_(sourceId), endpoint_(endpoint), path_(path)
{
}

std::string RssProvider::url() const
{
    return widgetEndpointUrl(endpoint_, path_);
}

bool RssProvider::fetch(NewsSnapshot &out, LateText *error) const
{
    std::string body;
    if (!newsHttpGet(url(), body, error)) {
        return false;
    }
    QList<NewsItem> items;
    if (!parseFeed(body, items, error)) {
        return false;
    }
    // cache_key stays empty here, which makes the cache code file the list under its source key.
    NewsSnapshot s;
    s.items = items;
    s.fetched_time = widgetNowSecs();
    s.source = newsSourceKey(sourceId_);
    s.board = NewsBoardRealtime;
    out = s;
    return true;
}


bool parseFeed(const std::string &body, QList<NewsItem> &items, LateText *error)
{
    items.clear();
    if (body.empty()) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "订阅内容为空"));
        return false;
    }
    // The parser recurses once per element level: refuse what would take it too deep.
    if (universal::xmlNestingDepth(body) > kMaxFeedDepth) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "订阅格式无法解析"));
        return false;
    }
    TiXmlDocument doc;
    universal::parseXmlText(doc, body);
    // Whether the text counts as readable is decided by a root element coming out of the parse.
    const TiXmlElement *root = doc.FirstChildElement();
    if (!root) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "订阅格式无法解析"));
        return false;
    }
    const QString rootName = QString::fromUtf8(root->Value()).toLower();
    const TiXmlElement *container = nullptr;
    bool atom = false;
    if (rootName == QLatin1String("rss")) {
        container = root->FirstChildElement("channel");
    } else if (rootName == QLatin1String("feed")) {
        container = root;
        atom = true;
    }
    if (!container) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "订阅格式无法识别"));
        return false;
    }
    for (const TiXmlElement *entry = container->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        const std::string name = entry->ValueStr();
        // Either element name is taken in both formats; children such as the channel's own title
        // or link are passed over.
        if (name != "item" && name != "entry") {
            continue;
        }
        NewsItem item;
        item.title = feedPlainText(elementText(entry, "title"));
        // Tested after cleaning, so a title made of nothing but tags or blanks also drops its
        // entry.
        if (item.title.isEmpty()) {
            continue;
        }
        item.url = entryLink(entry);
        item.desc = feedPlainText(elementText(entry, atom ? "summary" : "description"));
        item.pub_time = parseFeedDate(elementText(entry, atom ? "updated" : "pubDate"));
        // Covers entries whose first date is absent or unreadable; if `published` fails too, the
        // time stays 0 and no age is shown.
        if (item.pub_time == 0) {
            item.pub_time = parseFeedDate(elementText(entry, "published"));
        }
        item.id = newsTitleHash(item.title);
        items.append(item);
        if (items.size() == kMaxNewsItems) {
            break;
        }
    }
    if (items.isEmpty()) {
        setTranslatedText(error, "News", QT_TRANSLATE_NOOP("News", "订阅里没有内容"));
        return false;
    }
    return true;
}

// Tags go first and entities are decoded afterwards, so an escaped "&lt;b&gt;" survives as the
// visible text "<b>" instead of being removed as a tag. "<b>A</b> &amp; B" becomes "A & B".
QString feedPlainText(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    bool inTag = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('<')) {
            inTag = true;
        } else if (c == QLatin1Char('>')) {
            inTag = false;
        } else if (!inTag) {
            plain.append(c);
        }
    }
    static const std::pair<const char *, const char *> kEntities[] = {
        {"&nbsp;", " "}, {"&amp;", "&"},  {"&lt;", "<"},   {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
    };
    for (const auto &entity : kEntities) {
        plain.replace(QLatin1String(entity.first), QLatin1String(entity.second));
    }
    // Line breaks and runs of blanks, including those left by removed tags, become one space.
    return plain.simplified();
}

// Tries three formats in turn and returns seconds since 1970, or 0 for "no date". "Wed, 01 Jan
// 2020 08:00:00 +0800" is read as RFC 2822 with its offset and gives 1577836800.
std::int64_t parseFeedDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return 0;
    }
    QDateTime when = QDateTime::fromString(t, QLocale::c().dateTimeFormat(QLocale::LongFormat));
    if (!when.isValid()) {
        when = QDateTime::fromString(t, Qt::RFC2822Date);
    }
    if (!when.isValid()) {
        when = QDateTime::fromString(t, Qt::ISODate);
    }
    return when.isValid() ? when.toSecsSinceEpoch() : 0;
}
