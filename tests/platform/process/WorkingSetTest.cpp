// Giving back the start-up's code pages keeps every byte the program wrote
// and every constant it reads; only the resident copies of read-only pages go.
#include "platform/process/WorkingSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kTableSize = 256 * 1024;

constexpr std::array<std::uint8_t, kTableSize> makeTable()
{
    std::array<std::uint8_t, kTableSize> table{};
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < kTableSize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        table[i] = static_cast<std::uint8_t>(x);
    }
    return table;
}

// Read-only data of this program, large enough to span many pages.
constexpr std::array<std::uint8_t, kTableSize> kTable = makeTable();

// Writable data of this program.
int g_written = 0;
std::array<std::uint8_t, 64 * 1024> g_buffer;

std::uint64_t checksum(const std::uint8_t *bytes, std::size_t size)
{
    std::uint64_t sum = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        sum = (sum ^ bytes[i]) * 1099511628211ull;
    }
    return sum;
}

std::uint64_t readTable()
{
    // Through a volatile pointer, so the compiler cannot fold the sum.
    const std::uint8_t *volatile table = kTable.data();
    return checksum(table, kTableSize);
}

// Resident kB of the mapping that holds `address`, from /proc/self/smaps.
long residentKbAt(const void *address)
{
    const auto target = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') == std::string::npos || line.find(' ') < line.find(':')) {
            if ((head >> std::hex >> start >> dash >> end) && dash == '-') {
                inside = start <= target && target < end;
                continue;
            }
        }
        if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

bool traced()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::stol(line.substr(10)) != 0;
        }
    }
    return false;
}

} // namespace

TEST(WorkingSetTest, ReadOnlyPagesLeaveTheWorkingSetAndComeBackWithTheSameBytes)
{
    if (traced()) {
        GTEST_SKIP() << "a tracer is attached: the trim leaves the pages alone by design";
    }
    g_written = 42;
    for (std::size_t i = 0; i < g_buffer.size(); ++i) {
        g_buffer[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::uint64_t bufferSum = checksum(g_buffer.data(), g_buffer.size());
    const std::uint64_t tableSum = readTable();
    const long before = residentKbAt(kTable.data());
    ASSERT_GE(before, static_cast<long>(kTableSize / 1024)) << "the table was just read, so it is resident";

    const platform::WorkingSetTrim trim = platform::trimReadOnlyImagePages();
    ASSERT_TRUE(trim.done) << trim.reason;
    EXPECT_GT(trim.segments, 0u);
    EXPECT_GE(trim.bytes, kTableSize);
    EXPECT_LT(residentKbAt(kTable.data()), static_cast<long>(kTableSize / 1024))
        << "the table's pages were handed back";

    // Constants read again from the file, writable data untouched.
    EXPECT_EQ(readTable(), tableSum);
    EXPECT_EQ(g_written, 42);
    EXPECT_EQ(checksum(g_buffer.data(), g_buffer.size()), bufferSum);
    // And the code keeps running, here and in the libraries: a second trim,
    // a stream, a string.
    EXPECT_TRUE(platform::trimReadOnlyImagePages().done);
    std::ostringstream text;
    text << "still " << 42;
    EXPECT_EQ(text.str(), "still 42");
}
