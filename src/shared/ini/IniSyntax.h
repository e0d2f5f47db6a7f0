#pragma once
// The syntax of an INI settings text, without Qt: the one set of rules by
// which every program of ours reads and writes the settings file. The
// desktop program builds its typed values on it (dovrel/core/data/IniText.h),
// the updater reads and edits its keys through it (IniProfile.h). The rules
// are those of Qt's QSettings::IniFormat, which a test measures us against.
//
// Lines: "[name]" starts the group "name"; "key=value" is an entry of the
// current group; a line whose first byte after spaces and tabs is ";" is a
// comment, and so is the rest of a line from a ";" outside quotes. A line
// goes on past its line break within quotes or after a backslash (the break
// is LF, CR, CR LF or LF CR). Anything else on a line of its own is skipped.
// Keys before the first heading, and under a "[General]" heading of any
// case, belong to no group; "[%General]" names the group "General".
//
// Names: spaces and tabs around a key's name are dropped, and spaces, tabs,
// vertical tabs, form feeds and line breaks around a heading's name (one
// carried on by a backslash or a quote); a backslash is "/";
// "%" with the two characters after it ("%U" with the four after it) is the
// UTF-16 unit they give read as a hexadecimal number, which may have blanks
// around it, a sign and a "0x" (so "% d" is the unit 0xd and "%-1" 0xffff);
// any other "%" is itself. Names are Latin-1.
//
// Values: one item, or a list of items split at commas outside quotes.
// Within an item, spaces and tabs at its start are dropped, and at its end
// unless a quote closed within the item; blanks just after a closing quote
// are dropped; double quotes keep what they hold as it is; a backslash
// starts an escape (\a \b \f \n \r \t \v \" \' \? \\, \x and hex digits,
// \ and octal digits, a line break that joins the next line; any other
// escaped character is dropped). Bytes are Latin-1, or UTF-8 in a text that
// starts with a byte-order mark; there, a byte-order mark that starts a run
// of bytes (at the item's start, after an escape, after a quote and the
// blanks after it) is dropped, as Qt's decoder drops it, and one after other
// characters of the run is a character.
//
// Where we differ from Qt on purpose: NUL bytes with nothing but blanks and
// line breaks after them (what a write cut short leaves) end the text; a
// line that holds a NUL byte before that tail cannot be read and is left out
// (ReadableLines below); a key written under two differently named headings
// (a "b" under "[a]" and an "a\b" outside any) has the value of its last
// line, where Qt takes the line under the heading whose name sorts last.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ini {

// How the bytes of values are characters.
enum class Charset { Latin1, Utf8 };

// True for the bytes that separate an item from its neighbours' spaces.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// True when [begin, end) is UTF-8 text that reads back as its bytes: every
// sequence valid and shortest, no surrogate, nothing past U+10FFFF, and no
// byte-order mark at its start (a decoder drops that).
bool isUtf8Text(const char *begin, const char *end);

// Whether one physical line (without its line end) reads as a key:
// "name=value" with a name that is not blank, all of it UTF-8 text
// (isUtf8Text) without control bytes (a tab aside). Headings, comments and
// blank lines are no keys.
bool readsAsKey(const char *begin, const char *end);

// The lines of a text that can be read. A NUL byte inside the text (before
// its NUL tail: a block of the disk lost in a power cut) makes the physical
// line that holds it unreadable (a line ends at LF, CR or CR LF): the text is
// read as if that line, with its line end, were not there. When lines are
// dropped and no line left reads as a key (readsAsKey), the bytes are no
// settings text at all (random bytes, a file of another kind).
struct ReadableLines {
    // [begin, end) of each run of lines kept, with their line ends, as
    // offsets into the text; runs are in order and do not touch.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    std::vector<int> dropped; // the dropped lines' numbers, counted from 1
    bool holdsKey = false;    // when lines were dropped: a line left reads as a key
};
// False, and `lines` empty, when the text holds no NUL byte before its NUL
// tail: every line is read, up to that tail.
bool findUnreadableLines(const char *begin, const char *end, ReadableLines &lines);

// Where the lines of a text lie and how its values are coded. The lines end
// before a tail of NUL bytes, blanks and line breaks that holds a NUL. After
// a byte-order mark the first line is a heading when one follows the mark;
// any other first line starts with the mark's bytes, as Qt reads them.
struct Body {
    const char *begin = nullptr;
    const char *end = nullptr;
    Charset charset = Charset::Latin1;
};
Body bodyOf(const char *begin, const char *end);

// The end of the text without its NUL tail (see Body); `end` when it has none.
const char *endBeforeNulTail(const char *begin, const char *end);

// One line of the text that holds something: a heading or an entry.
struct Line {
    const char *begin = nullptr;  // the first byte after the blanks that start it
    const char *end = nullptr;    // before its comment or its line break
    const char *equals = nullptr; // the first "=" outside quotes, if any
    const char *next = nullptr;   // after its line break (or the text's end)
};

// Walks the text once, line by line. Every byte is looked at once.
class LineScanner {
public:
    LineScanner(const char *begin, const char *end) : p_(begin), end_(end) {}
    explicit LineScanner(const Body &body) : p_(body.begin), end_(body.end) {}

    // The next line that is no comment and not blank; false at the end.
    bool next(Line &line);

private:
    void skipToBreak();
    void skipEscaped();

