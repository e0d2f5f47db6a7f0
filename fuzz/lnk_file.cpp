// A Windows shell link (".lnk") copied onto the desktop, read through liblnk
// as the shortcuts are: every field, and the target it stands for.
// What it promises, judged by liblnk itself through the other half of its
// API (its UTF-16 getters, converted by Qt):
// - a link the reader reads has every text as liblnk's UTF-16 getter gives
//   it, converted and cut at its first NUL; the data flags and the icon index
//   liblnk gives; and as its target the first of the local path, the path
//   with variables, the network path and the relative path that is not empty;
// - the reader's check of the block sizes refuses no link liblnk reads: a file
//   the reader calls invalid whose location information claims a bounded size
//   is one liblnk does not open or gives no data flags for.
#include "FuzzSupport.h"

#include <QString>

#include "platform/shell/LnkReader.h"

// As in the reader: the I/O-handle layer's headers are not installed.
#include <liblnk/features.h>
#undef LIBLNK_HAVE_BFIO
#include <liblnk.h>

#include <memory>
#include <vector>

namespace lnk_file_target {

namespace {

std::string g_file;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("lnk_file", what);
    }
}

struct JudgeCloser {
    void operator()(liblnk_file_t *file) const
    {
        liblnk_file_close(file, nullptr);
        liblnk_file_free(&file, nullptr);
    }
};
using JudgePtr = std::unique_ptr<liblnk_file_t, JudgeCloser>;

// liblnk opened on the file; null when it does not open it.
JudgePtr judgeOpen(const std::string &path)
{
    liblnk_file_t *raw = nullptr;
    if (liblnk_file_initialize(&raw, nullptr) != 1) {
        return JudgePtr();
    }
    JudgePtr file(raw);
    if (liblnk_file_open(file.get(), path.c_str(), liblnk_get_access_flags_read(), nullptr) != 1) {
        return JudgePtr();
    }
    return file;
}

using Utf16Size = int (*)(liblnk_file_t *, size_t *, liblnk_error_t **);
using Utf16Text = int (*)(liblnk_file_t *, uint16_t *, size_t, liblnk_error_t **);

struct Judged {
    bool known = true; // false: liblnk and Qt give no text to judge by
    std::string text;
};

// One text as liblnk gives it in UTF-16, converted by Qt and cut at its first NUL.
Judged judgedText(liblnk_file_t *file, Utf16Size sizeOf, Utf16Text textOf)
{
    Judged out;
    size_t size = 0;
    const int sized = sizeOf(file, &size, nullptr);
    if (sized == 0 || (sized == 1 && size == 0)) {
        return out; // the link has no such text
    }
    std::vector<uint16_t> units(sized == 1 ? size : 0, 0);
    if (sized != 1 || textOf(file, units.data(), units.size(), nullptr) != 1) {
        // liblnk's UTF-16 half fails on a lone surrogate anywhere in the
        // stored text, where its UTF-8 half stops at the first NUL before it:
        // liblnk gives no text to judge by.
        out.known = false;
        return out;
    }
    QString text = QString::fromUtf16(units.data(), int(units.size()));
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
    }
    // A lone surrogate has no UTF-8 form and the two replace it differently
    // (liblnk's UTF-8 of "A", U+D800, "B" is "A", U+FFFD; Qt's keeps the "B"):
    // such a text is not judged.
    out.known = text.isValidUtf16();
    out.text = text.toStdString();
    // The reader keeps no text over its size bound (only reachable by a link
    // whose one-byte code page text grows past it in UTF-8).
    if (out.text.size() >= platform::kMaxLnkFileBytes) {
        out.known = false;
    }
    return out;
}

void checkText(const std::string &ours, const Judged &judged, const char *name)
{
    if (judged.known) {
        check(ours == judged.text, std::string(name) + " reads \"" + ours + "\", liblnk gives \"" + judged.text + "\"");
    }
}

