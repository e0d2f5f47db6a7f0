/*
 * Prints formatted text through a fixed buffer and maps result codes to exit statuses.
 */
#include "service/host/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr std::size_t kConsoleBuffer = 2048;
}

void ConsolePrint(const char *format, ...)
{
    char buffer[kConsoleBuffer + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    std::size_t length = std::strlen(buffer);
    // vsnprintf returns the length the whole text needs, so a larger value means it was cut.
    if (std::size_t(n) > length) {
        // Cut: drop a partial UTF-8 character at the end.
        std::size_t start = length;
        while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80) {
            --start;
        }
        if (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0x80) != 0) {
            const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
            // The lead byte tells the character's length: 0xE2 needs 3 bytes, so with only 2 of
            // them in the buffer the length moves back to before the lead byte.
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (length - (start - 1) < need) {
                length = start - 1;
            }
        }
    }
    std::fwrite(buffer, 1, length, stdout);
    std::fflush(stdout);
}

int ExitCodeFor(platform::Error code)
{
    return code <= 255 ? int(code) : 255;
}
