/*
 * Percent-encodes one part of an address byte by byte, after a first look at the whole part
 * decides whether its dots may stay.
 */
#include "platform/UrlPart.h"

#include <cstring>

namespace platform {

std::string encodeUrlPart(const std::string &part, const char *keep)
{
    static const char hex[] = "0123456789ABCDEF";
    const bool allDots = !part.empty() && part.find_first_not_of('.') == std::string::npos;
    std::string out;
    out.reserve(part.size());
    for (const char ch : part) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || (c == '.' && !allDots) || c == '~';
        // strchr also matches the ending zero of keep, so a zero byte is excluded first and
        // becomes "%00".
        if (unreserved || (c != 0 && keep && std::strchr(keep, ch) != nullptr)) {
            out += ch;
        } else {
            out += '%';
            // High half first: "/" is 0x2F and gives "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace platform
