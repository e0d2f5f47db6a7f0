#include "shared/ini/IniProfile.h"

#include "shared/ini/IniSyntax.h"

#include <map>
#include <utility>
#include <vector>

namespace ini {
namespace {

constexpr char16_t kReplacement = 0xfffd;

// UTF-8 bytes as UTF-16 units; a byte that starts no valid sequence is U+FFFD.
void appendFromUtf8(const char *p, const char *end, std::u16string &out)
{
    while (p != end) {
        const auto b = static_cast<unsigned char>(*p);
        int extra = b < 0x80 ? 0 : (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : -1;
        char32_t code = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
        bool valid = extra >= 0 && end - p > extra;
        for (int i = 1; valid && i <= extra; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            valid = (c & 0xc0) == 0x80;
            code = (code << 6) | (c & 0x3f);
        }
        static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kLeast[extra] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
            out += kReplacement;
            ++p;
            continue;
        }
        if (code >= 0x10000) {
            out += char16_t(0xd800 + ((code - 0x10000) >> 10));
            out += char16_t(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            out += char16_t(code);
        }
        p += extra + 1;
    }
}

std::u16string fromUtf8(const std::string &text)
{
    std::u16string out;
    appendFromUtf8(text.data(), text.data() + text.size(), out);
    return out;
}

void appendCode(char32_t code, std::string &out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

std::string toUtf8(const char16_t *s, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = s[i];
        if (u >= 0xd800 && u < 0xdc00 && i + 1 < size && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000) {
            appendCode(0x10000 + ((char32_t(u) - 0xd800) << 10) + (s[i + 1] - 0xdc00), out);
            ++i;
        } else if (u >= 0xd800 && u < 0xe000) {
            appendCode(kReplacement, out);
        } else {
            appendCode(u, out);
        }
    }
    return out;
}

// The items of a value as UTF-16 texts.
class TextItems : public ItemSink {
public:
    explicit TextItems(Charset charset) : charset_(charset) {}

    void text(const char *begin, const char *end) override
    {
        if (charset_ == Charset::Utf8) {
            // A byte-order mark that starts a run is dropped, as the desktop's decoder drops it.
            if (end - begin >= 3 && static_cast<unsigned char>(begin[0]) == 0xef &&
                static_cast<unsigned char>(begin[1]) == 0xbb && static_cast<unsigned char>(begin[2]) == 0xbf) {
                begin += 3;
            }
            appendFromUtf8(begin, end, item_);
        } else {
            for (const char *p = begin; p != end; ++p) {
                item_ += char16_t(static_cast<unsigned char>(*p));
            }
        }
    }
    void unit(char16_t u) override { item_ += u; }
    void endItem() override
    {
        items.push_back(item_);
        item_.clear();
    }

    std::vector<std::u16string> items;

private:
    Charset charset_;
    std::u16string item_;
};

// Walks the headings and entries of a text: `onLine` gets each with the
// group prefix it belongs to and, for an entry, its full key.
template <class OnLine>
void walk(const Body &body, OnLine onLine)
{
    LineScanner lines(body);
    std::u16string prefix;
    Line line;
    while (lines.next(line)) {
        if (*line.begin == '[') {
            const Heading heading = headingOf(line);
            switch (heading.kind) {
            case Heading::Kind::NoGroup: prefix.clear(); break;
            case Heading::Kind::QtGeneral: prefix = u"general/"; break;
            case Heading::Kind::Named: prefix = decodeNameUnits(heading.begin, heading.end) + u'/'; break;
            }
            onLine(line, prefix, nullptr);
        } else if (line.equals) {
            const std::u16string key = prefix + decodeNameUnits(line.begin, line.equals);
            onLine(line, prefix, &key);
        }
    }
}

// The lines of a text that the desktop reads (IniSyntax.h, ReadableLines):
// the text itself, or the lines of it that hold no NUL byte. `refused` when
// lines were dropped and none left reads as a key: the desktop then reads
// nothing of it.
class Readable {
public:
    explicit Readable(const std::string &text)
    {
        begin_ = text.data();
        end_ = begin_ + text.size();
        if (!findUnreadableLines(begin_, end_, lines_)) {
            return;
        }
        cut_ = true;
        refused_ = !lines_.holdsKey;
        for (const auto &run : lines_.kept) {
            joined_.append(text, run.first, run.second - run.first);
        }
        begin_ = joined_.data();
        end_ = begin_ + joined_.size();
    }
    Readable(const Readable &) = delete;
    Readable &operator=(const Readable &) = delete;

    bool refused() const { return refused_; }
    Body body() const { return bodyOf(begin_, end_); }

    // Where a place in the lines read lies in the text they came from.
    std::size_t placeInText(const char *at) const
    {
        const std::size_t offset = std::size_t(at - begin_);
        if (!cut_) {
            return offset;
        }
        std::size_t before = 0;
        for (const auto &run : lines_.kept) {
            const std::size_t size = run.second - run.first;
            if (offset < before + size) {
                return run.first + (offset - before);
            }
            before += size;
        }
        return lines_.kept.empty() ? 0 : lines_.kept.back().second;
    }

private:
    const char *begin_ = nullptr;
    const char *end_ = nullptr;
    ReadableLines lines_;
    std::string joined_;
    bool cut_ = false;
    bool refused_ = false;
};

// Every key of the text with its value as the desktop decodes it: whether it
// is a list, and the texts of its items (the last line of a key wins). Two
// texts whose keys decode alike read alike, whatever bytes their values
// take (a line carried on over an empty one).
using Entries = std::map<std::u16string, std::pair<bool, std::vector<std::u16string>>>;
Entries decodedEntries(const std::string &text)
{
    Entries out;
    const Readable readable(text);
    if (readable.refused()) {
        return out;
    }
    const Body body = readable.body();
    walk(body, [&](const Line &line, const std::u16string &, const std::u16string *key) {
        if (key) {
            TextItems items(body.charset);
            const bool list = decodeItems(line.equals + 1, line.end, items);
            out[*key] = std::make_pair(list, items.items);
        }
    });
    return out;
}

bool isAscii(const std::u16string &s, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        if (s[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

Lookup textOfValue(const Line &line, Charset charset, std::string &value)
{
    TextItems items(charset);
    if (decodeItems(line.equals + 1, line.end, items)) {
        value.clear(); // a list has no text
        return Lookup::Text;
    }
    const std::u16string &item = items.items.front();
    const TypedForm form = typedForm(item.data(), item.size());
    const char16_t *inner = item.data() + form.innerBegin;
    const std::size_t innerSize = form.innerEnd - form.innerBegin;
    switch (form.kind) {
    case Typed::Text: value = toUtf8(item.data(), item.size()); return Lookup::Text;
    case Typed::AtText: value = toUtf8(item.data() + 1, item.size() - 1); return Lookup::Text;
    case Typed::Invalid: value.clear(); return Lookup::Text;
    case Typed::String: value = toUtf8(inner, innerSize); return Lookup::Text;
    case Typed::ByteArray: {
        if (!isAscii(item, form.innerBegin, form.innerEnd)) {
            return Lookup::NoText;
        }
        // Bytes as text end at their first NUL byte, as the desktop's do.
        std::size_t size = 0;
        while (size < innerSize && inner[size] != u'\0') {
            ++size;
        }
        value = toUtf8(inner, size);
        return Lookup::Text;
    }
    case Typed::Rect:
    case Typed::Size:
    case Typed::Point: {
        // A rectangle, size or point has no text; a form of another count
        // of arguments, or a rectangle whose edges pass 32 bits, is text.
        const std::vector<std::u16string> args = typedArguments(inner, inner + innerSize + 1);
        bool typed = args.size() == (form.kind == Typed::Rect ? 4u : 2u);
        if (typed && form.kind == Typed::Rect) {
            typed = rectEdgesFit(typedNumber(args[0]), typedNumber(args[1]), typedNumber(args[2]),
                                 typedNumber(args[3]));
        }
        if (typed) {
            value.clear();
        } else {
            value = toUtf8(item.data(), item.size());
        }
        return Lookup::Text;
    }
    case Typed::Variant:
    case Typed::DateTime: return Lookup::NoText;
    }
    return Lookup::NoText;
}

bool endsWithBreak(const std::string &text)
{
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

Lookup findText(const std::string &text, const std::string &key, std::string &value)
{
    const Readable readable(text);
    if (readable.refused()) {
        return Lookup::Missing;
    }
    const Body body = readable.body();
    const std::u16string wanted = fromUtf8(key);
    Line last;
    bool found = false;
    walk(body, [&](const Line &line, const std::u16string &, const std::u16string *k) {
        if (k && *k == wanted) {
            last = line;
            found = true;
        }
    });
    if (!found) {
        return Lookup::Missing;
    }
    return textOfValue(last, body.charset, value);
}

bool setText(const std::string &text, const std::string &group, const std::string &name, const std::string &value,
             std::string &out)
{
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string kept(text.data(), endBeforeNulTail(text.data(), text.data() + text.size()));
    // What the desktop reads: the text without its NUL tail, and without the
    // break put in its place below (which would carry an open quote on).
    const std::string asRead = kept;
    if (kept.size() < text.size() && !kept.empty() && !endsWithBreak(kept)) {
        kept += eol; // the last line keeps the break that the NUL tail held
    }
    const Readable readable(kept);
    if (readable.refused()) {
        return false; // no settings text: the desktop sets it aside, nothing is written into it
    }
    const Body body = readable.body();
    const std::u16string prefix = fromUtf8(group) + u'/';
    const std::u16string key = prefix + fromUtf8(name);
    Line match;
    Line lastInGroup;
    bool matched = false;
    bool inGroup = false;
    walk(body, [&](const Line &line, const std::u16string &linePrefix, const std::u16string *k) {
        if (k && *k == key) {
            match = line;
            matched = true;
        }
        if (linePrefix == prefix && (*line.begin == '[' || k)) {
            lastInGroup = line;
            inGroup = true;
        }
    });

    const std::u16string units = fromUtf8(value);
    // A text that starts with "@" is written as "@@...", as the desktop writes it.
    const std::u16string marked = !units.empty() && units.front() == u'@' ? u"@" + units : units;
    std::string encoded;
    encodeText(marked.data(), marked.size(), encoded);

    std::string entry;
    const std::u16string nameUnits = fromUtf8(name);
    encodeName(nameUnits.data(), nameUnits.size(), entry);
    entry += "=" + encoded + eol;
    const auto sectionAtEnd = [&] {
        std::string text = kept;
        if (!text.empty() && !endsWithBreak(text)) {
            text += eol;
        }
        if (!text.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos) {
            text += eol;
        }
        const std::u16string groupUnits = fromUtf8(group);
        text += "[";
        encodeName(groupUnits.data(), groupUnits.size(), text);
        return text + "]" + eol + entry;
    };
    // Every other key reads back as it was, and the key as the value.
    const Entries before = [&] {
        Entries entries = decodedEntries(asRead);
        entries.erase(key);
        return entries;
    }();
    const auto readsBack = [&](const std::string &text) {
        Entries after = decodedEntries(text);
        after.erase(key);
        std::string readBack;
        return before == after && findText(text, toUtf8(key.data(), key.size()), readBack) == Lookup::Text &&
               readBack == toUtf8(units.data(), units.size());
    };

    std::string result;
    if (matched) {
        const char *from = match.equals + 1;
        while (from != match.end && isBlank(*from)) {
            ++from;
        }
        result = kept.substr(0, readable.placeInText(from)) + encoded + kept.substr(readable.placeInText(match.end));
    } else if (inGroup) {
        const std::size_t at = readable.placeInText(lastInGroup.next);
        const bool broken = at > 0 && (kept[at - 1] == '\n' || kept[at - 1] == '\r'); // the line has its break
        result = kept.substr(0, at) + (broken ? "" : eol) + entry + kept.substr(at);
    } else {
        result = sectionAtEnd();
    }
    if (!readsBack(result)) {
        // An edit in the key's line or after the group's last entry that does
        // not read back (a line before it carried on over it) may still be
        // made as a section of its own at the end, whose line comes last.
        if (!matched && !inGroup) {
            return false;
        }
        result = sectionAtEnd();
        if (!readsBack(result)) {
            return false;
        }
    }
    out = result;
    return true;
}

} // namespace ini
