/*
 * Keeps one process-wide set of cut paths in step with the clipboard. setClipboardFiles writes the
 * clipboard and the set together, while syncCutPathsFromClipboard reads the clipboard back through
 * readClipboardFiles and replaces the set. Paths go through cutKey both when stored and when
 * looked up, so different spellings of one path meet in the same key.
 */
#include "dovrel/items/grid/CutState.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

const char kDropEffectMime[] = "application/x-qt-windows-mime;value=\"Preferred DropEffect\"";
const char kGnomeCopiedFilesMime[] = "x-special/gnome-copied-files";

namespace {

constexpr char kEffectMove = 2;
constexpr char kEffectCopy = 1;

std::set<QString> &mutableCutSet()
{
    static std::set<QString> set;
    return set;
}

} // namespace

void readClipboardFiles(const QMimeData *mime, QList<QUrl> &urls, bool &move)
{
    move = false;
    urls.clear();
    if (!mime) {
        return;
    }
    if (mime->hasUrls()) {
        urls = mime->urls();
        const QByteArray effect = mime->data(QString::fromLatin1(kDropEffectMime));
        // Only the first byte is compared, the low byte of a little-endian number: 02 00 00 00 is
        // a move, 01 00 00 00 is not.
        move = effect.size() >= 2 && effect.at(0) == kEffectMove;
    }
    const QByteArray gnome = mime->data(QString::fromLatin1(kGnomeCopiedFilesMime));
    if (!move && !gnome.isEmpty()) {
        const QList<QByteArray> lines = gnome.split('\n');
        move = lines.first().trimmed() == "cut";
        if (move && urls.isEmpty()) {
            for (int i = 1; i < lines.size(); ++i) {
                if (!lines[i].trimmed().isEmpty()) {
                    urls.append(QUrl::fromEncoded(lines[i].trimmed()));
                }
            }
        }
    }
}


QString cutKey(const QString &path)
{
    QString key = path;
    // Must come before the prefix test, which looks for slashes: "\\?\C:\x" becomes "//?/C:/x" and
    // then "C:/x".
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (key.startsWith(QLatin1String("//?/"))) {
        key.remove(0, 4);
    }
    return QDir::cleanPath(key);
}

const std::set<QString> &cutSet()
{
    return mutableCutSet();
}

bool isPathCut(const QString &path)
{
    return !path.isEmpty() && mutableCutSet().count(cutKey(path)) > 0;
}

bool allPathsCut(const QStringList &paths)
{
    const std::set<QString> &set = mutableCutSet();
    // Without this an empty list would pass the loop and count as all cut.
    if (paths.isEmpty() || set.empty()) {
        return false;
    }
    for (const QString &path : paths) {
        if (set.count(cutKey(path)) == 0) {
            return false;
        }
    }
    return true;
}

void removeCutPath(const QString &path)
{
    std::set<QString> &set = mutableCutSet();
    if (!path.isEmpty() && !set.empty()) {
        set.erase(cutKey(path));
    }
}

bool syncCutPathsFromClipboard()
{
    std::set<QString> fresh;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    QList<QUrl> urls;
    bool move = false;
    readClipboardFiles(clipboard ? clipboard->mimeData() : nullptr, urls, move);
    if (move) {
        for (const QUrl &url : urls) {
            if (url.isLocalFile()) {
                fresh.insert(cutKey(url.toLocalFile()));
            }
        }
    }
    std::set<QString> &set = mutableCutSet();
    // Compared before swapping, so an unchanged clipboard reports false and leaves the set alone.
    if (fresh == set) {
        return false;
    }
    set.swap(fresh);
    return true;
}

void setClipboardFiles(const QStringList &paths, bool cut)
{
    QList<QUrl> urls;
    QByteArray gnome = cut ? QByteArray("cut") : QByteArray("copy");
    for (const QString &path : paths) {
        if (!path.isEmpty()) {
            const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
            urls.append(url);
            gnome += '\n' + url.toEncoded();
        }
    }
    // Leaves both the clipboard and the cut set as they were.
    if (urls.isEmpty()) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return;
    }
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    QByteArray effect(4, '\0');
    effect[0] = cut ? kEffectMove : kEffectCopy;
    mime->setData(QString::fromLatin1(kDropEffectMime), effect);
    mime->setData(QString::fromLatin1(kGnomeCopiedFilesMime), gnome);
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(mime);

    std::set<QString> &set = mutableCutSet();
    // Cleared for a copy too, which ends any earlier cut.
    set.clear();
    if (cut) {
        for (const QString &path : paths) {
            if (!path.isEmpty()) {
                set.insert(cutKey(path));
            }
        }
    }
}
