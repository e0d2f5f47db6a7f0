/*
 * Turns rule bases and wildcard patterns into concrete paths and decides which paths cleaning must
 * leave alone. Qt strings are converted to native bytes for the platform calls and back again, and
 * normalizePath gives paths the single form that the comparisons depend on. Protection is checked
 * against cached lists, rebuilt when the environment, the user-dirs file or the data folder
 * changes. Pattern expansion works segment by segment and reads the disk only where a wildcard
 * occurs. deleteInRoot tests containment before it hands a path to the guarded delete.
 */
#include "dovrel/clean/CleanPaths.h"

#include "dovrel/clean/CleanHost.h"
#include "platform/fs/FsProbe.h"
#include "platform/Error.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/UserDirs.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace dvclean {

namespace {

constexpr int kMaxPathsPerSegment = 2000;
constexpr int kMaxFolderDepth = 64;

// Sums file sizes recursively. Links match neither branch and mount roots are not entered, so the
// walk stays in one tree; a file with two hard links inside it is counted twice.
std::int64_t treeBytes(const std::string &folder, int depth)
{
    std::int64_t total = 0;
    if (depth > kMaxFolderDepth) {
        return total;
    }
    platform::fsprobe::listFolder(folder, [&](const char *name, const platform::fsprobe::EntryInfo &info) {
        if (info.kind == platform::fsprobe::Kind::Dir && !info.mountRoot) {
            total += treeBytes(folder + '/' + name, depth + 1);
        } else if (info.kind == platform::fsprobe::Kind::File) {
            total += static_cast<std::int64_t>(info.size);
        }
        return true;
    });
    return total;
}

QString fromNative(const std::string &s)
{
    return QFile::decodeName(s.c_str());
}

std::string toNative(const QString &s)
{
    return QFile::encodeName(s).toStdString();
}

QString envFolder(const char *name, const std::string &fallback)
{
    // A variable that is set but empty counts as unset.
    const char *v = std::getenv(name);
    return normalizePath(fromNative((v && *v) ? std::string(v) : fallback));
}

// An entry in exact protects that path alone; an entry in folders protects everything inside it
// too.
struct ProtectedLists {
    QStringList exact;
    QStringList folders;
};

// The environment values the lists are built from; the lists are rebuilt only
// when one of them changes (tests give every case its own home).
std::string protectionKey()
{
    std::string key;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char *v = std::getenv(name);
        key += v ? v : "";
        // The separator keeps values apart, so that moving text from one variable to the next
        // still changes the key.
        key += '\n';
    }
    std::string userDirs;
    // The file's text is part of the key, so editing a user folder there takes effect at the next
    // check without a restart.
    platform::readWholeFile(platform::joinPath(platform::configHome(), "user-dirs.dirs"), userDirs, 64 * 1024);
    return key + toNative(dataFolder()) + '\n' + userDirs;
}

std::shared_ptr<const ProtectedLists> buildProtectedLists()
{
    auto lists = std::make_shared<ProtectedLists>();
    // Entries are normalized because they are later compared as text. Empty ones, such as a user
    // folder that is switched off, are dropped.
    auto add = [](QStringList &list, const QString &path) {
        const QString n = normalizePath(path);
        if (!n.isEmpty() && !list.contains(n)) {
            list << n;
        }
    };
    // Only the home folder itself is listed here; caches inside it must remain cleanable.
    add(lists->exact, fromNative(platform::homeDir()));
    add(lists->exact, QStringLiteral("/"));
    add(lists->exact, fromNative(platform::joinPath(platform::machineStateDir(), "Update/state.json")));

    for (const char *name : {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "PICTURES", "MUSIC", "VIDEOS"}) {
        add(lists->folders, knownFolderPath(QString::fromLatin1(name)));
    }
    for (const char *dir : {"/usr", "/etc", "/bin", "/boot", "/var/lib", "/lib", "/lib32", "/lib64", "/libx32"}) {
        add(lists->folders, QString::fromLatin1(dir));
    }
    // Any other lib* folder at the top of the filesystem.
    platform::fsprobe::listFolder("/", [&](const char *name, const platform::fsprobe::EntryInfo &) {
        // Names already in the fixed list above come up again here; add() drops the duplicates.
        if (std::string(name).compare(0, 3, "lib") == 0) {
            add(lists->folders, QStringLiteral("/") + fromNative(name));
        }
        return true;
    });
    add(lists->folders, dataFolder());
    return lists;
}

