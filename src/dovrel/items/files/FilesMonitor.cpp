/*
 * Watches the desktop folders and turns "something changed here" notices into lists of added and
 * removed paths. Each folder has a snapshot of its entries, their file identities and the folder's
 * own time stamps. A notice leads to a new scan, which is compared with the snapshot and then
 * replaces it, unless the stamps prove that nothing changed. Identities let a rename be told from
 * a deletion and a creation when several changes arrive together. Receivers get a rename as one
 * signal with exactly one added and one removed path.
 */
#include "dovrel/items/files/FilesMonitor.h"

#include "dovrel/items/files/FileNames.h"
#include "platform/fs/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QtDebug>

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Folder stamps move in steps of the kernel's coarse clock; a stamp this much
// older than the scan cannot hide a change made after it.
constexpr std::int64_t kStampGrainNs = 2000000000LL;

std::int64_t nanos(const timespec &t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::int64_t wallNowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanos(t);
}

// The visible entries of a folder with the inode the folder lists for each.
QList<QPair<QString, std::uint64_t>> listWithInodes(const QString &folder)
{
    QList<QPair<QString, std::uint64_t>> out;
    // A folder that cannot be opened gives an empty list, the same as an empty folder. If a
    // watched folder disappears, its entries are thus reported as removed.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return out;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue; // ".", ".." and hidden entries
        }
        out.append({prefix + QFile::decodeName(entry->d_name), static_cast<std::uint64_t>(entry->d_ino)});
    }
    ::closedir(dir);
    return out;
}

} // namespace

FilesMonitor::FilesMonitor(QObject *parent) : QObject(parent), watcher_(new QFileSystemWatcher(this))
{
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &FilesMonitor::OnFileChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FilesMonitor::OnDirectoryChanged);
    addFolder(desktopFolderPath());
    const QString shared = QFile::decodeName(platform::publicDesktop().c_str());
    if (!shared.isEmpty()) {
        addFolder(shared);
    }
}

FilesMonitor::~FilesMonitor() = default;

// Returns whether the folder is being watched; one already watched counts as success. The path is
// cleaned first, because it is the key that later notices are looked up by.
bool FilesMonitor::addFolder(const QString &input)
{
    const QString path = QDir::cleanPath(input);
    if (path.isEmpty()) {
        return false;
    }
    if (watcher_->directories().contains(path)) {
        return true;
    }
    // The watch starts before the scan, so a change between the two still causes a notice. The
    // snapshot is taken even if the watch fails, which lets rescanFolders cover such a folder.
    const bool added = watcher_->addPath(path);
    if (!snapshots_.contains(path)) {
        Folder folder;
        scan(path, folder);
        snapshots_.insert(path, folder);
    }
    return added;
}

QStringList FilesMonitor::listFolderFiles(const QString &folder)
{
    QStringList out;
    for (const auto &entry : listWithInodes(folder)) {
        out << entry.first;
    }
    return out;
}

// Fills `out` with the folder's present state but leaves its `desk` flag alone. `known` is the
// previous snapshot, if there is one, and serves only to save looking up identities again.
void FilesMonitor::scan(const QString &folder, Folder &out, const Folder *known)
{
    const std::int64_t started = wallNowNs();
    struct stat st {};
    // The stamp is read before the entries, so a change during the read moves it.
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0) {
        out.stamp.dev = st.st_dev;
        out.stamp.ino = st.st_ino;
        out.stamp.mtimeNs = nanos(st.st_mtim);
        out.stamp.ctimeNs = nanos(st.st_ctim);
        // A folder changed 0.5 s before the scan could change again without its stamp moving, so
        // it is not settled and the next notice scans it again. With both stamps 3 s old, equal
        // stamps later prove that nothing changed. A stamp in the future gives a negative age and
        // is not settled either.
        out.settled = started - out.stamp.mtimeNs > kStampGrainNs && started - out.stamp.ctimeNs > kStampGrainNs;
    } else {
        out.stamp = Stamp();
        out.settled = false;
    }
    out.files.clear();
    out.ids.clear();
    for (const auto &entry : listWithInodes(folder)) {
        out.files << entry.first;
        FileId id;
        id.ino = entry.second;
        const auto was = known ? known->ids.constFind(entry.first) : QHash<QString, FileId>::const_iterator();
        // Same name and same inode as before: the stored identity is reused and a statx call saved
        // for each unchanged entry.
        if (known && was != known->ids.constEnd() && was->ino == entry.second) {
            id = *was;
        } else {
            struct statx sx {};
            // Links are not followed, so a link is identified by itself and not by its target. If
            // the call fails, the inode from the listing is kept.
            if (::statx(AT_FDCWD, QFile::encodeName(entry.first).constData(), AT_SYMLINK_NOFOLLOW,
                        STATX_INO | STATX_BTIME, &sx) == 0) {
                id.ino = sx.stx_ino;
                // Not every file system records a birth time. Where it exists, it tells a file
                // from a later one that was given the same freed inode number.
                if (sx.stx_mask & STATX_BTIME) {
                    id.bornNs = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
                }
            }
        }
        out.ids.insert(entry.first, id);
    }
    out.fileSet = QSet<QString>(out.files.begin(), out.files.end());
}

