/*
 * Exercises the icon cache through its direct calls and its background tasks. The GetCached calls
 * look up what is stored, while LoadImages and GetIcon also extract on a miss and store the result
 * when the file allows it. Entries are keyed by path, or by name for items without a path. Posted
 * work runs on another thread and reports to a listener, so those tests wait for a count or an
 * entry before they check anything, and detach the listener before it is destroyed.
 */
#include "dovrel/items/shell/DVIconCache.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records each notification and can keep the notifying thread inside the callback, which lets a
// test act while a call is in progress.
class RecordingListener : public DVIconCache::Listener {
public:
    void OnIconChanged(const QString &path, bool all) override
    {
        // The wait below gives the mutex up while it sleeps, so count() and the code that clears
        // hold can still lock it during a held call.
        std::unique_lock<std::mutex> lock(mutex);
        calls.emplace_back(path, all);
        // Set before the wait, so a test that sees it knows the callback has been entered.
        inCall = true;
        // With hold false the condition is met at once and the callback returns without blocking.
        holdRelease.wait(lock, [this] { return !hold; });
        inCall = false;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    std::mutex mutex;
    std::condition_variable holdRelease;
    // Guarded by mutex once the listener is registered; whoever clears it must also notify
    // holdRelease, or the held call stays asleep.
    bool hold = false;
    std::atomic<bool> inCall{false};
    // Tests index this without the mutex, which is sound only after the awaited calls have arrived
    // and no other can be under way.
    std::vector<std::pair<QString, bool>> calls;
};

class DVIconCacheTest : public dvtest::TempEnvTest {
protected:
    // The suffix of rel selects the file format. QImage::save creates no folders, so the folder
    // must exist already.
    QString picture(const std::string &rel, QColor colour = Qt::red)
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(colour);
        const QString file = QString::fromStdString(env().path(rel));
        EXPECT_TRUE(image.save(file));
        return file;
    }
    // The default text is not empty because the cache does not store empty files.
    QString textFile(const std::string &rel, const std::string &text = "hello")
    {
        dvtest::writeFile(env().path(rel), text);
        return QString::fromStdString(env().path(rel));
    }
};

TEST_F(DVIconCacheTest, MissThenHitReusesTheBuiltIcon)
{
    DVIconCache cache;
    const QString file = textFile("desk/notes.txt");
    QIcon icon;
    // A lookup on an empty cache fails and extracts nothing; the GetIcon call that follows builds
    // the entry.
    EXPECT_FALSE(cache.GetCachedIcon(file, "notes.txt", icon));
    ASSERT_TRUE(cache.GetIcon(file, "notes.txt", icon));
    EXPECT_FALSE(icon.isNull());

    QIcon first, second;
    ASSERT_TRUE(cache.GetCachedIcon(file, "notes.txt", first));
    ASSERT_TRUE(cache.GetCachedIcon(file, "notes.txt", second));
    // Equal cache keys mean that both icons are copies of one stored object and were not built
    // twice.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    QList<QImage> images;
    // The entry was made with the name "notes.txt" and is found with an empty one: where there is
    // a path, the path alone is the key.
    ASSERT_TRUE(cache.GetCachedImages(file, "", images));
    EXPECT_FALSE(images.isEmpty());
}

TEST_F(DVIconCacheTest, ItemsOfOneTypeShareOnePictureSetUntilAFullRefresh)
{
    // A thousand text files on a desktop must not hold a thousand copies of
    // the text file icon.
    DVIconCache cache;
    const QString first = textFile("desk/a.txt");
    const QString second = textFile("desk/b.txt");
    // The counterexample: a readable picture shows its own content and so must not share the text
    // files' icon.
    const QString other = picture("desk/c.png");
    QIcon a, b, c;
    ASSERT_TRUE(cache.GetIcon(first, "a.txt", a));
    ASSERT_TRUE(cache.GetIcon(second, "b.txt", b));
    ASSERT_TRUE(cache.GetIcon(other, "c.png", c));
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    // The rendered pixmap is shared as well, not just the icon that produces it.
    EXPECT_EQ(a.pixmap(48).cacheKey(), b.pixmap(48).cacheKey());
    EXPECT_NE(a.cacheKey(), c.cacheKey());
    QList<QImage> imagesA, imagesB;
    ASSERT_TRUE(cache.GetCachedImages(first, "", imagesA));
    ASSERT_TRUE(cache.GetCachedImages(second, "", imagesB));
    ASSERT_EQ(imagesA.size(), imagesB.size());
    for (int i = 0; i < imagesA.size(); ++i) {
        EXPECT_EQ(imagesA[i].cacheKey(), imagesB[i].cacheKey()) << i;
    }

    // A full refresh renders the type's pictures anew (the theme may have changed).
    cache.RefreshAllFromSystem({first});
    QIcon again;
    ASSERT_TRUE(cache.GetIcon(first, "a.txt", again));
    // The old icon is still held in a, so a different key shows that the refresh dropped the
    // shared type picture and did not hand it out again.
    EXPECT_NE(again.cacheKey(), a.cacheKey());
    EXPECT_FALSE(again.pixmap(48).isNull());
}

