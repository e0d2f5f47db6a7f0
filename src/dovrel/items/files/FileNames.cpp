/*
 * Works out names and folders for files about to be created. The functions that look for a free
 * name build a candidate and try it with pathIsTaken until nothing is there; they create nothing
 * themselves. The shortcut suffix setting comes from a replaceable source or the settings store,
 * shared between threads through a mutex and an atomic. The rest finds the template files, sorts
 * names as people read them, and finds the top folder of a filesystem.
 */
#include "dovrel/items/files/FileNames.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/data/DataConfig.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/UserDirs.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString &copyMarker()
{
    static const QString marker = QStringLiteral(" - 副本");
    return marker;
}

std::mutex g_sourceMutex;
std::function<bool()> g_noSuffixSource;
// The setting as the GUI thread last read it from the store; false until it has.
std::atomic<bool> g_lastNoSuffix{false};

QString joinName(const QString &dir, const QString &base, const QString &suffix)
{
    QString out = withoutTrailingSlash(dir) + QLatin1Char('/') + base;
    if (!suffix.isEmpty()) {
        out += QLatin1Char('.') + suffix;
    }
    return out;
}

} // namespace

QString withoutTrailingSlash(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) {
        f.chop(1);
    }
    return f;
}

QString desktopFolderPath()
{
    return QFile::decodeName(platform::userDesktop().c_str());
}

void setShortcutNoSuffixSource(std::function<bool()> source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_noSuffixSource = std::move(source);
}

bool shortcutNoSuffix()
{
    std::function<bool()> source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        // Copied out so that the source runs without the mutex: it may take long, or set another
        // source itself, without blocking or deadlocking.
        source = g_noSuffixSource;
    }
    if (source) {
        return source();
    }
    if (dvbase::onGuiThread()) {
        g_lastNoSuffix = dataConfig()->GetShortcutNoSuffix();
    }
    return g_lastNoSuffix;
}

QString uniqueShortcutPath(const QString &source, const QString &folder)
{
    return uniqueShortcutPath(source, folder, shortcutNoSuffix());
}

QString uniqueShortcutPath(const QString &source, const QString &folder, bool noSuffix)
{
    // The slash has to go first, since QFileInfo gives an empty file name for "/x/dir/". An
    // extension stays part of the name: "a.txt" leads to "a.txt - 快捷方式.desktop".
    const QString name = QFileInfo(withoutTrailingSlash(source)).fileName();
    const QString tail = noSuffix ? QString() : QStringLiteral(" - 快捷方式");
    const QString dir = withoutTrailingSlash(folder);
    QString candidate = dir + QLatin1Char('/') + name + tail + QStringLiteral(".desktop");
    for (int n = 2; pathIsTaken(candidate); ++n) {
        candidate = QStringLiteral("%1/%2%3 (%4).desktop").arg(dir, name, tail).arg(n);
    }
    return toBackslashes(candidate);
}

void splitNumberingName(const QString &fileName, QString &base, QString &suffix)
{
    // Starting at 1 skips a leading dot. "a." gives base "a" and an empty suffix, and joinName
    // then adds no dot, so its first numbered form is "a (2)".
    const int dot = fileName.indexOf(QLatin1Char('.'), 1);
    if (dot < 0) {
        base = fileName;
        suffix.clear();
    } else {
        base = fileName.left(dot);
        suffix = fileName.mid(dot + 1);
    }
}

// A free path comes back as it was given, but a numbered one is built on the absolute folder, so a
// relative path can turn absolute.
QString uniqueFilePath(const QString &path)
{
    if (!pathIsTaken(path)) {
        return toBackslashes(path);
    }
    const QFileInfo info(path);
    QString base;
    QString suffix;
    splitNumberingName(info.fileName(), base, suffix);
    QString candidate;
    for (int n = 2;; ++n) {
        candidate = joinName(info.absolutePath(), QStringLiteral("%1 (%2)").arg(base).arg(n), suffix);
        if (!pathIsTaken(candidate)) {
            break;
        }
    }
    return toBackslashes(candidate);
}

QString uniqueCopyPath(const QString &path)
{
    const QFileInfo info(path);
    QString base;
    QString suffix;
    splitNumberingName(info.fileName(), base, suffix);
    QString tail;
    QString candidate;
    do {
        // Added before the first test, so the result differs from `path` even when nothing is
        // there yet.
        tail += copyMarker();
        candidate = toBackslashes(joinName(info.absolutePath(), base + tail, suffix));
    } while (pathIsTaken(candidate));
    return candidate;
}

// Does not look for free names: the result matches `sources` index by index, and two sources with
// the same file name get the same target.
QStringList newItemTargets(const QStringList &sources, const QString &dest)
{
    const QString dir = withoutTrailingSlash(dest);
    QStringList out;
    out.reserve(sources.size());
    for (const QString &source : sources) {
        out << toBackslashes(dir + QLatin1Char('/') + QFileInfo(withoutTrailingSlash(source)).fileName());
    }
    return out;
}

