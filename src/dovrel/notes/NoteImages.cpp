/*
 * Stores pictures as PNG files with small thumbnails, gives each a short text reference, and turns
 * references back into files, display images and export links. A background save enters the
 * picture in a table shared with the writer threads, and loading and reading look there before
 * they go to disk. noteImagePath decides which references name a file; loading, copying and
 * linking go through it. Clean-up compares file names with references in the form
 * collectNoteImageRefs gives them. In an export, copyNoteImagesForExport has to run before
 * exportImageLink for the links to point at the copies.
 */
#include "dovrel/notes/NoteImages.h"

#include "dovrel/core/diag/DiagLog.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/ImageFile.h"
#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/data/DataRoot.h"
#include "platform/fs/HiddenCopy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

const char *const kNoteImageScheme = "noteimg:";

namespace {

// Gives the free functions here a tr() whose texts are looked up under the context "NoteImages".
struct NoteImageTexts {
    Q_DECLARE_TR_FUNCTIONS(NoteImages)
};

std::atomic<int> g_imageCounter{0};

constexpr int kThumbBox = 96;
constexpr int kThumbMinHeight = 54;
constexpr int kThumbMaxWidth = 768;

int roundHalfUp(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}

QString schemeText()
{
    return QString::fromLatin1(kNoteImageScheme);
}

// The images being written on their own threads, their thumbnails by reference.
struct PendingWrites {
    // Guards both maps and the count, which the writer threads change as well as the caller's
    // thread.
    std::mutex mutex;
    std::condition_variable idle;
    QHash<QString, QImage> thumbnails;
    QHash<QString, QImage> images; // by path
    // Raised before a writer starts and lowered once its files are done or have failed.
    int running = 0;
};

PendingWrites &pendingWrites()
{
    static PendingWrites pending;
    return pending;
}

// Null when nothing is pending under the reference. The result shares its pixels with the table's
// entry, so the lock is held only briefly.
QImage pendingThumbnail(const QString &reference)
{
    PendingWrites &pending = pendingWrites();
    std::lock_guard<std::mutex> lock(pending.mutex);
    return pending.thumbnails.value(reference);
}

// Two pictures saved in the same millisecond differ by the counter. After a restart the counter
// begins at 0 again, and the time keeps the names apart.
QString newImageName()
{
    const int counter = g_imageCounter.fetch_add(1);
    return QStringLiteral("img_%1_%2.png").arg(QDateTime::currentMSecsSinceEpoch()).arg(counter);
}

// Writes the image and, when it differs from it, its thumbnail; the error text when it cannot.
QString writeImageAndThumbnail(const QImage &image, const QImage &thumb, const QString &path)
{
    if (!writeImageFile(image, path, "PNG")) {
        return NoteImageTexts::tr("图片写入失败：") + path;
    }
    // A picture that already fits has a thumbnail of its own size, and a second file would only
    // repeat it.
    if (!thumb.isNull() && thumb.size() != image.size()) {
        writeImageFile(thumb, noteThumbnailPath(path), "PNG"); // a missing thumbnail is made again on display
    }
    return QString();
}

} // namespace

QString noteImagesDir()
{
    return userDataDir() + QStringLiteral("/note_images");
}

bool ensureNoteImagesDir(QString *errorText)
{
    const QString dir = noteImagesDir();
    // exists() follows links and is false for one whose target is missing, so isSymLink() is asked
    // as well. True therefore means the name is taken, not that the folder can be written to; that
    // shows when the image is written.
    if (QFileInfo::exists(dir) || QFileInfo(dir).isSymLink()) {
        return true;
    }
    if (QDir().mkpath(dir)) {
        return true;
    }
    if (errorText) {
        *errorText = NoteImageTexts::tr("无法创建便签图片目录：") + dir;
    }
    return false;
}

