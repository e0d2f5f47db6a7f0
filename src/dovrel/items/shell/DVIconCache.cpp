#include "dovrel/items/shell/DVIconCache.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/items/layout/LayoutDocuments.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/layout/ShellLayoutImport.h"
#include "dovrel/items/shell/ShellShortcuts.h"
#include "dovrel/items/shell/TraceTiming.h"
#include "platform/gui/shell/ShellIcons.h"
#include "platform/process/ShutdownList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

const int kImageListSizes[] = {32, 64, 128, 256};
const int kFactorySize = 256;

bool hasImageSuffix(const QString &path)
{
    static const QStringList suffixes = {"jpg", "png", "bmp", "jpeg", "ico", "gif", "webp", "tiff", "tif", "svg"};
    const int dot = path.lastIndexOf('.');
    return dot >= 0 && suffixes.contains(path.mid(dot + 1).toLower());
}

// The pictures of a type icon (one index of the system image list) are
// rendered once and shared by every item of that type, and so is the icon
// made of them: a desktop of a thousand text files holds one set of pictures,
// not a thousand. A full refresh renders them anew (the icon theme may have
// changed); a desktop with more types than the limit starts the set afresh.
constexpr int kTypeIconLimit = 256;

struct TypeIcons {
    std::mutex mutex;
    QHash<int, QList<QImage>> images; // by image list index
    QHash<qint64, QIcon> icons;       // by the cache key of the first picture of a set above
    // The 256-pixel pictures made of an icon source (a folder's, or the type
    // icon of an image file that has no readable picture), by source: every
    // folder shares one, not a quarter megabyte each.
    QHash<QString, QImage> sourcePictures;
    // The cache keys of the first pictures of the sets above: an icon made of
    // a set whose key is here is shared.
    QSet<qint64> sharedKeys;

    // Starts the sets afresh (the caller holds the mutex).
    void clear()
    {
        images.clear();
        icons.clear();
        sourcePictures.clear();
        sharedKeys.clear();
    }
};

TypeIcons &typeIcons()
{
    // Never destroyed: its icons and pictures must not be freed after the application.
    static auto *shared = new TypeIcons;
    return *shared;
}

QList<QImage> renderTypeImages(int index)
{
    QList<QImage> images;
    for (int size : kImageListSizes) {
        const QImage image = imageListImage(size, index);
        if (image.isNull() || (image.width() == 256 && image.height() == 256 && transparentFraction(image) > 0.85)) {
            continue;
        }
        images.append(image);
    }
    return images;
}

QList<QImage> typeImages(int index)
{
    TypeIcons &t = typeIcons();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        const auto it = t.images.constFind(index);
        if (it != t.images.constEnd()) {
            return *it;
        }
    }
    const QList<QImage> rendered = renderTypeImages(index);
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.images.constFind(index);
    if (it != t.images.constEnd()) {
        return *it; // another thread rendered it meanwhile
    }
    if (t.images.size() >= kTypeIconLimit) {
        t.clear();
    }
    if (!rendered.isEmpty()) {
        t.images.insert(index, rendered);
        t.sharedKeys.insert(rendered.front().cacheKey());
    }
    return rendered;
}

void forgetTypeIcons()
{
    TypeIcons &t = typeIcons();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.clear();
}

QIcon buildIcon(const QList<QImage> &images)
{
    QIcon icon;
    for (const QImage &image : images) {
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
        }
    }
    return icon;
}

// GUI thread. A type icon's pictures give the one icon shared by its items.
QIcon iconOfImages(const QList<QImage> &images)
{
    if (images.isEmpty()) {
        return QIcon();
    }
    TypeIcons &t = typeIcons();
    const qint64 key = images.front().cacheKey();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto found = t.icons.constFind(key);
    if (found != t.icons.constEnd()) {
        return *found;
    }
    const QIcon icon = buildIcon(images);
    if (t.sharedKeys.contains(key)) {
        t.icons.insert(key, icon);
    }
    return icon;
}

