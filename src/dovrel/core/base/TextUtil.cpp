/*
 * Turns short texts into numbers, rectangles and points, and writes times and rectangles back as
 * text. The parsers for rectangles and points share one path: the text is split at commas, each
 * piece must be a whole int, and the result is built only after every check has passed. A failed
 * parse therefore leaves the caller's output as it was.
 */
#include "dovrel/core/base/TextUtil.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/WallClock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

int splitTrimmed(const std::string &text, const std::string &separators,
                 std::vector<std::string> &out)
{
    // The same set as isspace in the C locale, spelled out so that the result does not depend on
    // the locale.
    static const char kBlanks[] = " \t\n\v\f\r";
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = text.find_first_of(separators, start);
        const std::size_t end = sep == std::string::npos ? text.size() : sep;
        const std::size_t first = text.find_first_not_of(kBlanks, start);
        // The search for a non-blank may run past this piece into the next one; first < end drops
        // such a blank piece. "a, ,b" split at "," gives "a" and "b", so 2.
        if (first != std::string::npos && first < end) {
            const std::size_t last = text.find_last_not_of(kBlanks, end - 1);
            out.push_back(text.substr(first, last - first + 1));
        }
        if (sep == std::string::npos) {
            break;
        }
        start = sep + 1;
    }
    return int(out.size());
}

namespace {

// strtol semantics on a 32-bit long: optional sign, no overflow, nothing left over.
bool toInt32(const std::string &text, int &out)
{
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but never clears it, so an older error would refuse a good
    // number.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    out = int(value);
    return true;
}

template <std::size_t N>
bool parseNumbers(const std::string &text, int (&values)[N])
{
    std::vector<std::string> parts;
    // The count is checked first, so parts[i] below stays in range. A later failure can leave
    // `values` half filled, which is why callers pass a local array.
    if (splitTrimmed(text, ",", parts) != int(N)) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!toInt32(parts[i], values[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool rectEdgesFit(long long left, long long top, long long width, long long height)
{
    const auto fits = [](long long start, long long extent) {
        const auto inInt = [](long long v) { return v >= INT_MIN && v <= INT_MAX; };
        // The order matters: once both inputs are known to be ints, their sum cannot overflow a
        // long long. Left 2147483647 with width 1 is refused, because the sum 2147483648 does not
        // fit although the far edge does.
        return inInt(start) && inInt(extent) && inInt(start + extent) && inInt(start + extent - 1);
    };
    return fits(left, width) && fits(top, height);
}

bool parseRectText(const std::string &text, QRect &out)
{
    int v[4];
    if (!parseNumbers(text, v)) {
        return false;
    }
    if (!rectEdgesFit(v[0], v[1], v[2], v[3])) {
        return false;
    }
    out = QRect(v[0], v[1], v[2], v[3]);
    return true;
}

bool storedRect(long long left, long long top, long long width, long long height, QRect &out)
{
    const auto edge = [](long long v) { return v >= -kMaxStoredRectExtent && v <= kMaxStoredRectExtent; };
    const auto extent = [](long long v) { return v >= 0 && v <= kMaxStoredRectExtent; };
    if (!edge(left) || !edge(top) || !extent(width) || !extent(height)) {
        return false;
    }
    out = QRect(int(left), int(top), int(width), int(height));
    return true;
}

bool parsePointText(const std::string &text, QPoint &out)
{
    int v[2];
    if (!parseNumbers(text, v)) {
        return false;
    }
    out = QPoint(v[0], v[1]);
    return true;
}

void currentTimeText(std::int64_t *epochSeconds, std::string *text)
{
    const std::time_t seconds = std::time_t(wallClockSeconds());
    if (epochSeconds) {
        *epochSeconds = std::int64_t(seconds);
    }
    if (text) {
        std::tm local {};
        if (!localtime_r(&seconds, &local)) {
            local = std::tm {};
            // These cancel the +1900 and +1 below, so a failed conversion prints 0000-00-00
            // 00:00:00.
            local.tm_year = -1900;
            local.tm_mon = -1;
        }
        *text = formatString("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
}

void setErrorText(QString *out, const QString &text)
{
    if (out) {
        *out = text;
    }
}

QString rectLogText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}
