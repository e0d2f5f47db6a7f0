#include "shared/update/Version.h"

#include <cstdio>

namespace update_engine {

namespace {
constexpr std::int32_t kMaxPart = 1000000;
}

bool parseVersion(const std::string &text, Version &out)
{
    out = Version();
    std::int32_t *parts[4] = {&out.major, &out.minor, &out.patch, &out.build};
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    for (int part = 0; part < 4; ++part) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            out = Version();
            return false;
        }
        std::int32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            // Tested after each digit, so a value entering the next multiplication is at most
            // 1,000,000 and the result at most 10,000,009, which cannot overflow 32 bits.
            if (value > kMaxPart) {
                out = Version();
                return false;
            }
            ++i;
        }
        *parts[part] = value;
        if (part == 3 || i >= text.size() || text[i] != '.')
            return true;
        ++i; // the dot
    }
    return true;
}

std::string formatVersion(const Version &v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", v.major, v.minor, v.patch, v.build);
    return buf;
}

int compareVersions(const Version &a, const Version &b)
{
    const std::int32_t left[4] = {a.major, a.minor, a.patch, a.build};
    const std::int32_t right[4] = {b.major, b.minor, b.patch, b.build};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

bool fileVersionOf(const std::string &executablePath, Version &out)
{
    (void)executablePath;
    out = Version();
    return false;
}

} // namespace update_engine
