/*
 * Finds the icon for a path and renders icons to square pictures, in two stages joined by a source
 * string. iconSourceForPath looks at the path and returns "file:", "theme:" or "builtin:" plus a
 * name, or an empty string; renderIconSource reads that prefix and loads the file, picks the best
 * theme file for the size, or draws the shape. Theme lookups are cached per name in candidateCache
 * under candidateMutex, while finished pictures go to the icon image cache. Where a theme lacks a
 * file type's icon, a drawn one stands in.
 */
#include "platform/gui/shell/ShellIcons.h"

#include "platform/shell/ShellLink.h"
#include "platform/gui/shell/IconImageCache.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cstring>
#include <limits>

namespace platform {

namespace {

// The makers of source strings and renderIconSource must agree on these prefixes, which are cut
// off again by their length.
const char *const kFilePrefix = "file:";
const char *const kThemePrefix = "theme:";
const char *const kBuiltinPrefix = "builtin:";

// The order matters: the user's own folder comes first, and findThemeIconFile keeps the earlier of
// two equally good files.
QStringList iconBaseDirs()
{
    QStringList bases;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    bases << dataHome + "/icons";
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    for (const QString &dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        bases << dir + "/icons";
    }
    return bases;
}

struct IconCandidate {
    QString file;
    int size = 0; // 0: scalable
};

// Guards candidateCache, and is not held while the folders are scanned.
QMutex candidateMutex;
QHash<QString, QList<IconCandidate>> candidateCache;

// Every file of the icon `name` in the themes, by nominal size. Cached per
// name; an entry whose files went away is looked up afresh (forgetCandidates).
QList<IconCandidate> themeCandidates(const QString &name)
{
    QMutex &mutex = candidateMutex;
    QHash<QString, QList<IconCandidate>> &cache = candidateCache;
    {
        // Released before the scan, so slow disks don't block other lookups. Two threads may scan
        // for the same name at once; the later insert simply replaces the earlier.
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(name);
        if (it != cache.constEnd()) {
            return *it;
        }
    }
    QList<IconCandidate> found;
    // A name with a slash could lead out of the theme's folders, so it is not searched for and
    // gets an empty list.
    if (!name.isEmpty() && !name.contains('/')) {
        for (const QString &base : iconBaseDirs()) {
            for (const char *theme : {"Adwaita", "hicolor"}) {
                const QDir themeDir(base + "/" + theme);
                for (const QString &sizeDir : themeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    // "48x48" gives 48. Names that don't start with a number give 0, and of those
                    // just "scalable" passes the check below.
                    const int size = sizeDir.section('x', 0, 0).toInt();
                    const bool scalable = sizeDir == QLatin1String("scalable");
                    if (size <= 0 && !scalable) {
                        continue;
                    }
                    const QDir sized(themeDir.filePath(sizeDir));
                    for (const QString &context : sized.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        for (const char *ext : {".png", ".svg"}) {
                            const QString file = sized.filePath(context + "/" + name + ext);
                            if (QFileInfo::exists(file)) {
                                found.append({file, scalable ? 0 : size});
                            }
                        }
                    }
                }
            }
        }
        for (const char *ext : {".png", ".svg"}) {
            const QString file = "/usr/share/pixmaps/" + name + ext;
            if (QFileInfo::exists(file)) {
                // These folders tell no size, so the file is entered as 0 and ranks with the
                // scalable ones.
                found.append({file, 0});
            }
        }
    }
    QMutexLocker lock(&mutex);
    // An empty result is kept as well, so a name found nowhere costs one scan.
    cache.insert(name, found);
    return found;
}

void forgetCandidates(const QString &name)
{
    QMutexLocker lock(&candidateMutex);
    candidateCache.remove(name);
}

// The nominal size of a theme file ("<theme>/<size>/<context>/<name>"), from
// its size folder's name; 0 for scalable.
int nominalSizeOf(const QString &file)
{
    // Goes up two folders: ".../hicolor/48x48/apps/a.png" leads to "48x48" and so to 48. A file in
    // /usr/share/pixmaps leads to "share", which gives 0.
    const QString sizeDir = QFileInfo(QFileInfo(QFileInfo(file).path()).path()).fileName();
    return sizeDir.section('x', 0, 0).toInt();
}

QImage decodeImageFile(const QString &file, int size, bool padSmall)
{
    QImageReader reader(file);
    // Asks for the size without decoding the picture; it is invalid when the format can't tell.
    const QSize natural = reader.size();
    const bool vector = file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    // Small means that both sides are below the wanted size; a 64 x 32 picture is not small at 48.
    const bool small = !vector && natural.isValid() && natural.width() < size && natural.height() < size;
    if (vector || !small || !padSmall) {
        if (natural.isValid()) {
            // Set before read(), so an SVG is rendered at its final size instead of being scaled
            // afterwards. At size 48 a 64 x 32 picture becomes 48 x 24.
            reader.setScaledSize(natural.scaled(size, size, Qt::KeepAspectRatio));
        } else {
            reader.setScaledSize(QSize(size, size));
        }
    }
    QImage read = reader.read();
    if (read.isNull()) {
        return QImage();
    }
    read = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Centres the picture on the transparent square: 48 x 24 on 48 starts at (0, 12), and an
    // unscaled 32 x 32 starts at (8, 8).
    painter.drawImage((size - read.width()) / 2, (size - read.height()) / 2, read);
    return out;
}

// Icon files are shared by many items: each is decoded once per size.
QImage readImageFile(const QString &file, int size, bool padSmall)
{
    // Padded and scaled renderings of one file differ at the same size, so the variant keeps them
    // apart in the cache.
    return cachedFileImage(file, size, padSmall ? 1 : 0, [&] { return decodeImageFile(file, size, padSmall); });
}

QString sourceOfFileType(const QFileInfo &info)
{
    // Tested before the execute permission, which folders usually carry too.
    if (info.isDir()) {
        const QString themed = themeIconSource("folder");
        return themed.isEmpty() ? QString(kBuiltinPrefix) + "folder" : themed;
    }
    if (info.isExecutable()) {
        const QString themed = themeIconSource("application-x-executable");
        return themed.isEmpty() ? QString(kBuiltinPrefix) + "program" : themed;
    }
    const QMimeDatabase mimes;
    const QMimeType mime = mimes.mimeTypeForFile(info);
    // The type's specific icon is tried before the generic one of its family.
    for (const QString &name : {mime.iconName(), mime.genericIconName()}) {
        const QString themed = themeIconSource(name);
        if (!themed.isEmpty()) {
            return themed;
        }
    }
    return QString(kBuiltinPrefix) + "document";
}

// A launcher's own icon: an image file or a theme name.
QString sourceOfIconLocation(const QString &location)
{
    if (location.isEmpty()) {
        return QString();
    }
    if (QDir::isAbsolutePath(location)) {
        // A missing file yields an empty string, which lets iconSourceForPath go on to the
        // target's icon.
        return QFileInfo(location).isFile() ? kFilePrefix + location : QString();
    }
    return themeIconSource(location);
}

// Like the other draw functions, takes the edge length s and places everything as fractions of it.
// It relies on the caller having switched the pen off, so shapes have no outline.
void drawFolder(QPainter &p, qreal s)
{
    QPainterPath tab;
    tab.addRoundedRect(QRectF(0.08 * s, 0.16 * s, 0.38 * s, 0.2 * s), 0.04 * s, 0.04 * s);
    p.setBrush(QColor(0xd9, 0xa4, 0x2c));
    p.drawPath(tab);
    // Painted after the tab to cover its lower part: at s = 100 the tab spans 16 to 36 and the
    // body starts at 26.
    p.setBrush(QColor(0xf5, 0xc2, 0x42));
    p.drawRoundedRect(QRectF(0.06 * s, 0.26 * s, 0.88 * s, 0.6 * s), 0.05 * s, 0.05 * s);
}

void drawDocument(QPainter &p, qreal s)
{
    QPainterPath page;
    page.moveTo(0.2 * s, 0.06 * s);
    page.lineTo(0.62 * s, 0.06 * s);
    page.lineTo(0.82 * s, 0.26 * s);
    page.lineTo(0.82 * s, 0.94 * s);
    page.lineTo(0.2 * s, 0.94 * s);
    page.closeSubpath();
    p.setBrush(Qt::white);
    // The outline grows with the icon but stays at least one pixel wide: 2 at size 64, and 1 at
    // size 16, where s / 32 would be 0.5.
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), qMax<qreal>(1.0, s / 32)));
    p.drawPath(page);
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    QPainterPath fold;
    fold.moveTo(0.62 * s, 0.06 * s);
    fold.lineTo(0.62 * s, 0.26 * s);
    fold.lineTo(0.82 * s, 0.26 * s);
    fold.closeSubpath();
    p.drawPath(fold);
}

