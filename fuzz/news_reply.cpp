// What the news widget reads from outside: a web feed (RSS or Atom), a
// hot-search board in both its reply forms, and its cache file. Each reader
// gets the whole input. What the board reader promises, judged by Qt's JSON
// reader where the reply is a bare JSON object in the documented shape (every
// element of every card's "content" an object with a "word" text that is not
// blank): the novel board's items are those words, trimmed, in order, up to
// fifty, and the board is read when there is one. And a feed Qt's XML writer
// makes of the fuzz bytes (RSS or Atom, items with titles, links,
// descriptions and dates, text or CDATA, other elements around) is read
// with every item: its title and description as written (their blanks
// condensed, as the XML reader condenses them), its link and date.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/widgets/news/BaiduHotProvider.h"
#include "dovrel/widgets/news/NewsCache.h"
#include "dovrel/widgets/news/NewsRecords.h"
#include "dovrel/widgets/news/RssProvider.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QXmlStreamWriter>

namespace news_reply_target {

namespace {

void check(bool ok, const std::string &what)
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


// A text of letters, digits, ASCII blanks and marks (none that a feed's
// text gives a meaning: no "<", ">" or "&"), never blank. (The XML reader
// condenses other blanks, such as U+00A0 and U+2028, as it condenses
// ASCII ones: they are left out.)
QString generatedText(dvfuzz::ByteSource &bytes)
{
    QString text = QString::fromStdString(bytes.utf8Text(20));
    QString out;
    for (const QChar c : text) {
        const bool ascii = c.unicode() < 0x80;
        if (c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('&') &&
            (ascii ? c >= QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
                   : !c.isSpace() && c.category() != QChar::Other_Control)) {
            out += c;
        }
    }
    return out + QStringLiteral("标题");
}

// The text as an XML reader that condenses blanks gives it: runs of ASCII
// blanks made one, none at either end.
QString condensed(const QString &text)
{
    QString out;
    bool blank = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            blank = !out.isEmpty();
            continue;
        }
        if (blank) {
            out += QLatin1Char(' ');
            blank = false;
        }
        out += c;
    }
    return out;
}

// Writes the element as text or as CDATA; the text the reader gives of it
// (its blanks condensed, CDATA's too).
QString writeText(dvfuzz::ByteSource &bytes, QXmlStreamWriter &xml, const char *name, const QString &text)
{
    xml.writeStartElement(QLatin1String(name));
    const bool cdata = bytes.below(4) == 0;
    if (cdata) {
        xml.writeCDATA(text);
    } else {
        xml.writeCharacters(text);
    }
    xml.writeEndElement();
    return condensed(text);
}

// The feed of the fuzz bytes, as Qt's XML writer writes it: every item read.
void checkGeneratedFeed(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    const bool atom = bytes.flag();
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(bytes.flag());
    xml.writeStartDocument();
    if (atom) {
        xml.writeStartElement(QStringLiteral("feed"));
        xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2005/Atom"));
        writeText(bytes, xml, "title", generatedText(bytes));
    } else {
        xml.writeStartElement(QStringLiteral("rss"));
        xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
        xml.writeStartElement(QStringLiteral("channel"));
        writeText(bytes, xml, "title", generatedText(bytes));
        writeText(bytes, xml, "link", QStringLiteral("https://news.example/"));
    }
    QList<NewsItem> expected;
    for (unsigned i = 1 + bytes.below(6); i > 0; --i) {
        NewsItem item;
        item.url = QStringLiteral("https://news.example/") + QString::number(bytes.u32());
        const QDateTime at = QDateTime::fromSecsSinceEpoch(std::int64_t(1000000000 + bytes.u32() % 1000000000), Qt::UTC);
        item.pub_time = at.toSecsSinceEpoch();
        xml.writeStartElement(QLatin1String(atom ? "entry" : "item"));
        if (bytes.flag()) {
            writeText(bytes, xml, "category", generatedText(bytes));
        }
        item.title = writeText(bytes, xml, "title", generatedText(bytes));
        if (atom) {
            xml.writeEmptyElement(QStringLiteral("link"));
            xml.writeAttribute(QStringLiteral("href"), item.url);
        } else {
            writeText(bytes, xml, "link", item.url);
        }
        item.desc = writeText(bytes, xml, atom ? "summary" : "description", generatedText(bytes));
        writeText(bytes, xml, atom ? "updated" : "pubDate",
                  atom ? at.toString(Qt::ISODate)
                       : QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000"));
        xml.writeEndElement();
        expected.append(item);
    }
    xml.writeEndDocument();
    QList<NewsItem> items;
    LateText error;
    check(parseFeed(text.toStdString(), items, &error), "a feed Qt wrote is refused");
    check(items.size() == expected.size(), "a feed Qt wrote is read with another count of items");
    for (int i = 0; i < items.size(); ++i) {
        const NewsItem &item = items.at(i);
        const NewsItem &want = expected.at(i);
        check(item.title == want.title && item.desc == want.desc && item.url == want.url &&
                  item.pub_time == want.pub_time,
              "item " + std::to_string(i) + " of a feed Qt wrote is read otherwise: \"" + item.title.toStdString() +
                  "\" \"" + item.desc.toStdString() + "\" " + item.url.toStdString() + " " +
                  std::to_string(item.pub_time) + ", written \"" + want.title.toStdString() + "\" \"" +
                  want.desc.toStdString() + "\" " + want.url.toStdString() + " " + std::to_string(want.pub_time) +
                  "\n" + text.toStdString());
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
    checkGeneratedFeed(data, size);

    const QString key = newsBoardKey(NewsBoardRealtime);
    if (dvfuzz::writeFile(QFile::encodeName(newsCachePath(key)).toStdString(), data, size)) {
        NewsSnapshot cached;
        loadNewsCache(key, cached);
    }
    return 0;
}

} // namespace news_reply_target