TEST_F(DVIconCacheTest, FoldersAndUnreadablePicturesShareTheirTypePicture)
{
    // Folders, and files named like pictures that hold none, show their type's
    // 256-pixel picture: a desktop of many must hold it once, not per item.
    // A readable picture still gets its own.
    dvtest::writeFile(env().path("desk/one/keep"), "x");
    dvtest::writeFile(env().path("desk/two/keep"), "x");
    const struct {
        const char *label;
        QString first;
        QString second;
    } cases[] = {
        {"folders", QString::fromStdString(env().path("desk/one")), QString::fromStdString(env().path("desk/two"))},
        {"unreadable pictures", textFile("desk/a.png", "not a picture"), textFile("desk/b.png", "nor this")},
    };
    DVIconCache cache;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QList<QImage> first, second;
        ASSERT_TRUE(cache.LoadImages(c.first, "", first));
        ASSERT_TRUE(cache.LoadImages(c.second, "", second));
        ASSERT_EQ(1, first.size());
        ASSERT_EQ(1, second.size());
        EXPECT_EQ(QSize(256, 256), first.front().size());
        // The same address means one pixel buffer in memory. constBits() is needed, since bits()
        // would detach the image and give each its own copy.
        EXPECT_EQ(first.front().constBits(), second.front().constBits());
        QIcon a, b;
        ASSERT_TRUE(cache.GetCachedIcon(c.first, "", a));
        ASSERT_TRUE(cache.GetCachedIcon(c.second, "", b));
        EXPECT_EQ(a.cacheKey(), b.cacheKey());
    }
    QList<QImage> own, other;
    ASSERT_TRUE(cache.LoadImages(picture("desk/red.png"), "", own));
    ASSERT_TRUE(cache.LoadImages(picture("desk/blue.png", Qt::blue), "", other));
    EXPECT_NE(own.front().constBits(), other.front().constBits());
    // Red against blue at the same point shows that the contents differ, not merely the buffers.
    EXPECT_NE(own.front().pixel(32, 32), other.front().pixel(32, 32));
}

TEST_F(DVIconCacheTest, ChangedFileMissesDeletedFileDoesNot)
{
    DVIconCache cache;
    const QString file = picture("desk/a.png");
    QList<QImage> images;
    ASSERT_TRUE(cache.LoadImages(file, "a.png", images));
    ASSERT_TRUE(cache.GetCachedImages(file, "a.png", images));

    // The two values are access and modification time. The new time lies in 1970, before the
    // stored one, so an entry must go stale on any difference and not just when the file is newer.
    struct timeval times[2] = {{2000000, 0}, {2000000, 0}};
    ASSERT_EQ(0, ::utimes(file.toUtf8().constData(), times));
    QIcon icon;
    EXPECT_FALSE(cache.GetCachedImages(file, "a.png", images));
    EXPECT_FALSE(cache.GetCachedIcon(file, "a.png", icon));
    ASSERT_TRUE(cache.LoadImages(file, "a.png", images)); // extracted again
    EXPECT_TRUE(cache.GetCachedIcon(file, "a.png", icon));

    ASSERT_TRUE(QFile::remove(file));
    // With the file gone there is no time left to compare, and the stored pictures are still
    // served.
    EXPECT_TRUE(cache.GetCachedImages(file, "a.png", images));
}

TEST_F(DVIconCacheTest, NameKeysItemsWithoutPath)
{
    DVIconCache cache;
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    // The return value tells whether the key had an entry before: false for the first store, true
    // for the second.
    EXPECT_FALSE(cache.StoreImages({image}, "", "回收站"));
    EXPECT_TRUE(cache.StoreImages({image}, "", "回收站"));
    EXPECT_TRUE(cache.HasEntry("回收站"));
    QList<QImage> images;
    EXPECT_TRUE(cache.GetCachedImages("", "回收站", images));
    EXPECT_FALSE(cache.LoadImages("", "Nothing here", images)); // no virtual items on this desktop
}

