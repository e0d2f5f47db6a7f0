#include "platform/gui/shell/IconImageCache.h"

#include <QCache>
#include <QFile>
#include <QMutex>

#include <sys/stat.h>

namespace platform {

namespace {

// Kept pictures may take this many KiB together.
constexpr int kBudgetKiB = 32 * 1024;

// What tells one state of a file from another: a rewrite changes the times
// (and usually the size), a replacement the inode.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};

FileStamp stampOf(const QString &file)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
    }
    return stamp;
}

struct Kept {
    QImage image;
    FileStamp stamp; // of the file it was read from; unused for drawn pictures
};

struct Store {
    QMutex mutex;
    QCache<QString, Kept> pictures{kBudgetKiB};
};

Store &store()
{
    static Store instance;
    return instance;
}

QString keyOf(char kind, const QString &name, int size, int variant)
{
    return QLatin1Char(kind) + QString::number(size) + QLatin1Char('/') + QString::number(variant) +
           QLatin1Char('/') + name;
}

// The kept picture of `key` when its stamp is `stamp`.
bool find(const QString &key, const FileStamp &stamp, QImage &out)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const Kept *kept = s.pictures.object(key);
    if (!kept || kept->stamp != stamp) {
        return false;
    }
    out = kept->image;
    return true;
}

void keep(const QString &key, const QImage &image, const FileStamp &stamp)
{
    const int cost = qMax(1, int(image.sizeInBytes() / 1024));
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    s.pictures.insert(key, new Kept{image, stamp}, cost);
}

} // namespace

QImage cachedFileImage(const QString &file, int size, int variant, const std::function<QImage()> &render)
{
    const QString key = keyOf('f', file, size, variant);
    const FileStamp before = stampOf(file);
    QImage image;
    if (before.exists && find(key, before, image)) {
        return image;
    }
    image = render();
    // Kept with the state seen before reading: a file rewritten while it was
    // read (the picture may mix both states) misses next time.
    if (!image.isNull() && before.exists) {
        keep(key, image, before);
    }
    return image;
}

QImage cachedDrawnImage(const QString &key, int size, const std::function<QImage()> &render)
{
    const QString fullKey = keyOf('d', key, size, 0);
    QImage image;
    if (find(fullKey, FileStamp(), image)) {
        return image;
    }
    image = render();
    if (!image.isNull()) {
        keep(fullKey, image, FileStamp());
    }
    return image;
}

void clearIconImageCache()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    s.pictures.clear();
}

} // namespace platform
