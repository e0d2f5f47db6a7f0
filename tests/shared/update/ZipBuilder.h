#pragma once
// Builds zip archives in memory for the update engine's tests, including the
// damaged and hostile ones a real tool would refuse to write.
#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct ZipItem {
    std::string name;
    std::string data;
    std::uint16_t method = 8;        // 0 stored, 8 deflate, anything else is written as stored bytes
    bool symlink = false;            // Unix mode S_IFLNK
    bool executable = false;         // Unix mode 0755
    bool badCrc = false;             // stores a wrong CRC-32
    std::int64_t declaredSize = -1;  // overrides the uncompressed size in the central directory
};

struct ZipOptions {
    std::string comment;
    int countOverride = -1;          // entry count written in the end record
};

std::string buildZip(const std::vector<ZipItem> &items, const ZipOptions &options = ZipOptions());

// Raw deflate of `data`.
std::string rawDeflate(const std::string &data);

// 64 lowercase hex digits.
std::string sha256Hex(const std::string &data);

// Writes an archive with Python's zipfile: each item is (name, data, deflated).
// Returns false when python3 failed.
struct PyItem {
    std::string name;
    std::string data;
    bool deflated = true;
};
bool writeZipWithPython(const std::string &path, const std::vector<PyItem> &items, const std::string &comment = "");

} // namespace ziptest
