#pragma once
// File-type groups: which group an extension belongs to, for sorting items
// into category tabs and for the file-type page of the settings.
//
// The table is the user table "<data root>/data/file-types.json". When it does
// not exist yet, a default table is downloaded (or, failing that, built from
// the system's own file types) and saved as the user table, so the download
// happens once per user. That work runs on a background thread: until its
// result is swapped in on the owner's thread (tableChanged), the extensions of
// the three built-in groups classify as usual.
#include "platform/process/ThreadBook.h"
#include "dovrel/items/filetypes/FileTypeTable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

class FileClassify : public QObject {
    Q_OBJECT
public:
    // The process-wide table, created on first use on the calling (GUI) thread
    // and never destroyed; the program's shutdown list stops its builds.
    static FileClassify &instance();

    // Loads the table (Reload). Tests create their own instances.
    explicit FileClassify(QObject *parent = nullptr);
    ~FileClassify() override;

    // Trimmed, lower case, without leading dots: " .TXT" and "..txt" give "txt".
    static QString NormalizeExt(const QString &ext) { return normalizeFileExt(ext); }
    // 2000, 3000 or 4000 for an extension of a built-in group, else 0.
    static int BuiltinGroupOf(const QString &ext) { return builtinFileGroupOf(ext); }

    // "<data root>/data/file-types.json", the root resolved afresh; empty
    // when there is no data root.
    static QString UserTablePath();
    // DOVREL_FILETYPES_URL when set and not empty, else the publisher's address.
    static QString DefaultTableUrl();
    // Downloads and parses the default table (blocks up to 20 s: call it off
    // the GUI thread). Failures are logged as warnings.
    static bool FetchDefaultTable(QList<FileTypeItem> &items, QList<FileTypeGroup> &groups);
    // Reads a downloaded default table into the lists (see FileTypeTable.h).
    static bool ParseTable(const std::string &text, QList<FileTypeItem> &items, QList<FileTypeGroup> &groups)
    {
        return parseDefaultFileTypeTable(text, items, groups);
    }
    static void UpsertItem(QList<FileTypeItem> &items, const QString &ext, int type, const QString &name)
    {
        upsertFileTypeItem(items, ext, type, name);
    }
    // The system's own file types (the shared MIME database): every known
    // suffix with its group and the type's description, sorted by extension.
    static QList<FileTypeItem> ScanRegistryTypes();

    // The current table; read on the owner's thread.
    const QList<FileTypeItem> &items() const { return items_; }
    const QList<FileTypeGroup> &groups() const { return groups_; }
    const QHash<QString, int> &typeByExt() const { return typeByExt_; }

    // The sorting tabs: archives, documents, pictures, then the user groups.
    QList<FileTypeGroup> GroupOrder() const;

    // Writes the user table (atomically) and makes it the current table. On
    // failure `error` (optional) gets the reason and the table stays as it was.
    bool SaveUserTable(const QList<FileTypeItem> &items, const QList<FileTypeGroup> &groups, QString *error);

    // Loads the user table, or starts building the default one when there is none.
    void Reload();

    // True while a default or fallback table is being built in the background.
    bool tablePending() const { return pending_; }

    // Ends the background builds for good and joins their threads; the
    // destructor does it too. A download still waiting for the network is
    // abandoned (not waited for: it stops within about a second), a scan of
    // the system's types gives up, and a stopped build touches nothing more.
    // The program calls it before it exits. Waits up to `boundMs` (a
    // negative bound: as long as it takes); true when no build is left.
    bool StopBuilds(int boundMs = -1);
    // StopBuilds of the process-wide instance when it exists (never creates it).
    static void StopInstance();

    // The user table files are at most this large.
    static constexpr std::size_t kMaxTableBytes = 8u * 1024u * 1024u;

signals:
    // The current table was replaced.
    void tableChanged();

private:
    struct Shared;
    struct BuildResult;
    struct TableDownload;

    bool LoadUserTable(const QString &path);
    void RebuildIndex();
    void startBuild(bool download);
    void applyBuild(const BuildResult &result);
    // Builds from a finished download (or, with none, from the system's types).
    static void buildTable(const std::shared_ptr<Shared> &shared, const TableDownload *download,
                           quint64 generation, BuildResult &result);
    // ScanRegistryTypes, giving up early (with a partial list) once `stop` is set.
    static QList<FileTypeItem> scanSystemTypes(const std::atomic<bool> *stop);
    static void deliverBuild(const std::shared_ptr<Shared> &shared, const BuildResult &result);

    QList<FileTypeItem> items_;
    QList<FileTypeGroup> groups_;
    QHash<QString, int> typeByExt_;
    bool pending_ = false;
    quint64 buildGeneration_ = 0; // generation of the most recent build started
    std::shared_ptr<Shared> shared_;
    platform::ThreadBook builds_{nullptr, "FileClassify build"}; // last: its threads are joined before the rest goes
};