    const char *p_;
    const char *end_;
};

// What a heading line (one that starts with "[") makes of the keys after it.
struct Heading {
    enum class Kind { NoGroup, QtGeneral, Named };
    Kind kind = Kind::NoGroup;
    const char *begin = nullptr; // the group's name, undecoded (for QtGeneral: "General" as written)
    const char *end = nullptr;
};
Heading headingOf(const Line &line);

// [begin, end) without the spaces and tabs around it.
void trimBlanks(const char *&begin, const char *&end);

// True when the name [begin, end) (trimmed) holds no "%" and no backslash:
// its bytes are its Latin-1 characters.
bool isPlainName(const char *begin, const char *end);

// The name of a group or key from its text (see the rules above).
std::u16string decodeNameUnits(const char *begin, const char *end);

// Receives the items of a value, in order.
class ItemSink {
public:
    virtual ~ItemSink() = default;
    // Bytes of the item, in the text's charset.
    virtual void text(const char *begin, const char *end) = 0;
    // One UTF-16 unit from an escape.
    virtual void unit(char16_t unit) = 0;
    // The item ends.
    virtual void endItem() = 0;
};

// Gives the items of the value's text [begin, end) (what follows the "=" up
// to the end of its line or its comment) to the sink; true when the value is
// a list (it holds a comma outside quotes).
bool decodeItems(const char *begin, const char *end, ItemSink &sink);

// An item that starts with "@" may be a typed value.
enum class Typed { Text, AtText, Invalid, ByteArray, String, Variant, DateTime, Rect, Size, Point };
struct TypedForm {
    Typed kind = Typed::Text;
    std::size_t innerBegin = 0; // what the parentheses hold
    std::size_t innerEnd = 0;
};
// Text: no typed value, the item is the text; AtText: "@@...", the text
// without its first "@"; Rect, Size, Point: the form, whose arguments may
// still not fit (typedArguments).
TypedForm typedForm(const char16_t *item, std::size_t size);

// The number one argument of @Rect/@Size/@Point stands for, as Qt reads
// it: white space around it (Unicode's), one sign ("+", "-" or U+2212) and
// decimal digits; 0 for any other text and for a number past 32 bits.
int typedNumber(const std::u16string &argument);

// Whether a rectangle at `left`, `top` of that width and height has all its
// edges (right and bottom too) within 32 bits. One that has not is kept as
// its text, never made.
bool rectEdgesFit(long long left, long long top, long long width, long long height);

// The arguments of @Rect/@Size/@Point: the text after the "(" up to and
// with the closing ")", [begin, end), read as Qt reads it. A space ends an
// argument; a ")" ends one too but keeps its text as the start of the next
// (so "1 2)5 6)" gives 1, 2, 25 and 6). The form is that type when it gives
// the type's count of arguments (4 for Rect, 2 for the others).
std::vector<std::u16string> typedArguments(const char16_t *begin, const char16_t *end);

// Appends the text as one item of a value, all in printable ASCII: escapes
// for what is not, quotes when commas, semicolons or outer spaces would
// change it. Every INI reader of ours and Qt's reads it back as the text.
template <class Out>
void encodeText(const char16_t *text, std::size_t size, Out &out);

// Appends a name: letters, digits, "-", "_" and "." as they are, "/" as a
// backslash (but as "%2F" at the end), anything else as "%XX" or "%UXXXX".
template <class Out>
void encodeName(const char16_t *name, std::size_t size, Out &out);

// ---- templates ----

namespace detail {
inline bool isHexUnit(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
} // namespace detail

template <class Out>
void encodeText(const char16_t *text, std::size_t size, Out &out)
{
    static const char kHex[] = "0123456789abcdef";
    bool quote = false;
    for (std::size_t i = 0; i < size; ++i) {
        quote = quote || text[i] == u',' || text[i] == u';';
    }
    quote = quote || (size > 0 && (text[0] == u' ' || text[size - 1] == u' '));
    if (quote) {
        out += '"';
    }
    bool afterHex = false; // a hex digit here would extend the escape before it
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = text[i];
        const char *named = u == u'\\' ? "\\\\" : u == u'"' ? "\\\"" : u == u'\n' ? "\\n" : u == u'\r' ? "\\r"
                          : u == u'\t' ? "\\t" : nullptr;
        if (named) {
            out += named;
            afterHex = false;
        } else if (u < 0x20 || u >= 0x7f || (afterHex && detail::isHexUnit(u))) {
            out += "\\x";
            bool digits = false;
            for (int shift = 12; shift >= 0; shift -= 4) {
                const int d = (u >> shift) & 0xf;
                if (d != 0 || digits || shift == 0) {
                    out += kHex[d];
                    digits = true;
                }
            }
            afterHex = true;
        } else {
            out += char(u);
            afterHex = false;
        }
    }
    if (quote) {
        out += '"';
    }
}

template <class Out>
void encodeName(const char16_t *name, std::size_t size, Out &out)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = name[i];
        const bool asIs = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '_' || u == '.';
        if (asIs) {
            out += char(u);
        } else if (u == '/' && i + 1 < size) {
            out += '\\'; // (a backslash last would take the "=" after it)
        } else if (u <= 0xff) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHex[(u >> shift) & 0xf];
            }
        }
    }
}

} // namespace ini