// With box 96, minimum height 54 and maximum width 768: 1920 x 1080 becomes 96 x 54. 3000 x 1000
// would become 96 x 32, too low, so it is widened to 162 x 54. 4000 x 200 would need a width of
// 1080 at that height, so the width stops at 768 and the height follows as 38. A minHeight or
// maxWidth of 0 or less switches that limit off.
QSize fitImageSize(const QSize &size, int box, int minHeight, int maxWidth)
{
    const int w = size.width();
    const int h = size.height();
    if (w < 1 || h < 1 || box <= 0 || (w <= box && h <= box)) {
        return size;
    }
    const QSize scaled = size.scaled(box, box, Qt::KeepAspectRatio);
    if (minHeight > 0 && scaled.height() < minHeight) {
        const int widthAtMin = roundHalfUp(double(minHeight) * w / h);
        if (maxWidth > 0 && widthAtMin > maxWidth) {
            // The height can round to 0 for an extreme strip: 100000 x 10 gives 0.08 here, and the
            // lower bound of 1 keeps the size valid.
            return QSize(maxWidth, std::max(1, roundHalfUp(double(maxWidth) * h / w)));
        }
        return QSize(std::max(1, widthAtMin), minHeight);
    }
    return scaled;
}

QImage makeNoteThumbnail(const QImage &image)
{
    const QSize target = fitImageSize(image.size(), kThumbBox, kThumbMinHeight, kThumbMaxWidth);
    // A null image has an empty size, fails this test and comes back null from copy().
    // loadNoteImage relies on that when a file cannot be read.
    if (target.width() >= 1 && target.height() >= 1 && target != image.size()) {
        // A large picture is first taken down quickly to a few times the
        // thumbnail's size: the smooth scaling of every pixel of a photo
        // takes most of a second and looks no different at this size.
        QImage source = image;
        // Both sides must be more than four times the target. 4000 x 3000 has the target 96 x 72,
        // so it goes quickly to 384 x 288 and smoothly from there; 300 x 200 takes the smooth step
        // alone.
        if (source.width() > 4 * target.width() && source.height() > 4 * target.height()) {
            source = source.scaled(target * 4, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
        return source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image.copy();
}

// "img_5_0.png" gives "img_5_0.thumb.png". cleanOrphanNoteImages undoes this step to find the
// picture a thumbnail belongs to, so the two must change together.
QString noteThumbnailPath(const QString &imagePath)
{
    const int dot = imagePath.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? imagePath.left(dot) : imagePath;
    return stem + QStringLiteral(".thumb.png");
}

QString saveNoteImage(const QImage &image, QString *errorText)
{
    // The empty reference is the sign of failure. For a null image the error text is left as it
    // was.
    if (image.isNull() || !ensureNoteImagesDir(errorText)) {
        return QString();
    }
    const QString name = newImageName();
    const QString path = noteImagesDir() + QLatin1Char('/') + name;
    const QString error = writeImageAndThumbnail(image, makeNoteThumbnail(image), path);
    if (!error.isEmpty()) {
        if (errorText) {
            *errorText = error;
        }
        return QString();
    }
    return schemeText() + name;
}

// The thumbnail is made before returning, so the caller can show it at once; only the file writing
// is put off. A failed write is reported through the event loop, so `failed` does not run inside
// this call, even when the picture is written on the spot.
QString saveNoteImageInBackground(const QImage &image, QImage *thumbnail, QString *errorText, QObject *context,
                                  std::function<void(const QString &reference, const QString &error)> failed)
{
    if (image.isNull() || !ensureNoteImagesDir(errorText)) {
        return QString();
    }
    const QString name = newImageName();
    const QString reference = schemeText() + name;
    const QString path = noteImagesDir() + QLatin1Char('/') + name;
    const QImage thumb = makeNoteThumbnail(image);
    if (thumbnail) {
        *thumbnail = thumb;
    }
    PendingWrites &pending = pendingWrites();
    {
        // Entered before the writer starts. Later, a quick writer could remove its entries before
        // they were added, and waitForNoteImageWrites could find a count of 0 with work still to
        // come.
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.thumbnails.insert(reference, thumb);
        pending.images.insert(path, image);
        ++pending.running;
    }
    // With a null context the guard is null from the start and `failed` is not called.
    QPointer<QObject> guard(context);
    auto write = [image, thumb, path, reference, guard, failed = std::move(failed)] {
        const QString error = writeImageAndThumbnail(image, thumb, path);
        PendingWrites &pending = pendingWrites();
        {
            // The entries leave memory only after the write has ended, so a reader finds the
            // picture in the table or on disk with no gap between. Dropping them with the count
            // under one lock keeps the three in step.
            std::lock_guard<std::mutex> lock(pending.mutex);
            pending.thumbnails.remove(reference);
            pending.images.remove(path);
            --pending.running;
        }
        pending.idle.notify_all();
        if (!error.isEmpty() && failed && guard) {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, failed, reference, error] {
                    // Asked again because the context may be deleted after the call was queued.
                    if (guard) {
                        failed(reference, error);
                    }
                },
                Qt::QueuedConnection);
        }
    };
    // On one of the program's threads, which its end waits for while the
    // image writers still exist. Once the program is ending none starts:
    // the picture is written here and now.
    if (!dvbase::startProgramThread(write)) {
        write();
    }
    return reference;
}

QImage readNoteImageFile(const QString &path)
{
    {
        PendingWrites &pending = pendingWrites();
        std::lock_guard<std::mutex> lock(pending.mutex);
        // Found only under the same spelling of the path the save used: noteImagesDir(), "/" and
        // the name, which is what noteImagePath builds too.
        const auto found = pending.images.constFind(path);
        if (found != pending.images.constEnd()) {
            return *found; // still being written
        }
    }
    return readImageFile(path);
}

// Blocks the calling thread. When it returns, a write may still have failed, and its `failed` call
// may still be waiting in the event queue.
void waitForNoteImageWrites()
{
    PendingWrites &pending = pendingWrites();
    std::unique_lock<std::mutex> lock(pending.mutex);
    // The count is tested again at each wake-up, since a writer signals when it ends even if
    // others are still running.
    pending.idle.wait(lock, [&] { return pending.running == 0; });
}

QString noteImagePath(const QString &reference)
{
    const QString scheme = schemeText();
    if (!reference.startsWith(scheme, Qt::CaseInsensitive)) {
        return QString();
    }
    QString name = reference.mid(scheme.size());
    int slashes = 0;
    while (slashes < name.size() && name.at(slashes) == QLatin1Char('/')) {
        ++slashes;
    }
    name.remove(0, slashes);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral(".."))) {
        return QString();
    }
    return noteImagesDir() + QLatin1Char('/') + name;
}