TEST_F(DVIconCacheTest, EvictsLeastRecentlyUsedPastItsBound)
{
    // The second argument bounds the cache to three entries.
    DVIconCache cache(DVIconCache::kLoopIntervalMs, 3);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    cache.StoreImages({image}, "", "one");
    cache.StoreImages({image}, "", "two");
    cache.StoreImages({image}, "", "three");
    QList<QImage> images;
    ASSERT_TRUE(cache.GetCachedImages("", "one", images)); // "two" is now the oldest
    // From oldest to newest the order is now "two", "three", "one", so the fourth entry pushes out
    // "two".
    cache.StoreImages({image}, "", "four");
    EXPECT_EQ(3, cache.EntryCount());
    EXPECT_TRUE(cache.HasEntry("one"));
    EXPECT_FALSE(cache.HasEntry("two"));
    EXPECT_TRUE(cache.HasEntry("three"));
    EXPECT_TRUE(cache.HasEntry("four"));
    // An evicted key only costs a new extraction.
    EXPECT_FALSE(cache.StoreImages({image}, "", "two"));
    // Putting "two" back pushes out another entry, so the count stays at the bound.
    EXPECT_EQ(3, cache.EntryCount());
}

TEST_F(DVIconCacheTest, FilesStillBeingWrittenOrEmptyAreNotStored)
{
    DVIconCache cache;
    QList<QImage> images;
    const QString empty = textFile("desk/empty.txt", "");
    // Loading still succeeds and returns pictures; the file is merely not remembered.
    EXPECT_TRUE(cache.LoadImages(empty, "empty.txt", images));
    EXPECT_FALSE(cache.HasEntry(empty));

    const QString growing = textFile("desk/big.txt");
    // Nothing is written through this descriptor: having the file open for writing is enough to
    // make it uncacheable until the descriptor is closed.
    const int writer = ::open(growing.toUtf8().constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    EXPECT_FALSE(isIconCacheable(growing));
    EXPECT_TRUE(cache.LoadImages(growing, "big.txt", images));
    EXPECT_FALSE(cache.HasEntry(growing));
    ::close(writer);
    EXPECT_TRUE(isIconCacheable(growing));
    EXPECT_TRUE(cache.LoadImages(growing, "big.txt", images));
    EXPECT_TRUE(cache.HasEntry(growing));

    // A launcher depends on its target: the same unchanged launcher file is cacheable while the
    // target exists and stops being so once it is removed.
    const QString gone = textFile("bin/gone");
    const QString launcher = textFile("desk/Gone.desktop", "[Desktop Entry]\nType=Application\nExec=" +
                                                              gone.toStdString() + "\n");
    EXPECT_TRUE(isIconCacheable(launcher));
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_FALSE(isIconCacheable(launcher));
    EXPECT_FALSE(isIconCacheable(QString::fromStdString(env().path("desk/missing"))));
    // An empty path stands for an item known by name, which has no file that could be unfinished.
    EXPECT_TRUE(isIconCacheable(QString()));
}

TEST_F(DVIconCacheTest, PictureBackgroundColourBecomesTransparent)
{
    QImage image(128, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Draws a black block over x 16 to 111 and y 16 to 47, split by a white stripe at x 56 to 71.
    // The result is twice as large, so the points checked below come from (0, 0) in the border,
    // (64, 32) in the stripe and (30, 32) in the black. RGB32 has no alpha, so the transparency
    // must come from the loading.
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 112; ++x)
            image.setPixel(x, y, (x >= 56 && x < 72) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString file = QString::fromStdString(env().path("desk/p.png"));
    ASSERT_TRUE(image.save(file));
    QList<QImage> images;
    ASSERT_TRUE(loadFactoryImages(file, images));
    ASSERT_EQ(1, images.size());
    const QImage out = images.front().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(QSize(256, 128), out.size());
    EXPECT_EQ(0u, out.pixel(1, 1));    // background
    EXPECT_EQ(0u, out.pixel(128, 64)); // white inside the picture too
    EXPECT_EQ(qRgba(0, 0, 0, 255), out.pixel(60, 64));
}

TEST_F(DVIconCacheTest, UpdateTaskTellsListenerEvenWithoutImages)
{
    DVIconCache cache;
    RecordingListener listener;
    cache.SetListener(&listener);
    const QString missing = QString::fromStdString(env().path("desk/none.txt"));
    // The file does not exist, so no picture can be made, yet the listener must still hear of the
    // path once.
    cache.PostUpdateIcon(missing);
    ASSERT_TRUE(dvtest::waitSleeping([&] { return listener.count() == 1; }));
    EXPECT_EQ(missing, listener.calls[0].first);
    EXPECT_FALSE(listener.calls[0].second);
    // The listener is declared after the cache and therefore destroyed first, so it has to be
    // detached before the scope ends.
    cache.RemoveListener(&listener);
}

TEST_F(DVIconCacheTest, RemovedListenerIsNeverCalledAgain)
{
    DVIconCache cache;
    auto listener = std::make_unique<RecordingListener>();
    // Set before registration, while no other thread can see the listener, so no lock is needed.
    listener->hold = true;
    cache.SetListener(listener.get());
    cache.PostUpdateIcon("/nowhere/1");
    ASSERT_TRUE(dvtest::waitSleeping([&] { return listener->inCall.load(); }));

    // Removal waits for the call in progress.
    std::atomic<bool> removed{false};
    // Removal blocks until the held callback returns, so it needs a thread of its own; called from
    // here it would never let this thread clear hold.
    std::thread remover([&] {
        cache.RemoveListener(listener.get());
        removed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(removed.load());
    {
        // Changing hold under the mutex keeps the callback from missing the wake-up between
        // testing the condition and going to sleep.
        std::lock_guard<std::mutex> lock(listener->mutex);
        listener->hold = false;
    }
    listener->holdRelease.notify_all();
    remover.join();
    EXPECT_TRUE(removed.load());
    const size_t calls = listener->count();
    listener.reset(); // the owner is gone

    const QString marker = textFile("desk/marker.txt");
    cache.PostUpdateIcon("/nowhere/2");
    cache.PostRefreshAll({});
    // The marker is posted last and is a real file, so unlike the "/nowhere" paths it leaves an
    // entry to wait for. By then the earlier posts have had their chance to call the destroyed
    // listener.
    cache.PostUpdateIcon(marker);
    ASSERT_TRUE(dvtest::waitSleeping([&] { return cache.HasEntry(marker); }));
    EXPECT_EQ(1u, calls);
}

TEST_F(DVIconCacheTest, LoopRefreshesOnceThenIsReady)
{
    DVIconCache cache(50);
    RecordingListener listener;
    cache.SetListener(&listener);
    const QString file = textFile("desk/a.txt");
    // The empty and the missing path must not stop the refresh, and the three items together give
    // one notification.
    cache.PostRefreshAll({file, QString(), QString::fromStdString(env().path("desk/missing"))});
    ASSERT_TRUE(dvtest::waitSleeping([&] { return listener.count() == 1; }));
    EXPECT_TRUE(cache.HasEntry(file));
    // A posted refresh fills entries but does not make the cache ready; the loop's first pass does
    // that.
    EXPECT_FALSE(cache.IsReady());

    cache.StartLoop();
    ASSERT_TRUE(dvtest::waitSleeping([&] { return cache.IsReady(); }));
    // Spans about four intervals of 50 ms, so a loop that refreshed again would push the count
    // past two: one call from the posted refresh and one from the loop.
    std::this_thread::sleep_for(200ms); // later passes do no work
    cache.RemoveListener(&listener);
    ASSERT_EQ(2u, listener.count());
    EXPECT_EQ(QString(), listener.calls[1].first);
    EXPECT_TRUE(listener.calls[1].second);
}

TEST_F(DVIconCacheTest, IconsAreOnlyMadeOnTheGuiThread)
{
    DVIconCache cache;
    const QString file = textFile("desk/a.txt");
    // Both flags start at the opposite of the expected result, so each check fails unless the
    // worker really assigned it.
    bool gotIcon = true;
    bool gotImages = false;
    std::thread worker([&] {
        QIcon icon;
        gotIcon = cache.GetIcon(file, "a.txt", icon);
        QList<QImage> images;
        gotImages = cache.LoadImages(file, "a.txt", images);
    });
    // Joining first makes it sound to read the plain flags here. QImage may be used on any thread,
    // so loading images works on the worker while making an icon is refused.
    worker.join();
    EXPECT_FALSE(gotIcon);
    EXPECT_TRUE(gotImages);
}

} // namespace
