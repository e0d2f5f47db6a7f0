#include "platform/fs/OwnStoreFiles.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/HiddenCopy.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {
std::atomic<bool> g_keepToOwn {false};
std::atomic<bool> g_onlyRead {false};
std::atomic<StoreRefusalSink> g_sink {nullptr};
thread_local std::string t_lastRefusal;
thread_local Error t_lastRefusalCode = kOk;

// How often a store file replaced under a reader is opened again.
constexpr int kReplacedRounds = 8;

// Why a file is not one a store of this process may replace ("" when it
// is); `replaced` is set when it has no name left.
std::string foreignStat(const struct stat &st, bool &replaced)
{
    replaced = false;
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to uid " + std::to_string(st.st_uid);
    }
    if (st.st_nlink > 1) {
        return "it has other names (hard links)";
    }
    replaced = st.st_nlink == 0;
    return std::string();
}
} // namespace

void setStoresKeepToOwnFiles(bool on)
{
    g_keepToOwn.store(on);
}

bool storesKeepToOwnFiles()
{
    return g_keepToOwn.load();
}

namespace {

std::atomic<bool> g_tempsNoted{false};
// Store writes noted since the journal was last written afresh.
std::atomic<unsigned> g_notedWrites{0};
// A journal that only grows would hold a line for every write the service
// ever made: after this many it keeps only what a cut may still leave.
constexpr unsigned kWritesBetweenCompactions = 256;

} // namespace

void noteStoreTempsIn(const std::string &journal)
{
    setHiddenCopyJournal(journal);
    g_notedWrites.store(0);
    g_tempsNoted.store(!journal.empty());
}

Error writeStoreFile(const std::string &file, const std::string &text)
{
    if (!g_tempsNoted.load()) {
        return writeFileAtomic(file, text);
    }
    const Error written = writeFileAtomic(file, text, KeepPrevious::No,
                                          [](int fd, const std::string &temp) { noteMadeEntry(fd, temp); });
    if (g_notedWrites.fetch_add(1) + 1 >= kWritesBetweenCompactions) {
        g_notedWrites.store(0);
        compactCopiesJournal();
    }
    return written;
}

void setStoresOnlyRead(bool on)
{
    g_onlyRead.store(on);
}

bool storesOnlyRead()
{
    return g_onlyRead.load();
}

Error readOwnStoreFile(const std::string &file, std::string &text, std::size_t maxBytes, std::string &foreign)
{
    text.clear();
    foreign.clear();
    for (int round = 0; round <= kReplacedRounds; ++round) {
        // Never a link's target, never waited on (a pipe there).
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP) {
                foreign = "it is a symbolic link";
                return kInvalidData;
            }
            if (error == EACCES && !(foreign = ownedByAnotherUser(file)).empty()) {
                return kInvalidData; // another user's private file
            }
            errno = error;
            return error == ENOENT ? kFileNotFound : lastError();
        }
        bool replaced = false;
        struct stat st {};
        foreign = ::fstat(fd, &st) == 0 ? foreignStat(st, replaced) : "it cannot be examined";
        if (!foreign.empty()) {
            ::close(fd);
            return kInvalidData;
        }
        if (!replaced) {
            return readOpenFileAndClose(fd, text, maxBytes);
        }
        ::close(fd); // a writer's rename came between the open and the look: the name has a new file
    }
    return kBusy;
}

std::string ownedByAnotherUser(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid()) {
        return std::string();
    }
    return "it belongs to uid " + std::to_string(st.st_uid);
}

void setStoreRefusalSink(StoreRefusalSink sink)
{
    g_sink.store(sink);
}

Error refuseForeignStoreFile(const std::string &notice)
{
    if (const StoreRefusalSink sink = g_sink.load()) {
        sink(notice);
    } else {
        std::fprintf(stderr, "%s\n", notice.c_str());
    }
    t_lastRefusal = notice;
    t_lastRefusalCode = kInvalidData;
    return kInvalidData;
}

Error refuseStoreChange(Error code, const std::string &notice)
{
    std::fprintf(stderr, "%s\n", notice.c_str());
    t_lastRefusal = notice;
    t_lastRefusalCode = code;
    return code;
}

std::string takeStoreRefusal(Error *code)
{
    std::string last;
    std::swap(last, t_lastRefusal);
    if (code) {
        *code = last.empty() ? kOk : t_lastRefusalCode;
    }
    t_lastRefusalCode = kOk;
    return last;
}

} // namespace platform
