#pragma once
// Pictures pasted into notes. Each one is a PNG file in the folder
// "note_images" of the user data folder, beside a small thumbnail, and a
// note's HTML names it by the reference "noteimg:" + file name. GUI thread
// only; names stay unique through a process-wide atomic counter.
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>

// "noteimg:"
extern const char *const kNoteImageScheme;

// The user data folder followed by "/note_images".
QString noteImagesDir();

// True when the folder exists (as anything) or was created; else false with
// "无法创建便签图片目录：" and the folder path.
bool ensureNoteImagesDir(QString *errorText = nullptr);

// Writes the image as "img_<ms>_<counter>.png" with its thumbnail (when it is
// larger than the thumbnail box), both noted in the copies journal, and
// returns its reference; empty on failure with the error text set.
QString saveNoteImage(const QImage &image, QString *errorText = nullptr);

// saveNoteImage without waiting for the files: the reference and the
// thumbnail come back at once (empty with the error text set when the folder
// cannot be made), and the image and its thumbnail are written on a thread of
// their own (a large picture takes seconds to write). Until they are,
// loadNoteImage serves the thumbnail from memory. When the write fails,
// `failed` is called on the GUI thread with the reference and the error
// text, unless `context` is gone by then.
QString saveNoteImageInBackground(const QImage &image, QImage *thumbnail, QString *errorText, QObject *context,
                                  std::function<void(const QString &reference, const QString &error)> failed);
// The whole picture of an image file (the path of a reference): from memory
// while saveNoteImageInBackground is still writing it, else read.
QImage readNoteImageFile(const QString &path);
// Waits until every image saveNoteImageInBackground began is written.
void waitForNoteImageWrites();

// The path without its last extension (a "." at the very start does not
// count) followed by ".thumb.png".
QString noteThumbnailPath(const QString &imagePath);

// The image scaled smoothly to fitImageSize(size, 96, 54, 768); a copy when
// that is the image's own size or empty.
QImage makeNoteThumbnail(const QImage &image);

// Fits `size` into a `box` square keeping its aspect (never enlarging); a
// result lower than `minHeight` is widened to that height instead, up to
// `maxWidth`.
QSize fitImageSize(const QSize &size, int box, int minHeight, int maxWidth);

// The file of a reference: the scheme in any case, leading "/" dropped, a
// name without "/", "\" and "..". Empty for anything else. The file need
// not exist.
QString noteImagePath(const QString &reference);

// The display image (thumbnail) of a reference, made and written afresh when
// missing or older than the image; null when the image file is missing.
QImage loadNoteImage(const QString &reference);

// Every reference in a note's HTML, written as "noteimg:" + name (the scheme
// found in any case, with or without "/" before the name), so that every
// picture a note can show is counted.
QSet<QString> collectNoteImageRefs(const QString &html);

// Deletes each picture of the folder that no reference names (a thumbnail
// counts as its image) and that the program stored: the copies journal notes
// every picture and thumbnail written here, and only a file it says a run of
// the program wrote, still that file, goes. Anything else (a file put there
// by hand or restored from a backup, a link, another user's) stays, and is
// told in the app log once a run; every removal is logged. Nothing is looked
// at while a picture is still being written. Returns how many were deleted.
int cleanOrphanNoteImages(const QSet<QString> &references);

// Copies the referenced files into "<exportDir>/note_images", keeping files
// already there. True when nothing failed.
bool copyNoteImagesForExport(const QString &exportDir, const QSet<QString> &references);

// The Markdown link target of a reference for a file in `exportDir`: the
// exported copy, else the shorter of the relative and the absolute path of
// the image, else the reference itself.
QString exportImageLink(const QString &reference, const QString &exportDir);
