#include "platform/shell/LnkReader.h"

#include "platform/fs/AtomicFile.h"

// The library's header pulls in its I/O-handle layer, whose headers are not
// installed with it; nothing here uses that layer.
#include <liblnk/features.h>
#undef LIBLNK_HAVE_BFIO
#include <liblnk.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct LnkFileCloser {
    void operator()(liblnk_file_t *file) const
    {
        liblnk_file_close(file, nullptr);
        liblnk_file_free(&file, nullptr);
    }
};
using LnkFilePtr = std::unique_ptr<liblnk_file_t, LnkFileCloser>;

using SizeGetter = int (*)(liblnk_file_t *, size_t *, liblnk_error_t **);
using TextGetter = int (*)(liblnk_file_t *, uint8_t *, size_t, liblnk_error_t **);

// One optional UTF-8 string of the link; "" when the link has none.
std::string linkText(liblnk_file_t *file, SizeGetter sizeOf, TextGetter textOf)
{
    size_t size = 0;
    if (sizeOf(file, &size, nullptr) != 1 || size <= 1 || size > kMaxLnkFileBytes) {
        return std::string();
    }
    std::vector<uint8_t> buffer(size, 0);
    if (textOf(file, buffer.data(), buffer.size(), nullptr) != 1) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char *>(buffer.data()), size);
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

std::uint32_t littleEndian(const std::string &bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    }
    return value;
}

// Whether the blocks the library sizes before it reads them fit in the file:
// the header, the target's item list and the location information. The
// library allocates what a size field claims, so a 200-byte file could make
// it take and clear hundreds of megabytes before the read fails.
bool blockSizesFit(const std::string &bytes)
{
    constexpr std::size_t kHeaderBytes = 0x4C;
    constexpr std::uint32_t kHasTargetIdList = 0x1;
    constexpr std::uint32_t kHasLinkInfo = 0x2;
    if (bytes.size() < kHeaderBytes || littleEndian(bytes, 0, 4) != kHeaderBytes) {
        return false;
    }
    const std::uint32_t flags = littleEndian(bytes, 0x14, 4);
    std::size_t at = kHeaderBytes;
    if (flags & kHasTargetIdList) {
        if (bytes.size() - at < 2) {
            return false;
        }
        at += 2 + littleEndian(bytes, at, 2);
        if (at > bytes.size()) {
            return false;
        }
    }
    if (flags & kHasLinkInfo) {
        if (bytes.size() - at < 4 || littleEndian(bytes, at, 4) > bytes.size() - at) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string LnkInfo::target() const
{
    if (!localPath.empty()) {
        return localPath;
    }
    if (!environmentPath.empty()) {
        return environmentPath;
    }
    if (!networkPath.empty()) {
        return networkPath;
    }
    return relativePath;
}

Error readLnkFile(const std::string &path, LnkInfo &out)
{
    out = LnkInfo();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return lastError();
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxLnkFileBytes) {
        return kInvalidData;
    }

    {
        // Read through the one reader that never waits on a pipe put in the file's place.
        std::string bytes;
        const Error read = readWholeFile(path, bytes, std::size_t(kMaxLnkFileBytes));
        if (read != kOk) {
            return read;
        }
        if (!blockSizesFit(bytes)) {
            return kInvalidData;
        }
    }

    liblnk_file_t *raw = nullptr;
    if (liblnk_file_initialize(&raw, nullptr) != 1) {
        return kGeneralFailure;
    }
    LnkFilePtr file(raw);
    if (liblnk_file_open(file.get(), path.c_str(), liblnk_get_access_flags_read(), nullptr) != 1) {
        // The file was there a moment ago: what fails now is its content.
        return ::access(path.c_str(), R_OK) == 0 ? kInvalidData : lastError();
    }

    uint32_t flags = 0;
    if (liblnk_file_get_data_flags(file.get(), &flags, nullptr) != 1) {
        return kInvalidData;
    }
    out.dataFlags = flags;
    out.localPath = linkText(file.get(), liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path);
    out.networkPath =
        linkText(file.get(), liblnk_file_get_utf8_network_path_size, liblnk_file_get_utf8_network_path);
    out.environmentPath = linkText(file.get(), liblnk_file_get_utf8_environment_variables_location_size,
                                   liblnk_file_get_utf8_environment_variables_location);
    out.relativePath =
        linkText(file.get(), liblnk_file_get_utf8_relative_path_size, liblnk_file_get_utf8_relative_path);
    out.arguments = linkText(file.get(), liblnk_file_get_utf8_command_line_arguments_size,
                             liblnk_file_get_utf8_command_line_arguments);
    out.workingDir = linkText(file.get(), liblnk_file_get_utf8_working_directory_size,
                              liblnk_file_get_utf8_working_directory);
    out.iconLocation =
        linkText(file.get(), liblnk_file_get_utf8_icon_location_size, liblnk_file_get_utf8_icon_location);
    out.description =
        linkText(file.get(), liblnk_file_get_utf8_description_size, liblnk_file_get_utf8_description);
    uint32_t iconIndex = 0;
    if (liblnk_file_get_icon_index(file.get(), &iconIndex, nullptr) == 1) {
        out.iconIndex = static_cast<std::int32_t>(iconIndex);
    }
    return kOk;
}

} // namespace platform
