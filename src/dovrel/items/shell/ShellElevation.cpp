/*
 * Decides whether an item needs administrator rights and remembers the answer. needsUacShield
 * looks in its cache first; elevationInfo then follows a shortcut to its target and judges that by
 * its suffix or executable bit, and programRequiresAdmin checks the registry before the manifest
 * beside the program. The manifest is not parsed as XML but narrowed to single bytes, stripped of
 * comments and searched as text. Whatever is missing or unreadable counts as needing no elevation.
 */
#include "dovrel/items/shell/ShellElevation.h"

#include "dovrel/items/shell/ShellShortcuts.h"
#include "platform/fs/AtomicFile.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>

#include <cstdint>
#include <cerrno>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kLayersKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
constexpr std::size_t kMaxLayerValueBytes = 1022;
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
constexpr std::size_t kManifestChunk = 4096;
// Largest distance, in bytes from the start of the tag name, at which its level attribute is still
// looked for.
constexpr std::size_t kLevelWindow = 200;

// The program's path is the value's name, and its text may list several layers, so the word is
// searched for anywhere in it. The search is case-sensitive.
bool layersAskForAdmin(platform::Hive hive, const std::string &program)
{
    platform::RegValue value;
    if (platform::Registry::getValue(hive, kLayersKey, program, value) != platform::kOk) {
        return false;
    }
    if (value.type != platform::RegType::Sz && value.type != platform::RegType::ExpandSz) {
        return false;
    }
    return value.text.size() <= kMaxLayerValueBytes && value.text.find("RUNASADMIN") != std::string::npos;
}

// The external manifest's bytes; false when nothing could be read.
bool readExternalManifest(const std::string &path, std::string &bytes)
{
    // Only a regular file is read: opening a named pipe would wait for ever.
    int fd = -1;
    if (platform::openRegularFile(path, fd) != platform::kOk) {
        return false;
    }
    char chunk[kManifestChunk];
    // The size is tested before each read, so the result can exceed the limit by up to one chunk.
    // A read error ends the loop but keeps the bytes already gathered.
    while (bytes.size() <= kMaxManifestBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return !bytes.empty();
}

bool isRequireAdministrator(const std::string &level)
{
    return QString::fromStdString(level).compare(QLatin1String("requireAdministrator"), Qt::CaseInsensitive) == 0;
}

// Directories usually carry the execute bit too, so isFile is needed to keep them out.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Nanoseconds since the epoch, or 0 when the file cannot be examined; needsUacShield caches the
// answer for such a path under 0.
std::int64_t modificationTimeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

std::string decodeManifestText(const std::string &bytes)
{
    const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t start = 0;
    // Without the FF FE mark, a zero second and fourth byte after a non-zero first one reveal the
    // encoding: 3C 00 3F 00 is read as "<?".
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        start = 2;
    } else if (!(bytes.size() >= 4 && byteAt(0) != 0 && byteAt(1) == 0 && byteAt(3) == 0)) {
        return bytes;
    }
    std::string text;
    // Characters with a non-zero high byte are dropped, as is an odd last byte. The words searched
    // for later are plain ASCII and survive this.
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        if (byteAt(i + 1) == 0) {
            text += bytes[i];
        }
    }
    return text;
}

std::string manifestExecutionLevel(const std::string &bytes)
{
    std::string text = decodeManifestText(bytes);
    for (std::size_t pos = 0;;) {
        const std::size_t open = text.find("<!--", pos);
        if (open == std::string::npos) {
            break;
        }
        // Searching from behind the four opening characters stops their own dashes from being
        // taken for the end of the comment.
        const std::size_t close = text.find("-->", open + 4);
        if (close == std::string::npos) {
            // A comment that is never closed hides everything after it.
            text.resize(open);
            break;
        }
        // Blanks of equal length keep all positions unchanged, so the search can go on from the
        // old end of the comment.
        text.replace(open, close + 3 - open, close + 3 - open, ' ');
        pos = close + 3;
    }
    // The tag name has 23 characters, so a shorter text cannot contain it.
    if (text.size() <= 22) {
        return std::string();
    }
    const std::string tag = "requestedExecutionLevel";
    for (std::size_t occurrence = text.find(tag); occurrence != std::string::npos;
         occurrence = text.find(tag, occurrence + 1)) {
        // The search is case-sensitive, so the "Level" inside the tag name does not match. In
        // requestedExecutionLevel level="asInvoker" the attribute is found at distance 24 and
        // asInvoker is returned.
        const std::size_t level = text.find("level", occurrence);
        if (level == std::string::npos || level - occurrence >= kLevelWindow) {
            continue;
        }
        const std::size_t equals = text.find('=', level);
        if (equals == std::string::npos) {
            continue;
        }
        const std::size_t quote = text.find_first_of("\"'", equals);
        if (quote == std::string::npos) {
            continue;
        }
        // The value ends at the same kind of quote that opened it, so both quoting styles work.
        const std::size_t end = text.find(text[quote], quote + 1);
        if (end == std::string::npos) {
            continue;
        }
        return text.substr(quote + 1, end - quote - 1);
    }
    return std::string();
}

bool programRequiresAdmin(const QString &programPath)
{
    const std::string program = programPath.toStdString();
    if (program.empty()) {
        return false;
    }
    if (layersAskForAdmin(platform::Hive::CurrentUser, program) ||
        layersAskForAdmin(platform::Hive::LocalMachine, program)) {
        return true;
    }
    std::string manifest;
    // Reached only when neither registry hive asks for elevation, so a manifest can add the
    // requirement but not cancel a layer's.
    if (readExternalManifest(program + ".manifest", manifest)) {
        return isRequireAdministrator(manifestExecutionLevel(manifest));
    }
    return false;
}

ElevationInfo elevationInfo(const QString &path)
{
    ElevationInfo info;
    info.targetPath = path;
    const QString lower = path.toLower();
    if (lower.endsWith(".lnk") || lower.endsWith(".url") || lower.endsWith(".desktop")) {
        std::uint32_t flags = 0;
        QString target;
        // The result need not be tested: on failure flags is 0 and target is empty, which leads to
        // no elevation below.
        readShortcutLinkInfo(path, flags, target);
        info.runAsFlag = (flags & kShortcutRunAsFlag) != 0;
        info.targetPath = target;
    }
    const QString target = info.targetPath.toLower();
    if (target.endsWith(".msi") || target.endsWith(".msu")) {
        info.requiresAdmin = true;
    } else if (target.endsWith(".exe") || target.endsWith(".com") || isExecutableFile(info.targetPath)) {
        info.requiresAdmin = programRequiresAdmin(info.targetPath);
    }
    return info;
}

bool needsUacShield(const QString &path)
{
    struct Cached {
        std::int64_t time = 0;
        bool answer = false;
    };
    static std::mutex mutex;
    static std::map<QString, Cached> cache;

    if (path.isEmpty()) {
        return false;
    }
    // The time is taken before the file is examined. If the file changes in between, the entry
    // holds the older time and the next call works the answer out again.
    const std::int64_t time = modificationTimeOf(path);
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = cache.find(path);
        if (it != cache.end() && it->second.time == time) {
            return it->second.answer;
        }
    }
    // The lock is not held while files and registry are read, so other threads are not kept
    // waiting. Two threads may examine the same path at once; the later one overwrites the entry.
    const ElevationInfo info = elevationInfo(path);
    const bool answer = info.runAsFlag || info.requiresAdmin;
    std::lock_guard<std::mutex> lock(mutex);
    cache[path] = Cached{time, answer};
    return answer;
}
