#pragma once
// Builds Windows shell link files in memory, field by field as the published
// format lays them out, for the tests of the link readers.
#include <cstdint>
#include <string>

namespace lnkfixture {

struct LnkSpec {
    std::string localPath; // ANSI, e.g. "C:\\Tools\\app.exe"; "" for no location information
    std::string description;
    std::string relativePath;
    std::string workingDir;
    std::string arguments;
    std::string iconLocation;
    std::int32_t iconIndex = 0;
    bool runAsUser = false;
};


namespace detail {

enum : std::uint32_t {
    kHasLinkInfo = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingDir = 0x10,
    kHasArguments = 0x20,
    kHasIconLocation = 0x40,
    kIsUnicode = 0x80,
    kRunAsUser = 0x2000,
};

inline void put16(std::string &out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

inline void put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

// A counted UTF-16LE string; the fixtures only use ASCII text.
inline void putCountedString(std::string &out, const std::string &text)
{
    put16(out, static_cast<std::uint16_t>(text.size()));
    for (char c : text) {
        put16(out, static_cast<unsigned char>(c));
    }
}

inline std::string linkInfo(const std::string &localPath)
{
    const std::uint32_t headerSize = 0x1C;
    std::string volume;
    put32(volume, 0x11);       // VolumeIDSize
    put32(volume, 3);          // DriveType: fixed
    put32(volume, 0x12345678); // DriveSerialNumber
    put32(volume, 0x10);       // VolumeLabelOffset
    volume += '\0';            // empty label
    const std::uint32_t volumeOffset = headerSize;
    const std::uint32_t baseOffset = volumeOffset + static_cast<std::uint32_t>(volume.size());
    const std::uint32_t suffixOffset = baseOffset + static_cast<std::uint32_t>(localPath.size()) + 1;
    const std::uint32_t total = suffixOffset + 1;
    std::string out;
    put32(out, total);
    put32(out, headerSize);
    put32(out, 1); // VolumeIDAndLocalBasePath
    put32(out, volumeOffset);
    put32(out, baseOffset);
    put32(out, 0); // no network location
    put32(out, suffixOffset);
    out += volume;
    out += localPath;
    out += '\0';
    out += '\0'; // empty common path suffix
    return out;
}

} // namespace detail

inline std::string buildLnk(const LnkSpec &spec)
{
    using namespace detail;
    std::uint32_t flags = kIsUnicode;
    if (!spec.localPath.empty()) flags |= kHasLinkInfo;
    if (!spec.description.empty()) flags |= kHasName;
    if (!spec.relativePath.empty()) flags |= kHasRelativePath;
    if (!spec.workingDir.empty()) flags |= kHasWorkingDir;
    if (!spec.arguments.empty()) flags |= kHasArguments;
    if (!spec.iconLocation.empty()) flags |= kHasIconLocation;
    if (spec.runAsUser) flags |= kRunAsUser;

    std::string out;
    put32(out, 0x4C); // HeaderSize
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    out.append(reinterpret_cast<const char *>(clsid), sizeof clsid);
    put32(out, flags);
    put32(out, 0x20);           // FileAttributes: archive
    out.append(24, '\0');       // creation, access and write times
    put32(out, 0);              // FileSize
    put32(out, static_cast<std::uint32_t>(spec.iconIndex));
    put32(out, 1);              // ShowCommand: normal
    put16(out, 0);              // HotKey
    out.append(10, '\0');       // reserved
    if (flags & kHasLinkInfo) out += detail::linkInfo(spec.localPath);
    if (flags & kHasName) putCountedString(out, spec.description);
    if (flags & kHasRelativePath) putCountedString(out, spec.relativePath);
    if (flags & kHasWorkingDir) putCountedString(out, spec.workingDir);
    if (flags & kHasArguments) putCountedString(out, spec.arguments);
    if (flags & kHasIconLocation) putCountedString(out, spec.iconLocation);
    put32(out, 0); // terminal block
    return out;
}

} // namespace lnkfixture
