// Giving back the start-up's code pages keeps every byte the program wrote
// and every constant it reads; only the resident copies of read-only pages go.
#include "platform/process/WorkingSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// Writable data, not a constant: see residentKbOf.
char g_pagemapPath[] = "/proc/self/pagemap";

// Resident kB of the pages that hold [address, address + size), from the
// present bits of /proc/self/pagemap: the table's own pages, not its whole
// mapping. The kernel maps back whole large folios of the file, so a constant
// read after the trim (a string, say) may bring the table's pages back with
// it: this reads none, and the test measures before it reads any.
long residentKbOf(const void *address, std::size_t size)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const int fd = ::open(g_pagemapPath, O_RDONLY | O_CLOEXEC);
    if (page <= 0 || fd < 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(address) / static_cast<std::uintptr_t>(page);
    const auto last = (reinterpret_cast<std::uintptr_t>(address) + size - 1) / static_cast<std::uintptr_t>(page);
    long present = 0;
    for (std::uintptr_t index = first; index <= last; ++index) {
        std::uint64_t entry = 0;
        if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(index * sizeof entry)) != sizeof entry) {
            ::close(fd);
            return -1;
        }
        present += (entry >> 63) & 1u;
    }
    ::close(fd);
    return present * page / 1024;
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
    const long before = residentKbOf(kTable.data(), kTableSize);
    ASSERT_GE(before, static_cast<long>(kTableSize / 1024)) << "the table was just read, so it is resident";

    const platform::WorkingSetTrim trim = platform::trimReadOnlyImagePages();
    const long after = residentKbOf(kTable.data(), kTableSize);
    ASSERT_TRUE(trim.done) << trim.reason;
    EXPECT_GT(trim.segments, 0u);
    EXPECT_GE(trim.bytes, kTableSize);
    EXPECT_LT(after, static_cast<long>(kTableSize / 1024)) << "the table's pages were handed back";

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