// Each call computes the key afresh, and only the building of the lists is saved. The returned
// lists are constant and shared, so a caller can go on using its copy while another thread
// replaces the cached one.
std::shared_ptr<const ProtectedLists> protectedLists()
{
    static QMutex mutex;
    static std::string builtFor;
    static std::shared_ptr<const ProtectedLists> lists;
    // Computed before locking, so the file read does not hold up other callers. It calls
    // dataFolder(), so a data folder provider must not call isProtectedPath: that would recurse.
    const std::string key = protectionKey();
    QMutexLocker lock(&mutex);
    if (!lists || key != builtFor) {
        lists = buildProtectedLists();
        builtFor = key;
    }
    return lists;
}

// Leading, trailing and doubled separators yield no segments: "\a//b/" gives "a" and "b".
QStringList splitSegments(const QString &pattern)
{
    QString p = pattern.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool hasWildcard(const QString &segment)
{
    return segment.contains(QLatin1Char('*')) || segment.contains(QLatin1Char('?'));
}

QString childPath(const QString &folder, const QString &name)
{
    return normalizePath(folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name);
}

} // namespace

// Maps Windows-style base names to their places on Linux. Callers must check for the empty result.
QString baseFolder(const QString &base)
{
    const QString b = base.trimmed().toUpper();
    if (b == QLatin1String("TEMP") || b == QLatin1String("TMP")) {
        return normalizePath(fromNative(platform::tempDir()));
    }
    if (b == QLatin1String("LOCALAPPDATA")) {
        return normalizePath(fromNative(platform::localAppData()));
    }
    if (b == QLatin1String("APPDATA")) {
        return normalizePath(fromNative(platform::configHome()));
    }
    if (b == QLatin1String("USERPROFILE")) {
        return normalizePath(fromNative(platform::homeDir()));
    }
    if (b == QLatin1String("CACHE")) {
        return envFolder("XDG_CACHE_HOME", platform::joinPath(platform::homeDir(), ".cache"));
    }
    if (b == QLatin1String("PROGRAMDATA")) {
        return QStringLiteral("/var/lib");
    }
    if (b == QLatin1String("SYSTEMDRIVE")) {
        return QStringLiteral("/");
    }
    return QString(); // WINDIR and unknown names: no folder here
}