// True while another open of the file writes to it or holds its lock.
bool fileIsBusy(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool busy = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
    } else {
        ::flock(fd, LOCK_UN);
    }
    // A read lease is refused while the file is open for writing anywhere.
    if (!busy) {
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        } else {
            busy = errno == EAGAIN;
        }
    }
    ::close(fd);
    return busy;
}

// The file's own picture at most 256 pixels large; null when the path is not
// a readable picture.
QImage ownPicture(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        return QImage();
    }
    QImageReader reader(path);
    const QSize natural = reader.size();
    if (!reader.canRead()) {
        return QImage();
    }
    if (natural.isValid()) {
        reader.setScaledSize(natural.scaled(kFactorySize, kFactorySize, Qt::KeepAspectRatio));
    }
    return reader.read();
}

// A picture as the desktop shows it: made opaque, then every pixel of the
// top-left pixel's colour cleared (a picture of one colour is kept opaque).
QImage keyedPicture(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] |= 0xff000000u;
        }
    }
    const QImage opaque = image;
    const QRgb key = image.pixel(0, 0) & 0x00ffffffu;
    bool anyLeft = false;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00ffffffu) == key) {
                line[x] = 0;
            } else {
                anyLeft = true;
            }
        }
    }
    return (anyLeft ? image : opaque).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The keyed picture of an icon source, made once per source while the type
// pictures last. A launcher's own icon file ("file:") is not shared: it may
// change under the same name.
QImage keyedSourcePicture(const QString &source)
{
    const bool shareable = !source.isEmpty() && !source.startsWith(QLatin1String("file:"));
    TypeIcons &t = typeIcons();
    if (shareable) {
        std::lock_guard<std::mutex> lock(t.mutex);
        const auto it = t.sourcePictures.constFind(source);
        if (it != t.sourcePictures.constEnd()) {
            return *it;
        }
    }
    const QImage rendered = platform::renderIconSource(source, kFactorySize);
    if (rendered.isNull()) {
        return QImage();
    }
    const QImage keyed = keyedPicture(rendered);
    if (!shareable) {
        return keyed;
    }
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.sourcePictures.constFind(source);
    if (it != t.sourcePictures.constEnd()) {
        return *it; // another thread made it meanwhile
    }
    if (t.sourcePictures.size() >= kTypeIconLimit) {
        t.clear();
    }
    t.sourcePictures.insert(source, keyed);
    t.sharedKeys.insert(keyed.cacheKey());
    return keyed;
}

// The process-wide cache once it exists; a plain pointer, so it is still
// safe to read while the process exits.
std::atomic<DVIconCache *> processCache{nullptr};

} // namespace

DVIconCache &DVIconCache::instance()
{
    // Never destroyed: its threads measure fonts and make pictures, so they
    // must end before the application, never in a destructor at exit. The
    // program's shutdown list stops them.
    static DVIconCache *cache = [] {
        auto *made = new DVIconCache;
        processCache.store(made);
        platform::addShutdownStep("DVIconCache", [made](int) {
            made->Stop();
            return true;
        });
        return made;
    }();
    return *cache;
}

void DVIconCache::StopInstance()
{
    if (DVIconCache *cache = processCache.load()) {
        cache->Stop();
    }
}

DVIconCache::DVIconCache(int loopIntervalMs, int capacity)
    : capacity_(capacity > 0 ? capacity : kDefaultCapacity),
      loop_(std::make_unique<dvbase::KSimpleLoopThread>(this, loopIntervalMs)),
      worker_(std::make_unique<dvbase::KQueueThread<BaseTask>>(this))
{
    worker_->Start();
}

DVIconCache::~DVIconCache()
{
    Stop();
    DVIconCache *self = this;
    processCache.compare_exchange_strong(self, nullptr);
}

void DVIconCache::Stop()
{
    stopping_ = true;
    worker_->Stop();
    loop_->Stop();
}