void judgeRead(const platform::LnkInfo &info, liblnk_file_t *file)
{
    uint32_t flags = 0;
    check(liblnk_file_get_data_flags(file, &flags, nullptr) == 1, "liblnk gives no data flags for a link read");
    check(info.dataFlags == flags, "data flags " + std::to_string(info.dataFlags) + ", liblnk gives " +
                                       std::to_string(flags));
    uint32_t iconIndex = 0;
    const int32_t judgedIndex =
        liblnk_file_get_icon_index(file, &iconIndex, nullptr) == 1 ? static_cast<int32_t>(iconIndex) : 0;
    check(info.iconIndex == judgedIndex, "icon index " + std::to_string(info.iconIndex) + ", liblnk gives " +
                                             std::to_string(judgedIndex));

    const Judged local =
        judgedText(file, liblnk_file_get_utf16_local_path_size, liblnk_file_get_utf16_local_path);
    const Judged environment = judgedText(file, liblnk_file_get_utf16_environment_variables_location_size,
                                          liblnk_file_get_utf16_environment_variables_location);
    const Judged network =
        judgedText(file, liblnk_file_get_utf16_network_path_size, liblnk_file_get_utf16_network_path);
    const Judged relative =
        judgedText(file, liblnk_file_get_utf16_relative_path_size, liblnk_file_get_utf16_relative_path);
    checkText(info.localPath, local, "local path");
    checkText(info.environmentPath, environment, "path with variables");
    checkText(info.networkPath, network, "network path");
    checkText(info.relativePath, relative, "relative path");
    checkText(info.arguments,
              judgedText(file, liblnk_file_get_utf16_command_line_arguments_size,
                         liblnk_file_get_utf16_command_line_arguments),
              "arguments");
    checkText(info.workingDir,
              judgedText(file, liblnk_file_get_utf16_working_directory_size,
                         liblnk_file_get_utf16_working_directory),
              "working folder");
    checkText(info.iconLocation,
              judgedText(file, liblnk_file_get_utf16_icon_location_size, liblnk_file_get_utf16_icon_location),
              "icon location");
    checkText(info.description,
              judgedText(file, liblnk_file_get_utf16_description_size, liblnk_file_get_utf16_description),
              "description");

    // The target: the first of the four, in this order, that liblnk gives.
    const std::string target = info.target();
    for (const Judged *candidate : {&local, &environment, &network, &relative}) {
        if (!candidate->known) {
            return; // the order past a text Qt cannot keep is not judged
        }
        if (!candidate->text.empty()) {
            check(target == candidate->text, "target \"" + target + "\", liblnk's first path is \"" +
                                                 candidate->text + "\"");
            return;
        }
    }
    check(target.empty(), "target \"" + target + "\" of a link liblnk gives no path for");
}

std::uint32_t littleEndian(const std::uint8_t *data, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | data[at + std::size_t(i)];
    }
    return value;
}

// The size the location information claims (0 when the link has none or the
// file ends before its size field). liblnk allocates that much before it reads.
std::uint32_t claimedLocationBytes(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t kHeaderBytes = 0x4C;
    if (size < kHeaderBytes) {
        return 0;
    }
    const std::uint32_t flags = littleEndian(data, 0x14, 4);
    std::size_t at = kHeaderBytes;
    if (flags & 0x1) { // an item list, with a 16-bit size
        if (size - at < 2) {
            return 0;
        }
        at += 2 + littleEndian(data, at, 2);
    }
    if (!(flags & 0x2) || at > size || size - at < 4) {
        return 0;
    }
    return littleEndian(data, at, 4);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_file = dvfuzz::privatePath("home/Desktop/fuzz.lnk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    platform::LnkInfo info;
    const platform::Error read = platform::readLnkFile(g_file, info);
    if (read == platform::kOk) {
        const JudgePtr judge = judgeOpen(g_file);
        check(judge != nullptr, "read a link liblnk does not open");
        judgeRead(info, judge.get());
    } else if (read == platform::kInvalidData && size <= platform::kMaxLnkFileBytes &&
               claimedLocationBytes(data, size) <= 1024 * 1024) {
        // A larger file is refused unread by design; a location claiming more
        // than a mebibyte is not handed to liblnk here, whose allocation for
        // it would then be as large.
        const JudgePtr judge = judgeOpen(g_file);
        uint32_t flags = 0;
        check(judge == nullptr || liblnk_file_get_data_flags(judge.get(), &flags, nullptr) != 1,
              "refused a link liblnk reads");
    }
    return 0;
}

} // namespace lnk_file_target