// Tries memory, then a thumbnail file at least as new as its image, then the image itself, from
// which the thumbnail is made and stored for next time. A thumbnail that cannot be read counts as
// missing.
QImage loadNoteImage(const QString &reference)
{
    const QImage written = pendingThumbnail(reference);
    if (!written.isNull()) {
        return written; // its files are still being written
    }
    const QString path = noteImagePath(reference);
    const QFileInfo imageInfo(path);
    if (path.isEmpty() || !imageInfo.exists()) {
        return QImage();
    }
    const QString thumbPath = noteThumbnailPath(path);
    const QFileInfo thumbInfo(thumbPath);
    if (thumbInfo.exists() && thumbInfo.lastModified() >= imageInfo.lastModified()) {
        const QImage thumb = readImageFile(thumbPath);
        if (!thumb.isNull()) {
            return thumb;
        }
    }
    const QImage image = readImageFile(path);
    const QImage thumb = makeNoteThumbnail(image);
    // Written only in place of a file: a pipe or a folder under the name is left alone.
    if (!thumb.isNull() && (!thumbInfo.exists() || thumbInfo.isFile()) && !thumbInfo.isSymLink()) {
        writeImageFile(thumb, thumbPath, "PNG");
    }
    return thumb;
}

QSet<QString> collectNoteImageRefs(const QString &html)
{
    // The scheme in any case and "/" before the name, as noteImagePath accepts
    // them: a picture the note can show must never look unreferenced.
    static const QRegularExpression pattern(QStringLiteral("noteimg:/*([A-Za-z0-9_.-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QSet<QString> refs;
    QRegularExpressionMatchIterator it = pattern.globalMatch(html);
    while (it.hasNext()) {
        // Written back with the scheme in lower case and no slash: "NoteImg:/img_5_0.png" is kept
        // as "noteimg:img_5_0.png". Different spellings of one picture thus become one entry that
        // clean-up can compare directly.
        refs.insert(schemeText() + it.next().captured(1));
    }
    return refs;
}

// `references` must cover all notes, not just one, because a picture missing from the set is
// deleted. The count is of files, so a picture and its thumbnail add 2.
int cleanOrphanNoteImages(const QSet<QString> &references)
{
    const QString dir = noteImagesDir();
    if (!QFileInfo(dir).isDir()) {
        return 0;
    }
    static const QString thumbSuffix = QStringLiteral(".thumb.png");
    int deleted = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = it.fileName();
        if (name.endsWith(thumbSuffix, Qt::CaseInsensitive)) {
            // A thumbnail is judged by its picture: "img_5_0.thumb.png" is looked up as
            // "img_5_0.png" and stays as long as that is referenced.
            name = name.left(name.size() - thumbSuffix.size()) + QStringLiteral(".png");
        }
        // Only a picture file of this user's that no note names goes: a
        // link or anything else put among them stays.
        struct stat st {};
        const QByteArray native = QFile::encodeName(path);
        // lstat describes a link itself, not its target, so a link fails the regular-file test
        // even when it points to a picture.
        if (references.contains(schemeText() + name) || ::lstat(native.constData(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        if (::unlink(native.constData()) == 0) {
            ++deleted;
            diagLog(DiagCategory::App,
                    QStringLiteral("[notes] removed %1: a note picture no note names any more").arg(path));
        }
    }
    return deleted;
}

bool copyNoteImagesForExport(const QString &exportDir, const QSet<QString> &references)
{
    if (references.isEmpty() || exportDir.isEmpty()) {
        return true;
    }
    // A picture still being written may be missing or cut short on disk, and the copy below reads
    // from disk.
    waitForNoteImageWrites();
    const QString target = exportDir + QStringLiteral("/note_images");
    if (!QDir().mkpath(target)) {
        return false;
    }
    for (const QString &reference : references) {
        const QString source = noteImagePath(reference);
        // A reference without a file does not fail the export, and neither does a source that
        // cannot be read. False means the folder or a copy could not be written; copies made
        // before that stay.
        if (source.isEmpty() || !QFileInfo(source).isFile()) {
            continue;
        }
        const QString copy = target + QLatin1Char('/') + QFileInfo(source).fileName();
        if (QFileInfo::exists(copy)) {
            continue;
        }
        // Read through the reader (a link planted among the note images is
        // not followed); the copy goes to the folder the user chose.
        QByteArray bytes;
        if (!readWholeFile(source, bytes, kImageFileMaxBytes)) {
            continue;
        }
        // Named only when whole: an export cut off leaves no half picture.
        if (platform::writeNewFileUnseen(QFile::encodeName(copy).toStdString(), bytes.toStdString()) !=
            platform::kOk) {
            return false;
        }
    }
    return true;
}

QString exportImageLink(const QString &reference, const QString &exportDir)
{
    const QString path = noteImagePath(reference);
    if (path.isEmpty()) {
        return reference;
    }
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (exportDir.isEmpty()) {
        return absolute;
    }
    const QString copied = QStringLiteral("note_images/") + QFileInfo(path).fileName();
    // Asks the disk, not the result of the copying, so a picture that was not copied still gets a
    // link to the original.
    if (QFileInfo::exists(exportDir + QLatin1Char('/') + copied)) {
        return copied;
    }
    // From "/home/u/out" to "/home/u/data/note_images/a.png" the relative path has 25 characters
    // against 30, so it is taken. From a deeply nested folder the steps up make it longer and the
    // absolute path wins, as it does on a tie.
    const QString relative = QDir(exportDir).relativeFilePath(absolute);
    return (!relative.isEmpty() && relative.size() < absolute.size()) ? relative : absolute;
}