void DVIconCache::SetListener(Listener *listener)
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    listener_ = listener;
}

void DVIconCache::RemoveListener(Listener *listener)
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    if (listener_ == listener) {
        listener_ = nullptr;
    }
}

void DVIconCache::StartLoop()
{
    if (!stopping_) {
        loop_->Start();
    }
}

void DVIconCache::notify(const QString &path, bool all)
{
    // Held across the call so that RemoveListener waits for it to finish.
    std::lock_guard<std::recursive_mutex> lock(listenerMutex_);
    if (listener_ && !stopping_) {
        listener_->OnIconChanged(path, all);
    }
}

void DVIconCache::touch(IconCacheEntry &entry, const QString &key)
{
    lru_.erase(entry.lruPosition);
    lru_.push_front(key);
    entry.lruPosition = lru_.begin();
}

int DVIconCache::EntryCount() const
{
    std::lock_guard<std::recursive_mutex> lock(tableMutex_);
    return table_.size();
}

bool DVIconCache::HasEntry(const QString &key) const
{
    std::lock_guard<std::recursive_mutex> lock(tableMutex_);
    return table_.contains(key);
}

bool DVIconCache::StoreImages(const QList<QImage> &images, const QString &path, const QString &name)
{
    const QString key = path.isEmpty() ? name : path;
    std::int64_t modified = 0;
    std::int64_t size = -1;
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists()) {
        modified = info.lastModified().toMSecsSinceEpoch();
        size = info.size();
    }
    std::lock_guard<std::recursive_mutex> lock(tableMutex_);
    const auto it = table_.find(key);
    if (it != table_.end()) {
        it->images = images;
        ++it->version;
        it->modified = modified;
        it->size = size;
        touch(*it, key);
        return true;
    }
    IconCacheEntry entry;
    entry.images = images;
    entry.path = path;
    entry.name = name;
    entry.modified = modified;
    entry.size = size;
    entry.serial = nextSerial_++;
    lru_.push_front(key);
    entry.lruPosition = lru_.begin();
    table_.insert(key, entry);
    while (table_.size() > capacity_ && !lru_.empty()) {
        table_.remove(lru_.back());
        lru_.pop_back();
    }
    return false;
}

bool DVIconCache::GetCachedImages(const QString &path, const QString &name, QList<QImage> &out)
{
    const QString key = path.isEmpty() ? name : path;
    QList<QImage> images;
    QString storedPath;
    std::int64_t modified = 0;
    std::int64_t size = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(tableMutex_);
        const auto it = table_.find(key);
        if (it == table_.end()) {
            return false;
        }
        images = it->images;
        storedPath = it->path;
        modified = it->modified;
        size = it->size;
        touch(*it, key);
    }
    if (modified != 0 && !storedPath.isEmpty()) {
        const QFileInfo now(storedPath);
        if (now.exists() &&
            (now.lastModified().toMSecsSinceEpoch() != modified || (size >= 0 && now.size() != size))) {
            return false;
        }
    }
    out = images;
    return !out.isEmpty();
}

bool DVIconCache::GetCachedIcon(const QString &path, const QString &name, QIcon &out)
{
    if (!dvbase::onGuiThread()) {
        return false;
    }
    QList<QImage> images;
    if (!GetCachedImages(path, name, images)) {
        return false;
    }
    const QString key = path.isEmpty() ? name : path;
    int version = -1;
    std::uint64_t serial = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(tableMutex_);
        const auto it = table_.constFind(key);
        if (it != table_.constEnd()) {
            if (!it->icon.isNull() && it->iconVersion == it->version) {
                out = it->icon;
                return true;
            }
            version = it->version;
            serial = it->serial;
        }
    }
    const QIcon icon = iconOfImages(images);
    out = icon;
    if (icon.isNull()) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(tableMutex_);
    const auto it = table_.find(key);
    if (it != table_.end() && it->serial == serial && it->version == version) {
        it->icon = icon;
        it->iconVersion = version;
    }
    return true;
}