void FilesMonitor::OnFileChanged(const QString &)
{
}

void FilesMonitor::rescanFolders()
{
    // A copy of the keys, since the calls below write to the snapshots and emit signals while the
    // loop runs.
    const QStringList folders = snapshots_.keys();
    for (const QString &folder : folders) {
        OnDirectoryChanged(folder);
    }
}

void FilesMonitor::OnDirectoryChanged(const QString &path)
{
    auto it = snapshots_.find(path);
    if (it == snapshots_.end()) {
        return;
    }
    QStringList added;
    QStringList removed;
    struct stat st {};
    // The stamps are trusted only if the last scan was settled. A failing stat counts as a change,
    // so a folder that has gone is scanned again and its entries drop out.
    const bool unchanged = it->settled && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
                           it->stamp == Stamp{static_cast<std::uint64_t>(st.st_dev),
                                              static_cast<std::uint64_t>(st.st_ino), nanos(st.st_mtim),
                                              nanos(st.st_ctim)};
    if (!unchanged) {
        Folder fresh;
        // scan does not set this flag, so it has to be carried over or the folder would lose it on
        // its first change.
        fresh.desk = it->desk;
        scan(path, fresh, &*it);
        for (const QString &file : fresh.files) {
            if (!it->fileSet.contains(file)) {
                added << file;
            }
        }
        for (const QString &file : it->files) {
            if (!fresh.fileSet.contains(file)) {
                removed << file;
            }
        }
        if (!added.isEmpty()) {
            qDebug().noquote() << "目录" << path << "中新增的文件:" << added;
        }
        if (!removed.isEmpty()) {
            qDebug().noquote() << "目录" << path << "中删除的文件:" << removed;
        }
        // Kept because the snapshot is replaced before anything is emitted, while report still
        // needs the identities of the removed entries.
        const Folder before = *it;
        *it = fresh;
        report(added, removed, before, *it, it->desk);
        return;
    }
    // An unchanged folder still emits, with both lists empty, so a notice or rescan is answered
    // either way.
    emit OnFilesChange(added, removed, it->desk);
}

void FilesMonitor::report(const QStringList &added, const QStringList &removed, const Folder &before,
                          const Folder &after, bool desk)
{
    // With one side empty there can be no rename, and a single pair already has the form of one,
    // so these go out as they are.
    if (added.isEmpty() || removed.isEmpty() || (added.size() == 1 && removed.size() == 1)) {
        emit OnFilesChange(added, removed, desk);
        return;
    }
    // Other changes seen in the same notice must not turn a rename into a
    // deletion and a creation: the entry would leave its place (or its box).
    QStringList restAdded = added;
    QStringList restRemoved;
    QList<QPair<QString, QString>> renames;
    for (const QString &old : removed) {
        const FileId gone = before.ids.value(old);
        int match = -1;
        for (int i = 0; i < restAdded.size(); ++i) {
            if (gone.sameFile(after.ids.value(restAdded.at(i)))) {
                match = i;
                break;
            }
        }
        if (match < 0) {
            restRemoved << old;
        } else {
            // takeAt removes the matched name from the rest, so each new name serves one rename
            // only, even when hard links share an identity. Removing a, b and c while adding x and
            // y, with a the same file as x, leaves y against b and c.
            renames.append({old, restAdded.takeAt(match)});
        }
    }
    if (renames.isEmpty()) {
        emit OnFilesChange(added, removed, desk);
        return;
    }
    // Each rename gets a signal of its own, because in a longer list receivers could not tell
    // which old name belongs to which new one.
    for (const auto &rename : renames) {
        emit OnFilesChange(QStringList{rename.second}, QStringList{rename.first}, desk);
    }
    if (restAdded.size() == 1 && restRemoved.size() == 1) {
        // Two different files: a creation and a deletion, not a rename.
        emit OnFilesChange(restAdded, QStringList(), desk);
        emit OnFilesChange(QStringList(), restRemoved, desk);
    } else if (!restAdded.isEmpty() || !restRemoved.isEmpty()) {
        // What is left cannot be mistaken for a rename here, since the one-to-one case was split
        // above.
        emit OnFilesChange(restAdded, restRemoved, desk);
    }
}