// A configured entry wins; the table is used only when there is none. An unknown name without an
// entry gives an empty path.
QString knownFolderPath(const QString &xdgName)
{
    static const struct {
        const char *xdg;
        const char *fallback;
    } kDefaults[] = {{"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
                     {"PICTURES", "Pictures"}, {"MUSIC", "Music"},       {"VIDEOS", "Videos"}};
    const QString home = normalizePath(fromNative(platform::homeDir()));
    QString path = fromNative(platform::configuredUserDir(xdgName.toUpper().toStdString()));
    if (path.isEmpty()) {
        for (const auto &d : kDefaults) {
            if (xdgName.compare(QLatin1String(d.xdg), Qt::CaseInsensitive) == 0) {
                path = childPath(home, QString::fromLatin1(d.fallback));
            }
        }
    }
    // A user folder set to home itself means "not used".
    return path == home ? QString() : path;
}

QString normalizePath(const QString &path)
{
    const QString t = path.trimmed();
    if (t.isEmpty()) {
        return QString();
    }
    const std::string n = platform::normalizePath(toNative(t));
    // "." means that nothing concrete was left of a relative path, so it is reported as empty.
    return n == "." ? QString() : fromNative(n);
}

bool isUnderOrEqual(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    if (path == root) {
        return true;
    }
    // The added separator makes the match end at a component: "/usr" contains "/usr/bin" but not
    // "/usrlocal". "/" must stay as it is, since no normalized path starts with "//".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool isProtectedPath(const QString &path)
{
    const QString n = normalizePath(path);
    // A path that normalizes to nothing is refused rather than allowed.
    if (n.isEmpty()) {
        return true;
    }
    const auto lists = protectedLists();
    if (lists->exact.contains(n)) {
        return true;
    }
    for (const QString &folder : lists->folders) {
        if (isUnderOrEqual(n, folder)) {
            return true;
        }
    }
    return false;
}

bool isReparsePoint(const QString &path)
{
    platform::fsprobe::EntryInfo info;
    // A failed probe, as for a missing path, gives false.
    return platform::fsprobe::probePath(toNative(normalizePath(path)), info) == 0 && info.isReparse();
}

bool isSymbolicLink(const QString &path)
{
    struct stat st;
    // lstat is needed here because stat would follow the link and report its target.
    return ::lstat(toNative(normalizePath(path)).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// Applies the segments one by one to the starting paths.
QStringList expandSegments(const QStringList &start, const QStringList &segments)
{
    QStringList working = start;
    for (const QString &segment : segments) {
        QStringList next;
        if (!hasWildcard(segment)) {
            for (const QString &w : working) {
                next << childPath(w, segment);
            }
        } else {
            const QByteArray pattern = QFile::encodeName(segment);
            for (const QString &w : working) {
                // The limit covers all folders of this segment together, so once 2000 paths are
                // found the remaining folders are not listed.
                if (next.size() >= kMaxPathsPerSegment) {
                    break;
                }
                platform::fsprobe::listFolder(toNative(w), [&](const char *name, const platform::fsprobe::EntryInfo &) {
                    if (platform::fsprobe::wildcardMatch(pattern.constData(), name)) {
                        next << childPath(w, fromNative(name));
                    }
                    return next.size() < kMaxPathsPerSegment;
                });
            }
        }
        // With no match left, later segments have nothing to extend.
        if (next.isEmpty()) {
            return QStringList();
        }
        working = next;
    }
    return working;
}

} // namespace

// The pattern "/" has no segments and so gives the root itself.
QStringList expandWildcards(const QString &pattern)
{
    QString p = pattern.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(QLatin1Char('/'))) {
        return QStringList(); // relative patterns are not expanded
    }
    return expandSegments(QStringList{QStringLiteral("/")}, splitSegments(p));
}

// An empty relative pattern gives the folder itself. Wildcard characters in the folder's own name
// are not expanded.
QStringList expandBelow(const QString &folder, const QString &relativePattern)
{
    const QString start = normalizePath(folder);
    if (start.isEmpty()) {
        return QStringList();
    }
    return expandSegments(QStringList{start}, splitSegments(relativePattern));
}

bool wildcardMatch(const QString &pattern, const QString &name)
{
    return platform::fsprobe::wildcardMatch(QFile::encodeName(pattern).constData(), QFile::encodeName(name).constData());
}

// Both paths are normalized before the containment test; otherwise "/a/b/../../etc" would pass as
// text inside "/a/b", though it means "/etc". A path outside the root comes back as Denied without
// a delete being tried.
platform::DeleteOutcome deleteInRoot(const QString &path, const QString &root)
{
    const QString p = normalizePath(path);
    const QString r = normalizePath(root);
    if (p.isEmpty() || r.isEmpty() || !isUnderOrEqual(p, r)) {
        platform::DeleteOutcome denied;
        denied.status = platform::DeleteStatus::Denied;
        denied.error = platform::kAccessDenied;
        return denied;
    }
    return platform::GuardedDeleter(QFile::encodeName(r).toStdString()).remove(QFile::encodeName(p).toStdString());
}

std::int64_t folderBytes(const std::string &folder)
{
    // Counting starts at 1, so with the limit of 64 the folder itself is the first of the 64
    // levels that are read.
    return treeBytes(folder, 1);
}

} // namespace dvclean
