#pragma once
// Watches the user's and the shared desktop folder, keeps a snapshot of each
// folder's entries and, on every change notice, reports the entries that
// appeared and disappeared. A rename is one removed and one added path, in a
// report of its own even when other entries changed at the same time (the
// file keeps its identity on the disk: inode and birth time); hidden entries (names beginning with ".") are not listed, so hiding an entry
// reports it as removed. Nothing is recursive. GUI thread only.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <cstdint>

class QFileSystemWatcher;

class FilesMonitor : public QObject {
    Q_OBJECT
public:
    // Watches desktopFolderPath() and, when it is not empty, the shared desktop.
    explicit FilesMonitor(QObject *parent = nullptr);
    ~FilesMonitor() override;

    // Starts watching a folder (its path cleaned: "//" folded, no trailing
    // "/") and takes its snapshot, also when the watch cannot be set. True
    // when it was watched already, else whether the watch was set.
    bool addFolder(const QString &path);

    // Compares every watched folder with its snapshot now, as a change
    // notice would (for a file this program just made).
    void rescanFolders();

    // The full paths of a folder's visible entries, in the order the file
    // system lists them; empty when it cannot be read.
    static QStringList listFolderFiles(const QString &folder);

signals:
    void OnFilesChange(const QStringList &addFiles, const QStringList &removeFiles, bool desk);

public slots:
    void OnFileChanged(const QString &path);
    // Compares the folder with its snapshot and emits OnFilesChange (also
    // with two empty lists). A folder whose modification stamp has not moved
    // since a settled scan is not read again.
    void OnDirectoryChanged(const QString &path);

private:
    struct Stamp {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        std::int64_t mtimeNs = -1;
        std::int64_t ctimeNs = -1;
        bool operator==(const Stamp &o) const
        {
            return dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
        }
    };
    // What a file keeps when it is renamed: its inode and, where the file
    // system records it, its birth time (a reused inode is born anew).
    struct FileId {
        std::uint64_t ino = 0;
        std::int64_t bornNs = -1; // -1: not recorded
        bool sameFile(const FileId &o) const
        {
            return ino != 0 && ino == o.ino && (bornNs < 0 || o.bornNs < 0 || bornNs == o.bornNs);
        }
    };
    struct Folder {
        QStringList files;
        QSet<QString> fileSet;
        QHash<QString, FileId> ids;
        bool desk = true;
        Stamp stamp;
        // The stamp is older than the scan by more than the clock's grain:
        // an unchanged stamp then proves an unchanged folder.
        bool settled = false;
    };

    // Lists the folder into `out`; entries `known` already identified under
    // the same inode keep that identity, the others are looked up.
    static void scan(const QString &folder, Folder &out, const Folder *known = nullptr);
    // Emits the changes of one notice: each renamed entry as one removed and
    // one added path of its own, then the rest.
    void report(const QStringList &added, const QStringList &removed, const Folder &before, const Folder &after,
                bool desk);

    QFileSystemWatcher *watcher_;
    QHash<QString, Folder> snapshots_;
};
