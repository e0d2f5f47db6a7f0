#pragma once
// Text helpers of the update engine: UTF-8 inside, UTF-16 only where a file
// format asks for it (the update log), and the hex form of digests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace update_engine {

// UTF-8 to UTF-16. Invalid sequences become U+FFFD; empty input gives "".
std::u16string utf8ToWide(const std::string &text);

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string wideToUtf8(const std::u16string &text);

// Keeps at most `maxUnits` UTF-16 code units of a UTF-8 text, never splitting
// a character.
std::string truncateToUtf16Units(const std::string &text, std::size_t maxUnits);

// Keeps at most `maxBytes` bytes of a UTF-8 text; a cut that would split a
// character ends before it.
std::string truncateUtf8Bytes(const std::string &text, std::size_t maxBytes);

// Lowercase hexadecimal digits, high nibble first.
std::string toLowerHex(const std::uint8_t *bytes, std::size_t length);

} // namespace update_engine