void drawProgram(QPainter &p, qreal s)
{
    p.setBrush(QColor(0x2f, 0x6f, 0xc4));
    p.drawRoundedRect(QRectF(0.08 * s, 0.14 * s, 0.84 * s, 0.72 * s), 0.06 * s, 0.06 * s);
    p.setBrush(QColor(0xee, 0xf3, 0xfa));
    // The light panel starts at 0.3 of the height, leaving the blue above it as a title bar.
    p.drawRect(QRectF(0.14 * s, 0.3 * s, 0.72 * s, 0.5 * s));
}

// A heraldic shield split into four fields, blue and gold crosswise.
void drawShield(QPainter &p, qreal s)
{
    QPainterPath shield;
    shield.moveTo(0.5 * s, 0.04 * s);
    shield.lineTo(0.9 * s, 0.16 * s);
    shield.cubicTo(0.9 * s, 0.6 * s, 0.72 * s, 0.82 * s, 0.5 * s, 0.96 * s);
    shield.cubicTo(0.28 * s, 0.82 * s, 0.1 * s, 0.6 * s, 0.1 * s, 0.16 * s);
    shield.closeSubpath();
    // The clip cuts the four plain rectangles below to the shield's shape.
    p.setClipPath(shield);
    const QColor blue(0x1e, 0x5a, 0xc8);
    const QColor gold(0xf2, 0xc0, 0x1e);
    p.fillRect(QRectF(0, 0, 0.5 * s, 0.5 * s), blue);
    p.fillRect(QRectF(0.5 * s, 0.5 * s, 0.5 * s, 0.5 * s), blue);
    p.fillRect(QRectF(0.5 * s, 0, 0.5 * s, 0.5 * s), gold);
    p.fillRect(QRectF(0, 0.5 * s, 0.5 * s, 0.5 * s), gold);
    // Lifted before the outline is drawn, or the outer half of the stroke would be cut away.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x20, 0x30, 0x50), qMax<qreal>(1.0, s / 24)));
    p.drawPath(shield);
}

} // namespace

