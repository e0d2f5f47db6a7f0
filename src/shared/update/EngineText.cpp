/*
 * Converts between UTF-8 and UTF-16, shortens text at character borders, and writes bytes as hex.
 * decodeOne is the single UTF-8 reader: utf8ToWide and truncateToUtf16Units step through their
 * text with it, so both treat bad input alike. wideToUtf8 goes the other way through appendUtf8.
 * Malformed input never causes a failure; conversions put U+FFFD in its place.
 */
#include "shared/update/EngineText.h"

namespace update_engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at `i`; advances `i` past it (or past one bad byte).
char32_t decodeOne(const std::string &text, std::size_t &i)
{
    // char may be signed, so bytes are compared as unsigned values.
    const auto byteAt = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byteAt(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    // Smallest value that needs this sequence length; anything below it is an overlong form.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, can't start a character.
        ++i;
        return kReplacement;
    }
    // The last byte needed is at i + extra: a three-byte character starting at index 1 needs index
    // 3, so a text of 3 bytes is too short.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        // The text ends inside the sequence.
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = byteAt(i + k);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is decoded in its own
            // right: E2 41 42 gives U+FFFD, "A", "B".
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    // The sequence is complete in form, so it is passed as a whole before its value is judged: C0
    // 80 gives one U+FFFD, not two.
    i += static_cast<std::size_t>(extra) + 1;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

// Expects a valid code point, as it checks nothing itself; wideToUtf8 replaces lone surrogates
// before calling it.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

} // namespace

std::u16string utf8ToWide(const std::string &text)
{
    std::u16string out;
    // Enough for any input, as a character never takes more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = decodeOne(text, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string wideToUtf8(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                // The low half has been used up and must not be seen again as an unpaired one.
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string truncateToUtf16Units(const std::string &text, std::size_t maxUnits)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        const char32_t cp = decodeOne(text, next);
        // Here i is still the start of the character that doesn't fit. With a limit of 2, "a"
        // followed by U+1F600 would need 3 units, so only "a" is kept. An invalid byte counts as
        // one unit but stays unchanged in the result.
        if (units + utf16Units(cp) > maxUnits)
            return text.substr(0, i);
        units += utf16Units(cp);
        i = next;
    }
    return text;
}

std::string toLowerHex(const std::uint8_t *bytes, std::size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // 0xA5 gives "a" from its upper half, then "5".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string truncateUtf8Bytes(const std::string &text, std::size_t maxBytes)
{
    // Beyond this test maxBytes is below the size, so text[cut] is a real byte.
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Steps back while the first byte to be dropped is a continuation byte. For E2 82 AC with a
    // limit of 2, cut goes from 2 to 0 and the result is empty.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace update_engine
