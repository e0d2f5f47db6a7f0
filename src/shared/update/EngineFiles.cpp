/*
 * Joins paths, reads and writes whole files, and creates folders for the update engine. Reading
 * and writing report failure through an error text, while the folder functions signal it by false
 * or an empty string. createDirectories climbs with parentPath until it meets an existing folder,
 * and localAppDataFolder relies on it to make its folder exist.
 */
#include "shared/update/EngineFiles.h"

#include "platform/Error.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update_engine {

namespace {

constexpr std::size_t kReadPiece = 1024 * 1024;
// Larger than any package or document the engine reads whole.
constexpr std::uint64_t kMaxEngineFileBytes = 4ull * 1024 * 1024 * 1024;


} // namespace

std::string joinPath(const std::string &base, const std::string &rel)
{
    std::string tail = rel;
    // Only the relative side is converted: "a/b" joined with "c\d" gives "a/b/c/d".
    for (char &c : tail) {
        if (c == '\\')
            c = '/';
    }
    if (base.empty())
        return tail;
    if (tail.empty())
        return base;
    const char last = base.back();
    if (last == '/' || last == '\\')
        return base + tail;
    return base + "/" + tail;
}

std::string parentPath(const std::string &path)
{
    const std::size_t pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return std::string();
    return path.substr(0, pos);
}

bool readFileBytes(const std::string &path, std::string &out, std::string &error)
{
    out.clear();
    int fd = -1;
    std::uint64_t size = 0;
    if (platform::openRegularFile(path, fd, &size) != platform::kOk) {
        error = "打开文件失败：" + path;
        return false;
    }
    platform::UniqueFd file(fd);
    // Tested before the resize below, so an oversized file fails without its memory being
    // requested.
    if (size > kMaxEngineFileBytes) {
        error = "读取文件大小失败";
        return false;
    }
    // The size is the one reported at opening. Bytes added later are not read, and an empty file
    // skips the loop and succeeds.
    out.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t want = std::min(kReadPiece, out.size() - done);
        const ssize_t got = ::read(file.get(), &out[done], want);
        // A signal interrupted the read before it delivered anything, so the same piece is asked
        // for again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the reported size, for example because it was shortened
        // meanwhile; that is an error, not a short result.
        if (got <= 0) {
            out.clear();
            error = "读取文件失败";
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeFileBytes(const std::string &path, const std::string &data, std::string &error)
{
    const platform::Error err = platform::writeFileAtomic(path, data);
    if (err != platform::kOk) {
        error = "创建文件失败：" + path + " err=" + std::to_string(err);
        return false;
    }
    return true;
}

bool createDirectories(const std::string &path)
{
    if (path.empty())
        return false;
    // stat follows links, so a link to a folder counts as a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Parents come first, since mkdir makes one level only. For "/a/b/c" with just "/a" present,
    // the inner call makes "/a/b" before this one makes "/a/b/c". The climb ends at an existing
    // path or an empty parent.
    const std::string parent = parentPath(path);
    if (!parent.empty() && parent != path && !createDirectories(parent))
        return false;
    // The process umask still removes bits from this mode. A path such as "a/b/" has "a/b" as its
    // parent, so the folder already exists by now and the check below accepts it.
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // Another process may have made it in the meantime.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string localAppDataFolder()
{
    const std::string folder = platform::localAppData();
    if (folder.empty() || !createDirectories(folder))
        return std::string();
    return folder;
}

} // namespace update_engine