QString toBackslashes(const QString &path)
{
    // On Unix systems Qt returns the path unchanged, so the results can go straight to lstat.
    return QDir::toNativeSeparators(path);
}

// Climbs to the nearest folder that exists, then on up while the parent is on the same device. For
// "/mnt/usb/a/b" with "a" missing and a disk mounted at "/mnt/usb", the first loop stops at
// "/mnt/usb"; "/mnt" has another st_dev, so "/mnt/usb" is the answer.
QString driveNameOfPath(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    struct stat st {};
    while (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        const QString up = QFileInfo(folder).absolutePath();
        // The root is its own parent; without this test the loop would never end there.
        if (up == folder) {
            return folder;
        }
        folder = up;
    }
    while (folder != QLatin1String("/")) {
        const QString up = QFileInfo(folder).absolutePath();
        struct stat upSt {};
        if (::stat(QFile::encodeName(up).constData(), &upSt) != 0 || upSt.st_dev != st.st_dev) {
            break;
        }
        folder = up;
    }
    return folder;
}

bool pathIsTaken(const QString &path)
{
    struct stat st {};
    // lstat looks at the link itself; stat would fail on a dangling link and make its name look
    // free.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString userTemplatesFolder()
{
    const std::string configured = platform::configuredUserDir("TEMPLATES");
    // With the home folder as the setting, the plain files there would be offered as templates.
    // Cleaned forms are compared so that a trailing slash makes no difference.
    if (!configured.empty() && QDir::cleanPath(QString::fromStdString(configured)) !=
                                   QDir::cleanPath(QString::fromStdString(platform::homeDir()))) {
        return QString::fromStdString(configured);
    }
    return QString::fromStdString(platform::homeDir()) + QStringLiteral("/Templates");
}

QStringList userTemplateFiles()
{
    const QString folder = userTemplatesFolder();
    struct stat st {};
    // lstat again, so a folder that is itself a link gives no templates, just like one owned by
    // another user.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};
    }
    QStringList files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (info.isFile() && !info.fileName().startsWith(QLatin1Char('.'))) {
            files << info.absoluteFilePath();
        }
    }
    sortByNaturalName(files);
    // Cut after sorting, so the 64 kept are the first by name and not whichever the folder listed
    // first.
    return files.mid(0, 64);
}

// Walks both names together, taking two digit runs as one step and other characters one by one.
// "a02" against "a10": the "a"s match, "02" shrinks to "2", and one digit against two puts "a02"
// first.
int compareNaturalNames(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Digit runs by value: leading zeros dropped, then the longer run
            // is the larger number, then digit by digit.
            int ai = i;
            int bj = j;
            while (ai < a.size() && a.at(ai) == QLatin1Char('0')) {
                ++ai;
            }
            while (bj < b.size() && b.at(bj) == QLatin1Char('0')) {
                ++bj;
            }
            int aEnd = ai;
            int bEnd = bj;
            while (aEnd < a.size() && a.at(aEnd).isDigit()) {
                ++aEnd;
            }
            while (bEnd < b.size() && b.at(bEnd).isDigit()) {
                ++bEnd;
            }
            if (aEnd - ai != bEnd - bj) {
                return aEnd - ai < bEnd - bj ? -1 : 1;
            }
            // Both runs have the same length here, so bounding ai bounds bj too.
            for (; ai < aEnd; ++ai, ++bj) {
                if (a.at(ai) != b.at(bj)) {
                    return a.at(ai).digitValue() < b.at(bj).digitValue() ? -1 : 1;
                }
            }
            i = aEnd;
            j = bEnd;
            continue;
        }
        const QChar x = a.at(i).toCaseFolded();
        const QChar y = b.at(j).toCaseFolded();
        if (x != y) {
            return x.unicode() < y.unicode() ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        // One name is the start of the other as read, and the shorter comes first: "a" before
        // "a1".
        return i < a.size() ? 1 : -1;
    }
    return a.compare(b); // equal when read: a stable order all the same
}

void sortByNaturalName(QStringList &paths)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The "C" locale's collator compares plain text and ignores the numeric
    // mode; names are then compared here.
    const bool collatorCounts = collator.compare(QStringLiteral("a2"), QStringLiteral("a10")) < 0;
    // The rule is chosen once, before sorting, because std::sort needs the same order from every
    // comparison.
    std::sort(paths.begin(), paths.end(), [&collator, collatorCounts](const QString &a, const QString &b) {
        const QString x = QFileInfo(a).fileName();
        const QString y = QFileInfo(b).fileName();
        return (collatorCounts ? collator.compare(x, y) : compareNaturalNames(x, y)) < 0;
    });
}
