#pragma once
// Watches the user's and the shared desktop folder, keeps a snapshot of each
// folder's entries and, on every change notice, reports the entries that
// appeared and disappeared. A rename is one removed and one added path;
// hidden entries (names beginning with ".") are not listed, so hiding an entry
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
    struct Folder {
        QStringList files;
        QSet<QString> fileSet;
        bool desk = true;
        Stamp stamp;
        // The stamp is older than the scan by more than the clock's grain:
        // an unchanged stamp then proves an unchanged folder.
        bool settled = false;
    };

    static void scan(const QString &folder, Folder &out);

    QFileSystemWatcher *watcher_;
    QHash<QString, Folder> snapshots_;
};