QString findThemeIconFile(const QString &name, int size)
{
    // The lowest score wins. For size 48, a 48 file scores 0 and a 64 file 16; scalable scores
    // half the int range, and a 32 file 16 more than that. Larger bitmaps therefore beat scalable
    // files, and smaller ones come last.
    auto score = [size](const IconCandidate &c) {
        if (c.size == 0) {
            return std::numeric_limits<int>::max() / 2; // scalable: fine, after an exact fit
        }
        return c.size >= size ? c.size - size : std::numeric_limits<int>::max() / 2 + (size - c.size);
    };
    auto bestOf = [&score](const QList<IconCandidate> &candidates) {
        const IconCandidate *best = nullptr;
        for (const IconCandidate &c : candidates) {
            // Strictly less, so equal scores keep scan order: earlier base folder first, and
            // Adwaita before hicolor within it.
            if (!best || score(c) < score(*best)) {
                best = &c;
            }
        }
        return best ? best->file : QString();
    };
    // Only the chosen file has to be there: a gone one means an icon theme
    // changed, and the files are looked up afresh.
    const QString best = bestOf(themeCandidates(name));
    if (best.isEmpty() || QFileInfo::exists(best)) {
        return best;
    }
    // Without this the second lookup would return the same stale list. There is one retry, not a
    // loop.
    forgetCandidates(name);
    return bestOf(themeCandidates(name));
}

