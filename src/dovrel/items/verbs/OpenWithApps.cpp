/*
 * Finds installed applications by reading desktop entries and mimeapps.list files, and turns an
 * entry's Exec line into program runs. Each query builds a fresh AppIndex from disk, and
 * associationsFor then weighs the lists against it, so no state is kept between calls and changes
 * on disk show at the next query. Launching goes from execCommands, which splits the line and
 * expands its codes, to a check of the program and startOutside for each run.
 */
#include "dovrel/items/verbs/OpenWithApps.h"

#include "platform/shell/DesktopEntryText.h"
#include "platform/shell/ShellLink.h"
#include "dovrel/core/base/OutsideOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

// A larger file is skipped as a whole, not cut, so that no half-read entry is used.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

QStringList envList(const char *name, const QStringList &fallback)
{
    // Empty parts are dropped, so a variable holding only ":" counts as unset and gives the
    // fallback.
    const QStringList list = qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return list.isEmpty() ? fallback : list;
}

QString envDir(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The XDG data folders, the user's first.
QStringList dataDirs()
{
    QStringList dirs{envDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs += envList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    return dirs;
}

// The "mimeapps.list" files in the order they take precedence.
QStringList mimeAppsLists()
{
    // With XDG_CURRENT_DESKTOP set to "ubuntu:GNOME", each folder gives ubuntu-mimeapps.list,
    // gnome-mimeapps.list and then mimeapps.list. The folder outranks the desktop name: a plain
    // list in the user's config folder comes before a desktop's own list in /etc/xdg.
    QStringList desktops;
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        desktops << d.toLower();
    }
    QStringList folders{envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    folders += envList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    for (const QString &data : dataDirs()) {
        folders << data + QStringLiteral("/applications");
    }
    QStringList files;
    for (const QString &folder : folders) {
        for (const QString &desktop : desktops) {
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        }
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The groups of a key file: group name -> key -> raw value (escapes undone),
// read by the platform's one reader of key files (a key set twice keeps its
// first value).
using KeyFile = QHash<QString, QHash<QString, QString>>;

bool readKeyFile(const QString &path, KeyFile &out)
{
    QFile file(path);
    if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The read is bounded again because the file may have grown since its size was checked.
    const std::string text = file.read(kMaxEntryBytes).toStdString();
    for (const auto &group : platform::entryGroups(platform::entryTextLines(text))) {
        QHash<QString, QString> &keys = out[QString::fromStdString(group.first)];
        for (const auto &key : group.second.keys) {
            keys.insert(QString::fromStdString(key.first), QString::fromStdString(key.second.value));
        }
    }
    return true;
}

QStringList splitList(const QString &value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool isTrue(const QString &value)
{
    // Only the lower-case word counts; "True", "1" and a missing key are all false.
    return value.trimmed() == QLatin1String("true");
}

// Name[ll_CC], Name[ll], then Name.
QString localised(const QHash<QString, QString> &keys, const QString &key)
{
    const QString locale = QLocale().name(); // "zh_CN"
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    for (const QString &candidate : {key + QLatin1Char('[') + locale + QLatin1Char(']'),
                                     key + QLatin1Char('[') + language + QLatin1Char(']'), key}) {
        // Presence decides, not content: a translated key that is there but empty is returned and
        // hides the plain one.
        if (keys.contains(candidate)) {
            return keys.value(candidate);
        }
    }
    return QString();
}

bool programExists(const QString &program)
{
    // A name with a slash is taken as a path and must be an executable file; a bare name is
    // searched for in PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Fills `app` from one entry and returns false when it cannot be used. `app` may be partly filled
// by then, so the caller must drop it; noDisplay is set only on success.
bool readDesktopApp(const QString &file, const QString &id, DesktopApp &app, bool &noDisplay)
{
    KeyFile groups;
    if (!readKeyFile(file, groups) || !groups.contains(QStringLiteral("Desktop Entry"))) {
        return false;
    }
    const QHash<QString, QString> &keys = groups[QStringLiteral("Desktop Entry")];
    // A missing Type reads as an empty string and so rejects the entry too.
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || isTrue(keys.value(QStringLiteral("Hidden")))) {
        return false;
    }
    app.id = id;
    app.file = file;
    app.name = localised(keys, QStringLiteral("Name"));
    app.icon = localised(keys, QStringLiteral("Icon"));
    app.exec = keys.value(QStringLiteral("Exec"));
    app.workDir = keys.value(QStringLiteral("Path"));
    app.terminal = isTrue(keys.value(QStringLiteral("Terminal")));
    app.mimeTypes = splitList(keys.value(QStringLiteral("MimeType")));
    const QString tryExec = keys.value(QStringLiteral("TryExec"));
    if (app.name.isEmpty() || app.exec.isEmpty() || (!tryExec.isEmpty() && !programExists(tryExec))) {
        return false;
    }
    // NoDisplay entries still open the types they name; menus leave them out.
    noDisplay = isTrue(keys.value(QStringLiteral("NoDisplay")));
    return true;
}

// byId holds positions in `apps`, which stay right only because entries are appended and never
// removed or reordered.
struct AppIndex {
    QList<DesktopApp> apps; // every usable entry, one per id
    QHash<QString, int> byId;
    QSet<QString> noDisplay;
};

AppIndex loadApps()
{
    AppIndex index;
    QSet<QString> seen;
    for (const QString &data : dataDirs()) {
        // The path is normalised so that its length plus one slash is exactly what has to be cut
        // from each file's path to get the id.
        const QString root = QDir(data + QStringLiteral("/applications")).absolutePath();
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) {
            files << it.next();
        }
        // Directory order is arbitrary, and sorting makes the result repeatable. It also settles
        // clashes within a folder: "a-b.desktop" and "a/b.desktop" share the id "a-b.desktop", and
        // the first wins because '-' sorts before '/'.
        files.sort();
        for (const QString &file : files) {
            // Under /usr/share/applications, the file kde/foo.desktop gets the id
            // "kde-foo.desktop".
            QString id = file.mid(root.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id)) {
                continue; // an earlier folder has this id
            }
            // The id is claimed before the entry is read. A Hidden or unusable entry in the user's
            // folder therefore still masks the system entry of the same id, which is how a user
            // switches an application off.
            seen.insert(id);
            DesktopApp app;
            bool noDisplay = false;
            if (!readDesktopApp(file, id, app, noDisplay)) {
                continue;
            }
            if (noDisplay) {
                index.noDisplay.insert(id);
            }
            // The size before the append is the index the entry is about to get.
            index.byId.insert(id, index.apps.size());
            index.apps << app;
        }
    }
    return index;
}

struct Associations {
    QString defaultId;
    QStringList added;
    QSet<QString> removed;
};

// Merges the lists for exactly this type name, the strongest first; parent types are the caller's
// concern.
Associations associationsFor(const QString &mimeType, const AppIndex &index)
{
    Associations out;
    for (const QString &list : mimeAppsLists()) {
        KeyFile groups;
        if (!readKeyFile(list, groups)) {
            continue;
        }
        // The first listed id that is installed becomes the default. When a list names only
        // applications that are gone, the next list gets its turn.
        if (out.defaultId.isEmpty()) {
            for (const QString &id : splitList(groups[QStringLiteral("Default Applications")].value(mimeType))) {
                if (index.byId.contains(id)) {
                    out.defaultId = id;
                    break;
                }
            }
        }
        // Additions are read before the removals of the same list, so a removal blocks additions
        // from weaker lists but not those of its own list or a stronger one.
        for (const QString &id : splitList(groups[QStringLiteral("Added Associations")].value(mimeType))) {
            if (!out.removed.contains(id) && !out.added.contains(id)) {
                out.added << id;
            }
        }
        for (const QString &id : splitList(groups[QStringLiteral("Removed Associations")].value(mimeType))) {
            out.removed.insert(id);
        }
    }
    return out;
}

// A URL other than a local file's ("trash:///") is passed on as it is.
bool isRemoteUrl(const QString &target)
{
    return target.contains(QLatin1String("://")) && !QUrl(target).isLocalFile();
}

QString fileUrl(const QString &path)
{
    return isRemoteUrl(path) ? path : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// One word with its field codes expanded for one run. `files` are the run's
// files; a lone %F, %U or %i may give several words.
QStringList expandWord(const QString &word, const DesktopApp &app, const QStringList &files)
{
    if (word == QLatin1String("%F")) {
        return files;
    }
    if (word == QLatin1String("%U")) {
        QStringList urls;
        for (const QString &f : files) {
            urls << fileUrl(f);
        }
        return urls;
    }
    if (word == QLatin1String("%i")) {
        return app.icon.isEmpty() ? QStringList() : QStringList{QStringLiteral("--icon"), app.icon};
    }
    QString out;
    bool onlyCodes = true;
    for (int i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        // A percent sign at the very end has no code after it and is kept as a plain character.
        if (c != QLatin1Char('%') || i + 1 >= word.size()) {
            out += c;
            onlyCodes = false;
            continue;
        }
        const QChar code = word.at(++i);
        switch (code.toLatin1()) {
        case '%': out += QLatin1Char('%'); onlyCodes = false; break;
        case 'f': out += files.value(0); break;
        case 'u': out += files.isEmpty() ? QString() : fileUrl(files.first()); break;
        case 'c': out += app.name; break;
        case 'k': out += app.file; break;
        default: break; // %F, %U, %i inside a word and the deprecated codes give nothing
        }
    }
    // A word whose codes all came to nothing disappears instead of becoming an empty argument:
    // "%f" without files gives no word, while "--file=%f" still gives "--file=".
    if (out.isEmpty() && onlyCodes) {
        return {};
    }
    return {out};
}

} // namespace

QList<DesktopApp> allDesktopApps()
{
    const AppIndex index = loadApps();
    QList<DesktopApp> out;
    for (const DesktopApp &app : index.apps) {
        if (!index.noDisplay.contains(app.id)) {
            out << app;
        }
    }
    // The sort is stable, so applications of the same name keep their index order from one call to
    // the next.
    std::stable_sort(out.begin(), out.end(), [](const DesktopApp &a, const DesktopApp &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return out;
}

QList<DesktopApp> appsForMimeType(const QString &mimeType)
{
    const AppIndex index = loadApps();
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        // The type's own name comes first, then its aliases and ancestors, so that closer matches
        // are listed before general ones such as the editors for text/plain. A type unknown to the
        // database is looked up under the given name alone.
        types = QStringList{type.name()} + type.aliases() + type.allAncestors();
        types.removeDuplicates();
    }
    QList<DesktopApp> out;
    QSet<QString> taken;
    // The first mention of an id fixes its place in the result; later mentions and ids that are
    // not installed are ignored.
    auto take = [&](const QString &id) {
        if (!taken.contains(id) && index.byId.contains(id)) {
            taken.insert(id);
            out << index.apps.at(index.byId.value(id));
        }
    };
    for (const QString &t : types) {
        const Associations assoc = associationsFor(t, index);
        // The default and the added applications are taken even when marked NoDisplay, since a
        // list names them outright; only the search through the entries' own types leaves such
        // applications out.
        if (!assoc.defaultId.isEmpty()) {
            take(assoc.defaultId);
        }
        for (const QString &id : assoc.added) {
            take(id);
        }
        for (const DesktopApp &app : index.apps) {
            if (app.mimeTypes.contains(t) && !assoc.removed.contains(app.id) && !index.noDisplay.contains(app.id)) {
                take(app.id);
            }
        }
    }
    return out;
}

QList<DesktopApp> appsForFile(const QString &path)
{
    return appsForMimeType(QMimeDatabase().mimeTypeForFile(path).name());
}

QString defaultAppId(const QString &mimeType)
{
    // Aliases and parent types are not consulted, so this can be empty while appsForMimeType still
    // finds applications.
    return associationsFor(mimeType, loadApps()).defaultId;
}

QList<QStringList> execCommands(const DesktopApp &app, const QStringList &files)
{
    std::vector<std::string> split;
    // The codes survive the split and are expanded word by word afterwards, so a file name with
    // spaces or quotes stays one argument.
    if (!platform::splitExecLine(app.exec.toStdString(), split, platform::ExecFieldCodes::Keep)) {
        return {};
    }
    QStringList words;
    for (const std::string &w : split) {
        words << QString::fromStdString(w);
    }
    bool single = false;
    bool multiple = false;
    for (const QString &w : words) {
        // %f and %u count anywhere in a word, but %F and %U only as a whole word, the one form in
        // which expandWord gives several files.
        single = single || w.contains(QLatin1String("%f")) || w.contains(QLatin1String("%u"));
        multiple = multiple || w == QLatin1String("%F") || w == QLatin1String("%U");
    }
    QList<QStringList> groups;
    // For files a and b, "view %f" gives the runs "view a" and "view b", while "view %F" gives the
    // single run "view a b". When both kinds occur there is one run, and %f takes the first file.
    // Without files there is still one run, with an empty group.
    if (single && !multiple && files.size() > 1) {
        for (const QString &f : files) {
            groups << QStringList{f};
        }
    } else {
        groups << files;
    }
    QList<QStringList> runs;
    for (const QStringList &group : groups) {
        QStringList run;
        for (const QString &w : words) {
            run += expandWord(w, app, group);
        }
        if (!single && !multiple) {
            run += group;
        }
        // Expansion may leave no program word; the empty result is what launchDesktopApp reports
        // as an invalid command.
        if (run.isEmpty() || run.first().isEmpty()) {
            return {};
        }
        runs << run;
    }
    return runs;
}

bool launchDesktopApp(const DesktopApp &app, const QStringList &files, QString *error)
{
    // `error` may be null; the lambda returns false so that a failure can be reported and returned
    // in one statement.
    auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // The program may start in the entry's own folder, where a relative path would point
    // elsewhere.
    QStringList absolute;
    for (const QString &f : files) {
        absolute << (isRemoteUrl(f) ? f : QFileInfo(f).absoluteFilePath());
    }
    const QList<QStringList> runs = execCommands(app, absolute);
    if (runs.isEmpty()) {
        return fail(QCoreApplication::translate("OpenWith", "“%1”的启动命令无效。").arg(app.name));
    }
    // A Path that is missing or no folder is ignored and does not stop the launch.
    const QString workDir = QFileInfo(app.workDir).isDir() ? app.workDir : QString();
    // Runs start one after another, and the first failure ends the loop; those already started
    // keep running.
    for (QStringList run : runs) {
        if (app.terminal) {
            // The terminal becomes the program of the run, so the check below looks for it and not
            // for the application's own command.
            run = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + run;
        }
        const QString wanted = run.takeFirst();
        const QString program = wanted.contains(QLatin1Char('/')) ? wanted : QStandardPaths::findExecutable(wanted);
        if (program.isEmpty() || !programExists(program)) {
            return fail(QCoreApplication::translate("OpenWith", "找不到程序“%1”。").arg(wanted));
        }
        if (!startOutside(program, run, workDir)) {
            return fail(QCoreApplication::translate("OpenWith", "无法启动“%1”。").arg(app.name));
        }
    }
    return true;
}
