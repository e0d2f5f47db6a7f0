// The background work of the file-type table and of the icon cache must be
// idle once the process exits: the process-wide objects and the toolkit's
// own globals are destroyed then. Each death test runs in a fresh child
// process, which exits with the work still under way.
#include "dovrel/items/shell/DVIconCache.h"
#include "dovrel/items/filetypes/FileClassify.h"
#include "ThreadCount.h"
#include "platform/process/ShutdownList.h"
#include "support/HttpServer.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using itemstest::threadCount;

// Waits for the cache to hold an entry for `key`.
bool waitForEntry(const DVIconCache &cache, const QString &key)
{
    return dvtest::waitSleeping([&] { return cache.HasEntry(key); });
}

// State of the exit gate below; trivially destructible, so it outlives the
// objects the exit destroys.
std::atomic<bool> g_answerNow{false};
int g_threadsBefore = 0;
char g_tablePath[4096];

// Runs at exit after every object created later is gone: lets the server
// answer the download now, waits for the build's thread to end and fails the
// child when the build still wrote the table.
void answerDuringExit()
{
    g_answerNow = true;
    for (int i = 0; i < 2000 && threadCount() > g_threadsBefore; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    if (::access(g_tablePath, F_OK) == 0) {
        std::fprintf(stderr, "the table was built while the process exited\n");
        ::_exit(3);
    }
}

class BackgroundWorkAtExitDeathTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    QString picture(const std::string &rel)
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString file = QString::fromStdString(env().path(rel));
        EXPECT_TRUE(image.save(file));
        return file;
    }
};

TEST_F(BackgroundWorkAtExitDeathTest, DownloadAnsweredWhileTheProcessExitsIsDropped)
{
    // A failed download would fall back to scanning the system's types.
    dvtest::HttpServer server([](const dvtest::HttpRequest &) {
        for (int i = 0; i < 15000 && !g_answerNow; ++i) {
            std::this_thread::sleep_for(2ms);
        }
        dvtest::HttpResponse response;
        response.status = 500;
        return response;
    });
    env().setVar("NO_PROXY", "*");
    env().setVar("no_proxy", "*");
    env().setVar("DOVREL_FILETYPES_URL", server.url("/file-types.json"));
    const std::string table = env().dataHome() + "/Dovrel/data/file-types.json";
    ASSERT_LT(table.size(), sizeof g_tablePath);
    std::strcpy(g_tablePath, table.c_str());
    EXPECT_EXIT(
        {
            std::atexit(&answerDuringExit);
            g_threadsBefore = threadCount();
            if (!FileClassify::instance().tablePending()) {
                ::_exit(4);
            }
            // What every program's end does before its application goes.
            platform::runShutdownSteps(60000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BackgroundWorkAtExitDeathTest, StoppedIconCacheLeavesNoWorkForTheExit)
{
    const QString file = picture("desk/red.png");
    const QString other = picture("desk/other.png");
    EXPECT_EXIT(
        {
            DVIconCache &cache = DVIconCache::instance();
            // Objects made after the cache are destroyed before it at exit.
            QList<QImage> images;
            cache.LoadImages(other, QString(), images);
            cache.PostRefreshAll(QStringList(QVector<QString>(5000, file).toList()));
            if (!waitForEntry(cache, file)) {
                ::_exit(4);
            }
            DVIconCache::StopInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

class CountingListener : public DVIconCache::Listener {
public:
    void OnIconChanged(const QString &, bool) override { ++calls; }
    std::atomic<int> calls{0};
};

using BackgroundWorkAtExitTest = dvtest::TempEnvTest;

// The same stop, taken by the destructor of a cache of its own.
TEST_F(BackgroundWorkAtExitTest, DestroyedCacheEndsItsRefreshWithoutTellingTheListener)
{
    const QString file = QString::fromStdString(env().path("desk/red.png"));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file));
    CountingListener listener;
    {
        DVIconCache cache;
        cache.SetListener(&listener);
        cache.PostRefreshAll(QStringList(QVector<QString>(5000, file).toList()));
        ASSERT_TRUE(waitForEntry(cache, file));
    }
    EXPECT_EQ(0, listener.calls);
}

} // namespace
