/*
 * Splits settings text into lines, names and values by walking the caller's bytes, then gives
 * decoded names as UTF-16 and value items to a sink. Bodies, lines and headings are only pointers
 * into that text, so the text must outlive them and stay unmoved. The steps chain: bodyOf sets the
 * limits and the charset, LineScanner yields lines, headingOf or the name and item decoders take
 * each line apart, and typedForm, typedArguments and typedNumber read an item that starts with
 * "@". The scanner treats a NUL as an ordinary byte, so a caller who wants damaged lines left out
 * must first take the runs from findUnreadableLines.
 */
#include "shared/ini/IniSyntax.h"

#include "platform/HexDigit.h"

#include <cstring>

namespace ini {
namespace {

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The blanks a "%" number may have around it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The blanks around a heading's name: those and line breaks.
bool isHeadingSpace(char c)
{
    return isSpace(c) || isBreak(c);
}

// White space as Qt's number reading takes it around a number.
bool isUnicodeSpace(char16_t u)
{
    return (u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0x85 || u == 0xa0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029 || u == 0x202f || u == 0x205f || u == 0x3000;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The length of the line break at p (LF, CR, CR LF or LF CR), 0 for none.
std::size_t breakLength(const char *p, const char *end)
{
    if (p == end || !isBreak(*p)) {
        return 0;
    }
    // Two different break bytes make one break, two equal ones make two: CR LF gives 2, while LF
    // LF gives 1 and leaves an empty line behind it.
    return end - p > 1 && isBreak(p[1]) && p[1] != p[0] ? 2 : 1;
}

// Compares without regard to ASCII letter case. Only the text is lowered, so `word` must be given
// in lower case or it cannot match.
bool sameLetters(const char *begin, const char *end, const char *word)
{
    const std::size_t size = std::strlen(word);
    if (std::size_t(end - begin) != size) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        char c = begin[i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// The unit that the `count` characters at p give as a hexadecimal number:
// blanks around it, a sign and a "0x" allowed. False when they give none.
bool numberUnit(const char *p, int count, char16_t &unit)
{
    const char *end = p + count;
    while (p != end && isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The "0x" is skipped only when a hex digit follows it. In "%U0x1f" the four characters give
    // 0x1f; in "%0x" the "0" is read as the number, the "x" is left over and the whole is refused.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && platform::hexDigitValue(p[2]) >= 0) {
        p += 2;
    }
    long value = 0;
    const char *digits = p;
    for (; p != end && platform::hexDigitValue(*p) >= 0; ++p) {
        value = value * 16 + platform::hexDigitValue(*p);
    }
    if (p == digits) {
        return false;
    }
    while (p != end && isSpace(*p)) {
        ++p;
    }
    // Anything left after the closing blanks makes the number invalid, so "4g" gives no unit and
    // the caller keeps the "%" as a character.
    if (p != end) {
        return false;
    }
    // The cast wraps a negative number to 16 bits: "-1" becomes 0xffff and "-2" becomes 0xfffe.
    unit = char16_t(negative ? -value : value);
    return true;
}

// A number of escape digits: each digit shifts the unit, which keeps its low 16 bits.
const char *numberEscape(const char *p, const char *end, int base, ItemSink &sink)
{
    unsigned unit = 0;
    bool any = false;
    for (; p != end; ++p) {
        const int digit = base == 16 ? platform::hexDigitValue(*p) : (isOctal(*p) ? *p - '0' : -1);
        if (digit < 0) {
            break;
        }
        // Masking at each step keeps the last 16 bits however many digits follow, so the sum
        // cannot overflow: "\x12345" gives 0x2345.
        unit = ((unit * unsigned(base)) + unsigned(digit)) & 0xffffu;
        any = true;
    }
    // "\x" with no hex digit after it gives nothing, and the next character is then read as
    // ordinary text.
    if (any) {
        sink.unit(char16_t(unit));
    }
    return p;
}

// The escape whose backslash lies just before p: gives what it stands for
// to the sink and returns the position after it.
const char *escape(const char *p, const char *end, ItemSink &sink)
{
    // A backslash as the last byte of a value stands for nothing.
    if (p == end) {
        return p;
    }
    if (isBreak(*p)) {
        return p + breakLength(p, end); // the line goes on
    }
    const char c = *p++;
    switch (c) {
    case 'a': sink.unit(u'\a'); return p;
    case 'b': sink.unit(u'\b'); return p;
    case 'f': sink.unit(u'\f'); return p;
    case 'n': sink.unit(u'\n'); return p;
    case 'r': sink.unit(u'\r'); return p;
    case 't': sink.unit(u'\t'); return p;
    case 'v': sink.unit(u'\v'); return p;
    case '"':
    case '\'':
    case '?':
    case '\\': sink.unit(char16_t(c)); return p;
    case 'x': return numberEscape(p, end, 16, sink);
    default:
        // The first octal digit has been consumed already but belongs to the number, hence p - 1:
        // "\101" gives 0x41. Any other character, such as the "8" in "\8", is dropped together
        // with its backslash.
        return isOctal(c) ? numberEscape(p - 1, end, 8, sink) : p;
    }
}

// True when the text needs no decoding beyond dropping blanks around it.
bool isPlainValue(const char *begin, const char *end)
{
    for (const char *p = begin; p != end; ++p) {
        if (*p == '\\' || *p == '"' || *p == ',') {
            return false;
        }
    }
    return true;
}

// N counts the literal's closing NUL, so the text to match is N - 1 units long.
template <std::size_t N>
bool sameUnits(const char16_t *s, std::size_t size, const char (&word)[N])
{
    if (size != N - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (s[i] != char16_t(word[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isUtf8Text(const char *begin, const char *end)
{
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        return false;
    }
    // The smallest code point that needs 0, 1, 2 or 3 continuation bytes. A smaller one was
    // written too long: C0 80 decodes to 0, below 0x80, and is refused.
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    for (const char *p = begin; p != end;) {
        const auto b = static_cast<unsigned char>(*p);
        const int extra = b < 0x80 ? 0 : (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : -1;
        // Refuses a byte that cannot start a sequence and a sequence cut off by the end, before
        // the loop below reads its continuation bytes.
        if (extra < 0 || end - p <= extra) {
            return false;
        }
        char32_t code = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
        for (int i = 1; i <= extra; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            if ((c & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (c & 0x3f);
        }
        if (code < kLeast[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

bool readsAsKey(const char *begin, const char *end)
{
    while (begin != end && isBlank(*begin)) {
        ++begin;
    }
    // A line starting with "=" has a blank name, so it is no key here.
    if (begin == end || *begin == ';' || *begin == '#' || *begin == '[' || *begin == '=') {
        return false;
    }
    bool equals = false;
    for (const char *p = begin; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return false;
        }
        equals = equals || c == '=';
    }
    return equals && isUtf8Text(begin, end);
}

bool findUnreadableLines(const char *begin, const char *end, ReadableLines &lines)
{
    lines = ReadableLines();
    const char *bodyEnd = endBeforeNulTail(begin, end);
    // A NUL in the tail alone leaves nothing to drop. This early exit also leaves holdsKey false,
    // so that flag has a meaning only when the function returns true.
    if (!std::memchr(begin, '\0', std::size_t(bodyEnd - begin))) {
        return false;
    }
    int number = 1;
    for (const char *start = begin; start != bodyEnd; ++number) {
        const char *lineEnd = start;
        bool nul = false;
        for (; lineEnd != bodyEnd && !isBreak(*lineEnd); ++lineEnd) {
            nul = nul || *lineEnd == '\0';
        }
        const char *next = lineEnd;
        if (next != bodyEnd) {
            // Physical lines end differently from the scanner's: CR LF is one end, but LF CR is
            // two, which adds an empty line to the count.
            next += *next == '\r' && next + 1 != bodyEnd && next[1] == '\n' ? 2 : 1;
        }
        if (nul) {
            lines.dropped.push_back(number);
        } else {
            const std::size_t from = std::size_t(start - begin);
            const std::size_t to = std::size_t(next - begin);
            // A line that starts where the last run ends extends it; a dropped line leaves a gap
            // that starts a new run. Lines of 4, 5 and 4 bytes with a NUL in the second give the
            // runs (0, 4) and (9, 13), and dropped holds 2.
            if (!lines.kept.empty() && lines.kept.back().second == from) {
                lines.kept.back().second = to;
            } else {
                lines.kept.emplace_back(from, to);
            }
            lines.holdsKey = lines.holdsKey || readsAsKey(start, lineEnd);
        }
        start = next;
    }
    return true;
}

int typedNumber(const std::u16string &argument)
{
    const char16_t *p = argument.data();
    const char16_t *end = p + argument.size();
    while (p != end && isUnicodeSpace(*p)) {
        ++p;
    }
    while (end != p && isUnicodeSpace(end[-1])) {
        --end;
    }
    bool negative = false;
    if (p != end && (*p == u'+' || *p == u'-' || *p == 0x2212)) {
        negative = *p != u'+';
        ++p;
    }
    if (p == end) {
        return 0;
    }
    long long value = 0;
    for (; p != end; ++p) {
        if (*p < u'0' || *p > u'9') {
            return 0;
        }
        value = value * 10 + (*p - u'0');
        // The limit is one past the largest int so that "-2147483648" gets through; the positive
        // 2147483648 is turned into 0 at the end. Stopping here also keeps a long run of digits
        // from overflowing `value`.
        if (value > 2147483648LL) {
            return 0;
        }
    }
    value = negative ? -value : value;
    return value > 2147483647LL ? 0 : int(value);
}

bool rectEdgesFit(long long left, long long top, long long width, long long height)
{
    const auto fits = [](long long start, long long extent) {
        const auto inInt = [](long long v) { return v >= -2147483648LL && v <= 2147483647LL; };
        // Both the sum and the sum less one must fit. Start 2147483647 with extent 1 fails on the
        // sum, and start -2147483648 with extent 0 fails on the sum less one. The sums are made in
        // 64 bits after both parts are known to fit an int.
        return inInt(start) && inInt(extent) && inInt(start + extent) && inInt(start + extent - 1);
    };
    return fits(left, width) && fits(top, height);
}

const char *endBeforeNulTail(const char *begin, const char *end)
{
    const char *p = end;
    bool nul = false;
    for (; p != begin; --p) {
        const char c = p[-1];
        if (c != '\0' && !isBlank(c) && !isBreak(c)) {
            break;
        }
        nul = nul || c == '\0';
    }
    // The cut falls right after the last byte that is no blank, break or NUL, so "a=1", a line
    // feed and two NULs end after the "1". Without a NUL, the blanks and breaks at the end stay.
    return nul ? p : end;
}

Body bodyOf(const char *begin, const char *end)
{
    Body body;
    body.end = endBeforeNulTail(begin, end);
    body.begin = begin;
    const bool marked = body.end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0;
    if (!marked) {
        return body;
    }
    body.charset = Charset::Utf8;
    const char *p = begin + 3;
    while (p != body.end && isBlank(*p)) {
        ++p;
    }
    // Blanks between the mark and "[" are skipped too. Without a heading `begin` stays on the
    // mark, so its three bytes become part of the first line.
    if (p != body.end && *p == '[') {
        body.begin = p;
    }
    return body;
}

bool LineScanner::next(Line &line)
{
    for (;;) {
        while (p_ != end_ && (isBlank(*p_) || isBreak(*p_))) {
            ++p_;
        }
        if (p_ == end_) {
            return false;
        }
        if (*p_ != ';') {
            break;
        }
        // A comment ends at its first line break whatever it holds: a quote or a backslash in it
        // does not carry it on.
        skipToBreak();
    }
    line.begin = p_;
    line.equals = nullptr;
    line.end = nullptr;
    bool quoted = false;
    while (p_ != end_ && !line.end) {
        const char c = *p_;
        // Tested before quotes, so an escaped quote neither opens nor closes one, and an escaped
        // "=" or ";" is passed over as ordinary text, inside quotes or outside.
        if (c == '\\') {
            skipEscaped();
        } else if (c == '"') {
            quoted = !quoted;
            ++p_;
        } else if (quoted) {
            ++p_;
        } else if (isBreak(c)) {
            line.end = p_;
        } else if (c == ';') {
            // In a="x;y" ; note the first semicolon is quoted and the second ends the line. The
            // blank before it stays in the line, for the decoder to drop.
            line.end = p_;
            skipToBreak();
        } else {
            // Only the first "=" splits name from value; later ones belong to the value. A line
            // with none leaves `equals` null, which the caller must check before using it.
            if (c == '=' && !line.equals) {
                line.equals = p_;
            }
            ++p_;
        }
    }
    // The text ended without a closing break, perhaps inside an open quote: everything up to the
    // end is this line.
    if (!line.end) {
        line.end = p_;
    }
    line.next = p_ + breakLength(p_, end_);
    return true;
}

void LineScanner::skipToBreak()
{
    while (p_ != end_ && !isBreak(*p_)) {
        ++p_;
    }
}

// Past a backslash and the byte it escapes (a two-byte line break counts as one).
void LineScanner::skipEscaped()
{
    ++p_;
    if (p_ == end_) {
        return;
    }
    const std::size_t lineBreak = breakLength(p_, end_);
    p_ += lineBreak ? lineBreak : 1;
}

Heading headingOf(const Line &line)
{
    // Expects a line whose first byte is "[". The name ends at the first "]", even a quoted one,
    // or at the line's end when there is none.
    const char *begin = line.begin + 1;
    const char *close = static_cast<const char *>(std::memchr(begin, ']', std::size_t(line.end - begin)));
    const char *end = close ? close : line.end;
    while (begin != end && isHeadingSpace(*begin)) {
        ++begin;
    }
    while (end != begin && isHeadingSpace(end[-1])) {
        --end;
    }
    Heading heading;
    heading.begin = begin;
    heading.end = end;
    if (sameLetters(begin, end, "general")) {
        heading.kind = Heading::Kind::NoGroup;
    } else if (sameLetters(begin, end, "%general")) {
        heading.kind = Heading::Kind::QtGeneral;
        // Skips the "%", so the name is "General" in the letter case it was written with.
        heading.begin = begin + 1;
    } else {
        heading.kind = Heading::Kind::Named;
    }
    return heading;
}

void trimBlanks(const char *&begin, const char *&end)
{
    while (begin != end && isBlank(*begin)) {
        ++begin;
    }
    while (end != begin && isBlank(end[-1])) {
        --end;
    }
}

bool isPlainName(const char *begin, const char *end)
{
    const std::size_t size = std::size_t(end - begin);
    return !std::memchr(begin, '%', size) && !std::memchr(begin, '\\', size);
}

std::u16string decodeNameUnits(const char *begin, const char *end)
{
    // Trimming comes before decoding, so a blank written as "%20" at either end of the name
    // survives.
    trimBlanks(begin, end);
    std::u16string name;
    name.reserve(std::size_t(end - begin));
    for (const char *p = begin; p != end; ++p) {
        if (*p == '\\') {
            name += u'/';
            continue;
        }
        if (*p == '%') {
            const int digits = (end - p > 1 && p[1] == 'U') ? 4 : 2;
            const char *first = p + (digits == 4 ? 2 : 1);
            char16_t unit = 0;
            // On failure only the "%" is taken as a character and what follows is read afresh. On
            // success p stops on the last digit, since the loop steps on once more: "a%2Fb" gives
            // "a/b".
            if (end - first >= digits && numberUnit(first, digits, unit)) {
                name += unit;
                p = first + digits - 1;
                continue;
            }
        }
        name += char16_t(static_cast<unsigned char>(*p));
    }
    return name;
}

bool decodeItems(const char *p, const char *end, ItemSink &sink)
{
    // The common case needs no state: one item, passed in one piece. An empty or blank value still
    // ends one item, with no text given for it.
    if (isPlainValue(p, end)) {
        trimBlanks(p, end);
        if (p != end) {
            sink.text(p, end);
        }
        sink.endItem();
        return false;
    }
    bool list = false;
    bool skipping = true;       // blanks are dropped: at an item's start and after a closing quote
    bool quoted = false;
    bool closed = false;        // a quote closed in this item: blanks at its end stay
    const char *run = p;        // bytes not yet given to the sink
    const char *held = nullptr; // blanks [held, run) that stay only when more follows
    // A run of bytes starts only where Qt's decoder starts one (a byte-order
    // mark there is dropped): blanks held and the bytes after them are one run.
    const auto give = [&](const char *to) {
        const char *from = held ? held : run;
        held = nullptr;
        if (from != to) {
            sink.text(from, to);
        }
        run = to;
    };
    // Blanks held at the item's end are forgotten unless a quote closed earlier in the item. So x
    // followed by blanks gives "x", while "a" b with a blank after it gives "ab" and that blank.
    const auto endItem = [&](const char *at) {
        if (held && !closed) {
            held = nullptr;
        }
        give(at);
        sink.endItem();
    };
    while (p != end) {
        const char c = *p;
        if (c == '\\') {
            // Bytes before the escape must reach the sink before its unit does, or the characters
            // would change order.
            give(p);
            p = escape(p + 1, end, sink);
            skipping = false;
            run = p;
        } else if (c == '"') {
            give(p);
            quoted = !quoted;
            closed = closed || !quoted;
            skipping = !quoted;
            run = ++p;
        } else if (quoted) {
            ++p;
        } else if (isBlank(c)) {
            // Blanks at an item's start or after a closing quote are stepped over by moving `run`
            // past them. Elsewhere the text so far is given and the first blank is remembered in
            // `held`, until later bytes show whether the blanks count.
            if (skipping) {
                give(p);
                run = p + 1;
            } else if (!held) {
                give(p);
                held = p;
            }
            ++p;
            if (held) {
                run = p;
            }
        } else if (c == ',') {
            endItem(p);
            list = true;
            skipping = true;
            closed = false;
            run = ++p;
        } else {
            if (held) {
                // The blanks stay, and they and the bytes after them are one
                // run: a byte-order mark here is a character.
                run = held;
                held = nullptr;
            }
            skipping = false;
            ++p;
        }
    }
    // The last item has no comma after it and is ended here, so "a," gives two items, the second
    // one empty.
    endItem(end);
    return list;
}

TypedForm typedForm(const char16_t *s, std::size_t size)
{
    TypedForm form;
    if (size == 0 || s[0] != u'@') {
        return form;
    }
    // A doubled "@" marks plain text, so this comes before the search for a type: "@@Rect(1 2 3
    // 4)" is not a rectangle.
    if (size > 1 && s[1] == u'@') {
        form.kind = Typed::AtText;
        return form;
    }
    if (sameUnits(s, size, "@Invalid()")) {
        form.kind = Typed::Invalid;
        return form;
    }
    std::size_t open = 0;
    while (open < size && s[open] != u'(') {
        ++open;
    }
    if (open == size || s[size - 1] != u')' || size < open + 2) {
        return form;
    }
    // For "@Rect(1 2 3 4)" `open` is 5 and the size 14, so the inner part is [6, 13), without its
    // parentheses. These offsets stay set even when the type name is unknown and the kind remains
    // Text.
    form.innerBegin = open + 1;
    form.innerEnd = size - 1;
    const char16_t *kind = s + 1;
    const std::size_t kindSize = open - 1;
    static const struct {
        const char *name;
        Typed kind;
    } kinds[] = {{"ByteArray", Typed::ByteArray}, {"String", Typed::String}, {"Variant", Typed::Variant},
                 {"DateTime", Typed::DateTime},   {"Rect", Typed::Rect},     {"Size", Typed::Size},
                 {"Point", Typed::Point}};
    for (const auto &k : kinds) {
        const std::size_t n = std::strlen(k.name);
        bool same = n == kindSize;
        for (std::size_t i = 0; same && i < n; ++i) {
            same = kind[i] == char16_t(k.name[i]);
        }
        if (same) {
            form.kind = k.kind;
            return form;
        }
    }
    return form;
}

std::vector<std::u16string> typedArguments(const char16_t *begin, const char16_t *end)
{
    std::vector<std::u16string> args;
    std::u16string arg;
    for (const char16_t *p = begin; p != end; ++p) {
        // Each space ends an argument, so two in a row give an empty one between them, which
        // typedNumber reads as 0 but which counts towards the type's number of arguments.
        if (*p == u' ') {
            args.push_back(arg);
            arg.clear();
        } else if (*p == u')') {
            args.push_back(arg);
        } else {
            arg += *p;
        }
    }
    // Text after the last space or ")" is not added, so the range must include the closing ")":
    // one unit past typedForm's innerEnd.
    return args;
}

} // namespace ini
