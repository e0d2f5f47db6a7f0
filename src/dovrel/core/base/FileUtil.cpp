/*
 * Checks its arguments, hands whole-file reads and writes to the platform layer or to Qt, and
 * reduces the outcome to a boolean or a length. It also formats text, makes MD5 text, creates
 * folders and builds paths below the program's folder. Of the two writers only atomicWriteFile
 * keeps the previous content and passes on the step hook, the one state shared between calls. Both
 * readers empty their output before anything can fail.
 */
#include "dovrel/core/base/FileUtil.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

std::string formatString(const char *fmt, ...)
{
    if (!fmt) {
        return std::string();
    }
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up the list it is given, so it gets a copy and `args` stays fresh
    // for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        std::vector<char> buffer(std::size_t(length) + 1);
        if (std::vsnprintf(buffer.data(), buffer.size(), fmt, args) == length) {
            out.assign(buffer.data(), std::size_t(length));
        }
    }
    va_end(args);
    return out;
}

std::string md5Hex(const void *data, std::size_t count)
{
    static const char kHex[] = "0123456789abcdef";
    // Wraps the caller's memory without copying it; null data hashes as zero bytes whatever
    // `count` says.
    const QByteArray bytes = QByteArray::fromRawData(static_cast<const char *>(data ? data : ""),
                                                     data ? int(count) : 0);
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    std::string out;
    out.reserve(32);
    for (const char c : digest) {
        // A plain char may be signed, and a negative value would index before kHex. Byte 0xaf
        // gives 10 and 15, so "af".
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0f]);
    }
    return out;
}

bool ensureDirectory(const std::string &path)
{
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        return false;
    }
    // create_directories also returns false for a folder that already exists, so the answer is
    // asked for separately.
    return fs::is_directory(path, ec);
}

namespace {

std::atomic<fileutil_detail::AtomicStepHook> g_stepHook{nullptr};

} // namespace

namespace fileutil_detail {
void setAtomicStepHook(AtomicStepHook hook)
{
    g_stepHook.store(hook);
}
} // namespace fileutil_detail

std::int32_t writeFile(const std::string &path, const void *data, std::int32_t len)
{
    // Null data with length 0 passes and success then returns 0, so callers must test for -1, not
    // for zero.
    if (path.empty() || len < 0 || (!data && len > 0)) {
        return -1;
    }
    return platform::writeFileAtomic(path, data, std::size_t(len)) == platform::kOk ? len : -1;
}

bool atomicWriteFile(const std::string &path, const void *data, std::size_t len)
{
    if (path.empty() || (!data && len > 0) || len > std::size_t(INT32_MAX)) {
        return false;
    }
    return platform::atomic_detail::writeFileAtomicStepped(path, data, len, platform::KeepPrevious::AsBackup,
                                                          g_stepHook.load()) == platform::kOk;
}

bool readWholeFile(const std::string &path, std::string &out)
{
    out.clear();
    return !path.empty() && platform::readWholeFile(path, out, kDocumentMaxBytes, platform::FinalLink::Refuse) ==
                                  platform::kOk;
}

bool readWholeFile(const QString &path, QByteArray &out, qint64 maxBytes)
{
    out.clear();
    if (path.startsWith(QLatin1Char(':'))) { // a built-in resource, never a file on disk
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) {
            return false;
        }
        out = file.readAll();
        return true;
    }
    std::string bytes;
    if (path.isEmpty()
        || platform::readWholeFile(QFile::encodeName(path).toStdString(), bytes, std::size_t(maxBytes),
                                   platform::FinalLink::Refuse) != platform::kOk) {
        return false;
    }
    // The cast holds because the read was capped at `maxBytes`, below 2 GiB.
    out = QByteArray(bytes.data(), int(bytes.size()));
    return true;
}

bool exeDirPath(std::string &out, const char *name)
{
    const std::string folder = platform::programDir();
    // On failure `out` keeps its old value, unlike in the readers.
    if (folder.empty() || folder[0] != '/') {
        return false;
    }
    const char *rest = name ? name : "";
    // With folder "/opt/x", "//a/b" gives "/opt/x/a/b", and a null name gives "/opt/x/".
    while (*rest == '/') {
        ++rest;
    }
    out = folder;
    if (out.back() != '/') {
        out.push_back('/');
    }
    out += rest;
    return true;
}
