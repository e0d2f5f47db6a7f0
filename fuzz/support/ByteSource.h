#pragma once
// The fuzz bytes as the choices of a generator: a target that makes an input
// known to be valid (a document in its documented form, a file another
// program's writer made) draws each part of it from here. Each draw takes
// what it needs from the front of the bytes; once they run out every draw
// is the first choice (0, false, the empty text), so any bytes make one
// input and the fuzzer's mutations move its parts.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dvfuzz {

class ByteSource {
public:
    ByteSource(const std::uint8_t *data, std::size_t size)
        : data_(data), size_(size)
    {
    }

    bool empty() const { return size_ == 0; }

    std::uint8_t byte()
    {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

    bool flag() { return (byte() & 1) != 0; }

    // A number in [0, n) (0 for n of 0).
    unsigned below(unsigned n)
    {
        if (n <= 1) {
            return 0;
        }
        unsigned value = byte();
        if (n > 256) {
            value = value << 8 | byte();
        }
        if (n > 65536) {
            value = value << 16 | unsigned(byte()) << 8 | byte();
        }
        return value % n;
    }

    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return value;
    }

    std::uint64_t u64() { return std::uint64_t(u32()) << 32 | u32(); }

    template <typename T, std::size_t N>
    const T &pick(const T (&options)[N])
    {
        return options[below(unsigned(N))];
    }

    // Up to `maxLength` raw bytes.
    std::string bytes(std::size_t maxLength)
    {
        const std::size_t length = below(unsigned(maxLength + 1));
        std::string out;
        for (std::size_t i = 0; i < length && size_ > 0; ++i) {
            out += char(byte());
        }
        return out;
    }

    // Up to `maxLength` characters of `alphabet`.
    std::string textFrom(const std::string &alphabet, std::size_t maxLength)
    {
        const std::size_t length = below(unsigned(maxLength + 1));
        std::string out;
        for (std::size_t i = 0; i < length && size_ > 0; ++i) {
            out += alphabet[below(unsigned(alphabet.size()))];
        }
        return out;
    }

    // Up to `maxChars` characters as UTF-8: plain letters, the marks text
    // formats escape or give a meaning (blanks, quotes, backslashes,
    // separators, comment and heading marks), control characters (NUL only
    // with `withNul`), and characters of two, three and four bytes (U+FEFF
    // never first: Qt's UTF-8 decoder takes it there for a byte-order mark).
    std::string utf8Text(std::size_t maxChars, bool withNul = false)
    {
        static const char marks[] = " \t\n\r\\\"'%@;#=[],/:.-+*?$&<>{}()|^~`!";
        const std::size_t length = below(unsigned(maxChars + 1));
        std::string out;
        for (std::size_t i = 0; i < length && size_ > 0; ++i) {
            const std::uint8_t kind = byte();
            switch (kind % 8) {
            case 0:
            case 1:
            case 2:
                out += char('a' + kind / 8 % 26);
                break;
            case 3:
                out += marks[kind / 8 % (sizeof(marks) - 1)];
                break;
            case 4: {
                const char control = char(kind / 8 % 32);
                out += control == 0 && !withNul ? '0' : control;
                break;
            }
            case 5:
                appendUtf8(0x80 + byte() % 0x780, out); // Latin-1 and beyond, two bytes
                break;
            case 6: {
                static const char32_t three[] = {0x4e2d, 0x6587, 0xfeff, 0xfffd, 0x2028, 0x200e, 0x3000, 0xff01};
                const char32_t cp = byte() & 1 ? three[kind / 8 % 8] : char32_t(0x800 + u32() % 0xd000);
                appendUtf8(cp == 0xfeff && out.empty() ? char32_t(0x4e2d) : cp, out);
                break;
            }
            default:
                appendUtf8(0x10000 + u32() % 0x100000, out); // four bytes
                break;
            }
        }
        return out;
    }

    static void appendUtf8(char32_t cp, std::string &out)
    {
        if (cp >= 0xd800 && cp <= 0xdfff) {
            cp = 0xfffd;
        }
        const uint cps[] = {uint(cp)};
        out += QString::fromUcs4(cps, 1).toUtf8().toStdString();
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

} // namespace dvfuzz
