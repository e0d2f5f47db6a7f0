/*
 * Builds reply texts in memory, so that parser tests need no network. The board helpers chain:
 * boardJson writes the object and boardPage wraps that same text in HTML, which lets a test demand
 * equal results from both forms. The feeds mix good entries with ones that lack a date, a link or
 * a usable title. Tests compare exact titles, counts and times with these texts, so a change here
 * means changing those expectations too.
 */
#pragma once
// Reply payloads of the news sources, written from the members and elements
// the widget reads (never copied from a real service).
#include <string>

namespace newsfixture {

// A board reply: two cards, the second with a non-array content in between.
inline std::string boardJson(int firstCard = 3, int secondCard = 2)
{
    std::string json = R"({"success":true,"data":{"cards":[{"component":"hotList","content":[)";
    // The defaults give 3 + 2 = 5 entries. These carry a numeric score, 1000 for entry 0 and 1001
    // for entry 1.
    for (int i = 0; i < firstCard; ++i) {
        json += (i ? "," : "") + std::string(R"({"query":"话题)") + std::to_string(i) + R"(","rawUrl":"https://s/)" +
                std::to_string(i) + R"(","hotScore":)" + std::to_string(1000 + i) + R"(,"desc":"说明)" +
                std::to_string(i) + R"("})";
    }
    json += R"(]},{"content":"none"},{"content":[)";
    // This card names its entries by "word" and gives the score as a string, so both spellings
    // pass through one parse.
    for (int i = 0; i < secondCard; ++i) {
        json += (i ? "," : "") + std::string(R"({"word":"第二)") + std::to_string(i) + R"(","hotScore":"7"})";
    }
    json += "]}]}}";
    return json;
}

// The board page: the same object inside the data comment.
inline std::string boardPage(const std::string &json)
{
    // The script holds a second "-->", so a reader must stop at the first one after the data. The
    // json goes in unescaped and must not contain "-->" itself.
    return "<!doctype html><html><head><title>x</title></head><body><div id=\"sanRoot\"></div>\n<!--s-data:" + json +
           "-->\n<script>var x = '-->';</script></body></html>";
}

inline const char *rssFeed()
{
    // Inside CDATA the XML reader leaves entities alone, so "&amp;lt;" reaches the text cleaning
    // as written. The second item's title is nothing but tags and ends up empty.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>站点</title><link>https://example.test/</link>
  <item><title><![CDATA[CDATA 标题 <b>粗</b>]]></title><link>https://example.test/1</link>
    <description><![CDATA[<p>&nbsp;第一段  <br/>
      第二段 &amp;lt; 三</p>]]></description><pubDate>Fri, 01 May 2026 10:00:00 +0800</pubDate></item>
  <item><title><![CDATA[<b></b>]]></title><link>https://example.test/skip</link></item>
  <item><title>无日期</title><link> https://example.test/2 </link><published>2026-04-30T08:00:00+08:00</published></item>
  <item><title>坏日期</title><pubDate>someday</pubDate></item>
</channel></rss>)";
}

inline const char *atomFeed()
{
    // Here the XML reader decodes once: the title becomes "<i>one</i>" markup and the summary "Sum
    // &amp; more", which the text cleaning then has to finish.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>Atom</title>
  <entry><title type="html">Atom &lt;i&gt;one&lt;/i&gt;</title>
    <link href="https://example.test/a1"/><link rel="alternate" href="https://example.test/alt"/>
    <summary>Sum &amp;amp; more</summary><updated>2026-04-30T12:00:00Z</updated></entry>
  <entry><title>Two</title><link>text-link</link><published>2026-04-29T12:00:00</published></entry>
  <entry><title>Three</title><link rel="x"></link></entry>
</feed>)";
}

inline const char *rdfFeed()
{
    // Well-formed XML whose root is neither rss nor feed.
    return R"(<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
xmlns="http://purl.org/rss/1.0/"><channel><title>R</title></channel><item><title>I</title></item></rdf:RDF>)";
}

// An RSS document with `count` items.
inline std::string longFeed(int count)
{
    // The root is upper case while channel and item are lower case.
    std::string xml = "<RSS><channel>";
    for (int i = 0; i < count; ++i) {
        xml += "<item><title>Item " + std::to_string(i) + "</title></item>";
    }
    return xml + "</channel></RSS>";
}

} // namespace newsfixture
