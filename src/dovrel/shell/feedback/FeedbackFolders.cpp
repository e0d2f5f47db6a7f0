/*
 * Keeps open descriptors on a "feedback" folder and the "pending" and "sending" folders in it, and
 * does its file work relative to them, so a folder swapped or renamed at its path doesn't redirect
 * a report. A folder has to be opened before its files are used: opening "pending" or "sending"
 * first opens "feedback", which in turn has the base checked for write access by others. Until
 * then the file operations fail or return nothing. The descriptors stay open until the object is
 * destroyed, and the last open or move failure leaves its reason in a shared text.
 */
#include "dovrel/shell/feedback/FeedbackFolders.h"

#include "dovrel/core/diag/DiagLog.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FdIo.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by Which, so the order here has to follow that enum's values.
const char *const kNames[] = {"feedback", "pending", "sending"};

} // namespace

FeedbackFolders::FeedbackFolders(const QString &base) : base_(base) {}

FeedbackFolders::~FeedbackFolders()
{
    for (int &fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QString FeedbackFolders::path(Which which) const
{
    const QString top = base_ + QStringLiteral("/feedback");
    return which == Top ? top : top + QLatin1Char('/') + QLatin1String(kNames[which]);
}

// A folder already held counts as open without another look at its path. On failure why_ tells two
// cases apart: it is empty when create is false and the folder just isn't there, and holds a
// reason when the folder was refused.
bool FeedbackFolders::open(Which which, bool create)
{
    if (fds_[which] >= 0) {
        return true;
    }
    if (which != Top && !open(Top, create)) {
        return false;
    }
    if (which == Top && create) {
        // The result is not checked here: if the base could not be made, openBase fails next and
        // gives the reason.
        QDir().mkpath(base_); // the base is taken as it is
    }
    int baseFd = -1;
    if (which == Top && !openBase(baseFd)) {
        return false;
    }
    std::string why;
    // Whatever the user's umask made of it, checked below.
    const int fd = which == Top ? platform::openOwnFolderAt(baseFd, kNames[Top], create, why, 0)
                                : platform::openOwnFolderAt(fds_[Top], kNames[which], create, why, 0);
    if (baseFd >= 0) {
        ::close(baseFd);
    }
    if (fd < 0) {
        struct stat st {};
        const bool missing = !create && (which == Top ? ::lstat(QFile::encodeName(path(Top)).constData(), &st)
                                                       : ::fstatat(fds_[Top], kNames[which], &st, AT_SYMLINK_NOFOLLOW)) != 0
                             && errno == ENOENT;
        why_ = missing ? QString() : path(which) + QStringLiteral(" is not a folder of this user's (") +
                                         QString::fromStdString(why) + QLatin1Char(')');
        return false;
    }
    struct stat st {};
    // Write permission for group or others makes the folder fully private: 0775 becomes 0700,
    // while 0755 stays as it is.
    if (::fstat(fd, &st) != 0 || ((st.st_mode & 022) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)) {
        why_ = path(which) + QStringLiteral(" may be changed by others and cannot be made private");
        ::close(fd);
        return false;
    }
    // Stored only after the checks, so a descriptor of 0 or more means the folder passed them.
    fds_[which] = fd;
    return true;
}

// On true the caller owns fd and has to close it; on false fd is -1.
bool FeedbackFolders::openBase(int &fd)
{
    fd = ::open(QFile::encodeName(base_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        why_ = errno == ENOENT ? QString() : base_ + QStringLiteral(" cannot be opened: ") +
                                                 QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Others who may rename what is in it (no sticky bit) could swap
    // "feedback" for a folder of their own while a report is on its way.
    if ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0) {
        // With the sticky bit, as in mode 1777, others can add entries but can't rename or delete
        // ones that aren't theirs, so such a base is accepted unchanged.
        return true;
    }
    // Only the write bits of group and others are dropped, so 0777 becomes 0755 and others can
    // still read the base.
    if (st.st_uid == ::geteuid() && ::fchmod(fd, st.st_mode & 07755) == 0) {
        diagLog(DiagCategory::App, QStringLiteral("[feedback] %1 was open to others (mode %2): made private")
                                       .arg(base_)
                                       .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
        return true;
    }
    why_ = base_ + QStringLiteral(" may be changed by others (mode %1, owner %2) and cannot be made private")
                       .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                       .arg(st.st_uid);
    ::close(fd);
    fd = -1;
    return false;
}

// For descriptor 7 and "a.json" this gives "/proc/self/fd/7/a.json". "self" is whichever process
// opens the path, so a child needs the folder under the same descriptor number. Call it only once
// the folder is open.
QString FeedbackFolders::handedOverPath(Which which, const QString &name) const
{
    return QStringLiteral("/proc/self/fd/%1/%2").arg(fds_[which]).arg(name);
}

bool FeedbackFolders::writeOwnFile(Which which, const QString &name, const QByteArray &bytes) const
{
    if (fds_[which] < 0) {
        return false;
    }
    const QByteArray file = QFile::encodeName(name);
    // Process id and counter keep temporaries apart: "a.json" may be written as
    // "a.json.tmp.812.3".
    const QByteArray temp = file + ".tmp." + QByteArray::number(quint64(::getpid())) + "." +
                            QByteArray::number(quint64(++writeCounter_));
    const std::string tempPath = QFile::encodeName(path(which)).toStdString() + "/" + temp.toStdString();
    // Noted before the file exists, under the same path spelling that removeLeftover later passes
    // on.
    platform::noteEntryAboutToBeMade(tempPath);
    const int fd = platform::createFileExclusiveAt(fds_[which], temp.toStdString(), 0600);
    if (fd < 0) {
        return false;
    }
    platform::noteMadeEntry(fd, tempPath);
    // The bytes are synced before the rename, so the final name doesn't come to stand for a
    // half-written file after a crash.
    bool ok = platform::writeAllToFd(fd, bytes.constData(), std::size_t(bytes.size())) && ::fsync(fd) == 0;
    // The close comes first in the condition so that it also runs after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(fds_[which], temp.constData(), fds_[which], file.constData()) == 0;
    if (!ok) {
        ::unlinkat(fds_[which], temp.constData(), 0);
    }
    return ok;
}

platform::LeftoverVerdict FeedbackFolders::removeLeftover(Which which, const QString &name) const
{
    static const platform::LeftoverMaker kFeedbackMaker{"a feedback write", "no feedback write"};
    if (fds_[which] < 0) {
        return platform::LeftoverVerdict();
    }
    const std::string file = QFile::encodeName(name).toStdString();
    return platform::removeOwnLeftoverAt(fds_[which], file, QFile::encodeName(path(which)).toStdString() + "/" + file,
                                         platform::NotedBy::EarlierRun, kFeedbackMaker);
}

bool FeedbackFolders::readOwnFile(Which which, const QString &name, QByteArray &out, qint64 maxBytes) const
{
    out.clear();
    if (fds_[which] < 0) {
        return false;
    }
    // O_NOFOLLOW makes a symbolic link fail, and O_NONBLOCK keeps the open from waiting on a pipe
    // that has no writer.
    const int fd = ::openat(fds_[which], QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        return false;
    }
    // Checked on the open descriptor, not the name, so the file examined is the file read. A size
    // of exactly maxBytes passes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    std::string bytes;
    const bool ok = platform::readOpenFileAndClose(fd, bytes, std::size_t(maxBytes)) == platform::kOk;
    // Filled even when the read failed, so callers have to go by the result, not by whether out is
    // empty.
    out = QByteArray::fromStdString(bytes);
    return ok;
}

// The file keeps its name, and one of that name in the target folder is replaced. Being a plain
// rename, it fails across file systems instead of copying. The reason for a failure is kept in
// this object, not in dest.
bool FeedbackFolders::move(const QString &name, Which from, const FeedbackFolders &dest, Which to)
{
    if (fds_[from] < 0 || dest.fds_[to] < 0) {
        why_ = QStringLiteral("its folders are not open");
        return false;
    }
    const QByteArray file = QFile::encodeName(name);
    if (::renameat(fds_[from], file.constData(), dest.fds_[to], file.constData()) != 0) {
        why_ = path(from) + QLatin1Char('/') + name + QStringLiteral(" cannot be moved to ") + dest.path(to) +
               QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QStringList FeedbackFolders::ownFiles(Which which, const QString &pattern) const
{
    QStringList names;
    if (fds_[which] < 0) {
        return names;
    }
    // A fresh descriptor, because closedir closes the one it is given and the held folder must
    // stay open; it also starts reading at the first entry.
    const int listFd = ::openat(fds_[which], ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return names;
    }
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        struct stat st {};
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        // Links are not followed, so a link to a matching file is left out, as are folders and
        // other users' files.
        if (match.match(name).hasMatch() && ::fstatat(fds_[which], entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            names << name;
        }
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the result repeatable.
    names.sort();
    return names;
}

bool FeedbackFolders::removeOwnFile(Which which, const QString &name) const
{
    if (fds_[which] < 0) {
        return false;
    }
    const QByteArray file = QFile::encodeName(name);
    struct stat st {};
    // A missing name, a link, a folder or another user's file gives false and is left alone.
    return ::fstatat(fds_[which], file.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid() && ::unlinkat(fds_[which], file.constData(), 0) == 0;
}