QString themeIconSource(const QString &name)
{
    // Holds just the name; which file fits is decided at rendering, when the size is known.
    return themeCandidates(name).isEmpty() ? QString() : kThemePrefix + name;
}

QString iconSourceForPath(const QString &path)
{
    if (path.isEmpty()) {
        return QString();
    }
    const std::string native = path.toStdString();
    const ShortcutKind kind = shortcutKindOf(native);
    // Shortcuts try their own icon, then the icon of the target's type, then a built-in one.
    if (kind == ShortcutKind::DesktopEntry || kind == ShortcutKind::WindowsLink) {
        if (!QFileInfo::exists(path)) {
            return QString();
        }
        ShortcutInfo info;
        if (readShortcut(native, info) == kOk) {
            QString location = QString::fromStdString(info.iconLocation);
            if (kind == ShortcutKind::WindowsLink) {
                // Drops what follows the last comma, so "a,b.ico,3" becomes "a,b.ico".
                location = location.section(',', 0, -2);
            }
            const QString own = sourceOfIconLocation(location);
            if (!own.isEmpty()) {
                return own;
            }
            const QFileInfo target(QString::fromStdString(info.target));
            if (target.isAbsolute() && target.exists()) {
                // Goes by the target's file type and does not read it as a shortcut, so links
                // pointing at each other can't cause a loop.
                return sourceOfFileType(target);
            }
        }
        // Also reached when the shortcut can't be read.
        return QString(kBuiltinPrefix) + (kind == ShortcutKind::DesktopEntry ? "program" : "document");
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return QString();
    }
    return sourceOfFileType(info);
}

QImage renderIconSource(const QString &source, int size, bool padSmall)
{
    // Bounds the memory for one picture: 1024 x 1024 at 4 bytes a pixel is 4 MiB.
    if (size < 1 || size > 1024) {
        return QImage();
    }
    if (source.startsWith(kFilePrefix)) {
        return readImageFile(source.mid(int(strlen(kFilePrefix))), size, padSmall);
    }
    if (source.startsWith(kThemePrefix)) {
        const QString file = findThemeIconFile(source.mid(int(strlen(kThemePrefix))), size);
        if (file.isEmpty()) {
            return QImage();
        }
        // 0 for scalable files and pixmaps, which are then scaled to fit even when padding was
        // asked for.
        const int nominal = nominalSizeOf(file);
        // A themed icon smaller than asked is padded, never blown up, when asked to pad.
        return readImageFile(file, size, padSmall && nominal > 0 && nominal < size);
    }
    if (source.startsWith(kBuiltinPrefix)) {
        return drawBuiltinIcon(source.mid(int(strlen(kBuiltinPrefix))), size);
    }
    return QImage();
}

QImage drawBuiltinIcon(const QString &kind, int size)
{
    using Painter = void (*)(QPainter &, qreal);
    // The first three names must match those sourceOfFileType and iconSourceForPath put after the
    // prefix.
    static const QHash<QString, Painter> painters = {
        {"folder", drawFolder},
        {"document", drawDocument},
        {"program", drawProgram},
        {"shield", drawShield},
    };
    // An unknown kind gives a null pointer, and the caller gets a null image.
    const Painter draw = painters.value(kind);
    if (!draw || size < 1) {
        return QImage();
    }
    return cachedDrawnImage(QLatin1String(kBuiltinPrefix) + kind, size, [draw, size] {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        draw(painter, size);
        // Ends painting before the image is returned, because a painter must not stay active on an
        // image that is handed on.
        painter.end();
        return image;
    });
}

} // namespace platform