bool DVIconCache::GetIcon(const QString &path, const QString &name, QIcon &out)
{
    if (!dvbase::onGuiThread()) {
        return false;
    }
    QList<QImage> images;
    if (!LoadImages(path, name, images)) {
        return false;
    }
    out = iconOfImages(images);
    return !out.isNull();
}

bool DVIconCache::LoadImages(const QString &path, const QString &name, QList<QImage> &out)
{
    QList<QImage> images;
    QString lookup = path;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.isSymLink() && info.isDir()) {
            lookup = info.symLinkTarget();
        }
        if (QFileInfo(lookup).isDir() || hasImageSuffix(path)) {
            loadFactoryImages(path, images);
        }
    }
    if (images.isEmpty()) {
        // Items without a path (the trash) get no images here: their items
        // take the shell's own icon.
        const int index = lookup.isEmpty() ? -1 : systemIconIndex(lookup);
        if (index >= 0) {
            images = typeImages(index);
        }
    }
    if (images.isEmpty()) {
        return false;
    }
    out = images;
    if (isIconCacheable(path)) {
        StoreImages(images, path, name);
    }
    return true;
}

void DVIconCache::PostUpdateIcon(const QString &path)
{
    worker_->PostTask(new UpdateIconTask(path));
}

void DVIconCache::PostRefreshAll(const QStringList &paths)
{
    worker_->PostTask(new IconRefreshAllTask(paths));
}

void DVIconCache::HandleTask(void *, BaseTask *task)
{
    if (!task) {
        return;
    }
    if (task->type == BaseTask::kUpdateIconTask) {
        const QString path = static_cast<UpdateIconTask *>(task)->path;
        QList<QImage> images;
        LoadImages(path, QString(), images);
        notify(path, false);
    } else if (task->type == BaseTask::kIconRefreshAllTask) {
        RefreshAll(static_cast<IconRefreshAllTask *>(task)->paths);
    }
}

bool DVIconCache::OnLoop(void *, unsigned iteration)
{
    if (iteration == 1) {
        RefreshAll(QStringList());
        ready_ = true;
    }
    return true;
}

void DVIconCache::RefreshAll(const QStringList &paths)
{
    traceTiming trace(QStringLiteral("DVIconCache::RefreshAll"));
    RefreshAllFromSystem(paths);
    notify(QString(), true);
}

void DVIconCache::RefreshAllFromSystem(const QStringList &paths)
{
    forgetTypeIcons();
    JSDeskNode desk;
    importExplorerDesktopLayout(&desk);
    // The walk ends early only when the cache is being stopped.
    desk.ForEachItem([this](JSItemNode &item) {
        QList<QImage> images;
        LoadImages(item.path, item.name, images);
        return !stopping_;
    });
    for (const QString &path : paths) {
        if (stopping_) {
            break;
        }
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            QList<QImage> images;
            LoadImages(path, QFileInfo(path).fileName(), images);
        }
    }
}

bool isIconCacheable(const QString &path)
{
    if (path.isEmpty()) {
        return true;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return false;
    }
    if (!info.isFile()) {
        return true;
    }
    if (info.size() == 0) {
        return false;
    }
    if (fileIsBusy(path)) {
        return false;
    }
    const QString lower = path.toLower();
    if (lower.endsWith(".lnk") || lower.endsWith(".desktop")) {
        QString target;
        resolveShortcutPath(path, target);
        const bool checkable = lower.endsWith(".lnk") || QFileInfo(target).isAbsolute();
        if (!target.isEmpty() && checkable && !QFileInfo::exists(target)) {
            return false;
        }
    }
    return true;
}

bool loadFactoryImages(const QString &path, QList<QImage> &out)
{
    const QImage own = ownPicture(path);
    const QImage picture = own.isNull() ? keyedSourcePicture(platform::iconSourceForPath(path)) : keyedPicture(own);
    if (picture.isNull()) {
        return false;
    }
    out.append(picture);
    return true;
}
