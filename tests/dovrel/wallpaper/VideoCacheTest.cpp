#include "VideoTestKit.h"
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "dovrel/wallpaper/VideoDecoder.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/HiddenCopy.h"
#include "support/AppLogForTest.h"
#include "support/MadeJournal.h"
#include "support/NfsLikeLock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

using namespace wallpapertest;
using namespace videotest;

namespace {

// A copy is made at a low priority: on a machine whose every core is busy it
// gets a small share of one, so the jobs are waited for a long time.
constexpr int kJobsWaitMs = 300000;

std::atomic<int> g_cacheMarkers{0};

bool cacheCountMarker(const QString &)
{
    ++g_cacheMarkers;
    return true;
}

class VideoCacheTest : public WallpaperEnvTest {
protected:
    void SetUp() override
    {
        WallpaperEnvTest::SetUp();
        resetGlWallpaperLogForTest();
        resetVideoCacheMarkerForTest();
        g_cacheMarkers = 0;
        setVideoCacheMarkerWriter(&cacheCountMarker);
        env().unsetVar("DV_VIDEO_NO_CACHE");
        journal_ = tempPath("journal/copies-in-progress");
        dvtest::startAgainWithJournal(journal_);
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
        setVideoCacheMarkerWriter(nullptr);
        platform::setHiddenCopyJournal("");
        WallpaperEnvTest::TearDown();
    }
    // The part files at `paths` as jobs of a run that was cut off noted them.
    void noteAsLeftByEarlierRun(const std::vector<std::string> &paths)
    {
        dvtest::noteAsLeftByCutOffRun(journal_, paths);
    }
    std::string journal_;
    QString cacheSource(const char *name, const std::string &content = "not a video")
    {
        const std::string path = tempPath(std::string("videos/") + name);
        dvtest::writeFile(path, content);
        return QString::fromStdString(path);
    }
    static int cacheLogCount(const QString &prefix)
    {
        int n = 0;
        for (const QString &text : glLogTexts()) {
            n += text.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(VideoCacheTest, CachePathFollowsPathSizeAndTime)
{
    EXPECT_EQ(videoCachePath(QString()), QString());
    EXPECT_EQ(videoCachePath(QString::fromStdString(tempPath("videos/missing.mp4"))), QString());
    EXPECT_EQ(videoCachePath(cacheSource("empty.mp4", "")), QString());
    const QString source = cacheSource("a.mp4", "12345");
    const QString first = videoCachePath(source);
    EXPECT_TRUE(first.startsWith(videoCacheDir() + "/"));
    EXPECT_EQ(QFileInfo(first).fileName().size(), 44);
    EXPECT_TRUE(first.endsWith(".mp4"));
    EXPECT_EQ(videoCachePath(source), first);
    struct utimbuf times {1000000, 1000000};
    ASSERT_EQ(::utime(source.toLocal8Bit().constData(), &times), 0);
    EXPECT_NE(videoCachePath(source), first) << "a touched source gets a new copy";
}

TEST_F(VideoCacheTest, OnlyLargeOrFastVideosQualify)
{
    const struct {
        int width;
        int height;
        double fps;
        bool job;
    } cases[] = {
        {1920, 1080, 30, false}, {1921, 1080, 30, true}, {1920, 1081, 30, true},
        {1920, 1080, 30.6, true}, {1920, 1080, 30.5, false}, {1280, 720, 60, true}, {-1, 10, 10, true},
    };
    int expectedJobs = 0;
    int n = 0;
    for (const auto &c : cases) {
        const QString source = cacheSource(("q" + std::to_string(n++) + ".mp4").c_str());
        requestVideoCache(source, videoCachePath(source), c.width, c.height, c.fps);
        expectedJobs += c.job ? 1 : 0;
        EXPECT_EQ(cacheLogCount("video: cache miss, transcode started"), expectedJobs) << c.width << "x" << c.height;
    }
    EXPECT_EQ(g_cacheMarkers.load(), 1) << "the marker is written once per process";
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    // Each job failed on its text "video": neither copy nor part file is left.
    EXPECT_EQ(cacheLogCount("video: cache failed: open"), expectedJobs);
    EXPECT_TRUE(QDir(videoCacheDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoCacheTest, SwitchedOffByTheEnvironment)
{
    env().setVar("DV_VIDEO_NO_CACHE", "yes");
    const QString source = cacheSource("off.mp4");
    requestVideoCache(source, videoCachePath(source), 3840, 2160, 60);
    EXPECT_EQ(cacheLogCount("video: cache miss"), 0);
    EXPECT_EQ(g_cacheMarkers.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(videoCacheDir()));
}

TEST_F(VideoCacheTest, PartFileOfALiveJobIsNeverTakenOver)
{
    const QString source = cacheSource("busy.mp4");
    const QString cache = videoCachePath(source);
    QDir().mkpath(videoCacheDir());
    const QByteArray part = QFile::encodeName(cache + ".part.mp4");
    dvtest::AppLogForTest log(dataRoot());

    // Young: the request is logged, no job starts.
    ASSERT_TRUE(dvtest::writeFile(part.toStdString(), ""));
    noteAsLeftByEarlierRun({part.toStdString()});
    requestVideoCache(source, cache, 3840, 2160, 30);
    EXPECT_EQ(cacheLogCount("video: cache miss, transcode started"), 1);
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    EXPECT_EQ(cacheLogCount("video: cache failed"), 0);
    EXPECT_TRUE(QFileInfo::exists(part));

    // Old but locked by its job: still left alone.
    struct utimbuf old {1000, 1000};
    ASSERT_EQ(::utime(part.constData(), &old), 0);
    const int holder = ::open(part.constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    startVideoCacheJob(source, cache);
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    EXPECT_EQ(cacheLogCount("video: cache failed"), 0);
    ::close(holder);

    // Old and abandoned: taken over (and this job fails on its text source).
    startVideoCacheJob(source, cache);
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    EXPECT_EQ(cacheLogCount("video: cache failed"), 1);
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(log.has("[video] removed " + part.toStdString() + ": a cache copy whose job is gone"));
}

// A file under a part's name that no job of the program made (put there by
// hand, restored from a backup) is never taken over, however old and free:
// the job does not start, the file stays and the log says why.
TEST_F(VideoCacheTest, APartNameNoJobMadeIsNeverTakenOver)
{
    const QString source = cacheSource("kept.mp4");
    const QString cache = videoCachePath(source);
    QDir().mkpath(videoCacheDir());
    const std::string part = QFile::encodeName(cache + ".part.mp4").toStdString();
    ASSERT_TRUE(dvtest::writeFile(part, "the user's"));
    const utimbuf old{1000, 1000};
    ASSERT_EQ(::utime(part.c_str(), &old), 0);
    dvtest::AppLogForTest log(dataRoot());
    startVideoCacheJob(source, cache);
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    EXPECT_EQ(cacheLogCount("video: cache failed"), 0) << "no job ran";
    EXPECT_EQ(dvtest::readFile(part), "the user's");
    EXPECT_TRUE(log.has("[video] left alone " + part + ": no cache copy of this program's noted it in its journal"))
        << log.text();
}

TEST_F(VideoCacheTest, FastClipGetsAThirtyFpsCopyThatKeepsItsAspect)
{
    const QString source = QString::fromStdString(tempPath("videos/fast.mp4"));
    ASSERT_TRUE(makeTestClip(source, 640, 480, "60", 1));
    const QString cache = videoCachePath(source);
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(source, QSize(), nullptr));
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    decoder.stop();
    ASSERT_TRUE(QFileInfo::exists(cache)) << "the decoder asked for a copy";
    EXPECT_FALSE(QFileInfo::exists(cache + ".part.mp4"));
    EXPECT_EQ(cacheLogCount("video: cache built in "), 1);
    EXPECT_EQ(probeField(cache, "codec_name"), "h264");
    EXPECT_EQ(probeField(cache, "r_frame_rate"), "30/1");
    EXPECT_EQ(probeField(cache, "width"), "640") << "never enlarged";
    EXPECT_EQ(probeField(cache, "height"), "480");
    const double seconds = probeField(cache, "duration").toDouble();
    EXPECT_NEAR(seconds, 1.0, 0.1) << "a 60 fps clip keeps its speed";

    // The next decoder plays the copy and asks for none.
    ASSERT_TRUE(decoder.open(source, QSize(), nullptr));
    EXPECT_EQ(cacheLogCount("video: cache hit " + cache), 1);
    EXPECT_EQ(decoder.frameIntervalMs(), 33);
    decoder.stop();
    EXPECT_EQ(cacheLogCount("video: cache miss"), 1);
}

TEST_F(VideoCacheTest, LargeClipIsScaledIntoTheBox)
{
    const QString source = QString::fromStdString(tempPath("videos/large.mp4"));
    ASSERT_TRUE(makeTestClip(source, 2880, 2160, "30", 0.2)); // 4:3
    const QString target = QString::fromStdString(tempPath("videos/large-copy.mp4"));
    QString error;
    ASSERT_TRUE(transcodeVideoCache(source, target, &error)) << error.toStdString();
    const int w = probeField(target, "width").toInt();
    const int h = probeField(target, "height").toInt();
    EXPECT_LE(qint64(w) * h, 1920LL * 1080);
    EXPECT_NEAR(double(w) / h, 4.0 / 3.0, 0.01);
    EXPECT_EQ(w % 2, 0);
    EXPECT_EQ(h % 2, 0);
    EXPECT_FALSE(transcodeVideoCache(QString::fromStdString(tempPath("videos/none.mp4")), target, &error));
    EXPECT_TRUE(error.startsWith("open 0x")) << error.toStdString();
}

} // namespace

// The next start removes the part files that jobs of an earlier run noted in
// the copies journal and left when cut off, and nothing else: a job's part
// it holds, a part name put there by hand or restored from a backup, a noted
// name whose file was replaced since, a link and finished copies stay; each
// removal and each name left alone is in the app log with why.
TEST_F(VideoCacheTest, StartRemovesOnlyPartFilesThatEarlierRunsNotedAndLeft)
{
    const QString folder = QString::fromStdString(tempPath("cache/wallpaper"));
    const auto make = [&](const char *name, const char *text) {
        const std::string path = (folder + QLatin1Char('/') + QLatin1String(name)).toStdString();
        EXPECT_TRUE(dvtest::writeFile(path, text));
        return path;
    };
    const std::string left = make("a.mp4.part.mp4", "half");
    const std::string held = make("b.mp4.part.mp4", "half");
    const std::string byHand = make("c.mp4.part.mp4", "the user's");
    const std::string replaced = make("f.mp4.part.mp4", "half");
    const std::string done = make("d.mp4", "a copy");
    const std::string aim = make("elsewhere.bin", "aim");
    const std::string link = (folder + QStringLiteral("/e.mp4.part.mp4")).toStdString();
    ASSERT_EQ(::symlink(aim.c_str(), link.c_str()), 0);
    noteAsLeftByEarlierRun({left, held, replaced});
    // The file noted under that name went; another took its name.
    ASSERT_TRUE(dvtest::writeFileWhole(replaced, "another"));
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    dvtest::AppLogForTest log(dataRoot());
    EXPECT_EQ(removeVideoCachePartsOfEarlierRuns(folder), 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(left)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(held)));
    EXPECT_EQ(dvtest::readFile(byHand), "the user's");
    EXPECT_EQ(dvtest::readFile(replaced), "another");
    EXPECT_EQ(dvtest::readFile(done), "a copy");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
    EXPECT_EQ(dvtest::readFile(aim), "aim");
    const std::string text = log.text();
    for (const std::string &line :
         {"[video] removed " + left + ": a cache copy an earlier run left unfinished",
          "[video] left alone " + byHand + ": no cache copy of this program's noted it in its journal",
          "[video] left alone " + replaced + ": another entry than the one a cache copy of an earlier run made there",
          "[video] left alone " + link + ": a link no cache copy of this program's made"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find(held), std::string::npos) << "a part its job holds is no one's business";
    ::close(lock);
    EXPECT_EQ(removeVideoCachePartsOfEarlierRuns(folder), 1); // no longer held
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(held)));
}

// A part file a job of this run makes is noted in the copies journal, so the
// next start removes it should the run be cut off before the job ends.
TEST_F(VideoCacheTest, AJobsPartFileIsNotedForTheNextStart)
{
    const QString source = cacheSource("noted.mp4");
    const QString cache = videoCachePath(source);
    QDir().mkpath(videoCacheDir());
    const std::string part = QFile::encodeName(cache + ".part.mp4").toStdString();
    startVideoCacheJob(source, cache);
    ASSERT_TRUE(waitForVideoCacheJobsForTest(kJobsWaitMs));
    EXPECT_NE(dvtest::readFile(journal_).find("part:" + part), std::string::npos) << dvtest::readFile(journal_);
    EXPECT_NE(dvtest::readFile(journal_).find(" " + part + "\n"), std::string::npos) << "its identity, once held";
}

// Where an exclusive lock needs a writable descriptor (NFS), the start still
// tells a part file a job of this run holds from one an earlier run left.
TEST_F(VideoCacheTest, PartFilesAreToldApartWhereLocksNeedAWritableDescriptor)
{
    const dvtest::NfsLikeLocks nfs;
    const QString folder = QString::fromStdString(tempPath("cache/wallpaper"));
    const std::string left = (folder + QStringLiteral("/a.mp4.part.mp4")).toStdString();
    const std::string held = (folder + QStringLiteral("/b.mp4.part.mp4")).toStdString();
    for (const std::string &path : {left, held}) {
        ASSERT_TRUE(dvtest::writeFile(path, "half"));
    }
    noteAsLeftByEarlierRun({left, held});
    const int job = ::open(held.c_str(), O_WRONLY | O_CLOEXEC); // as a job writes it
    ASSERT_GE(job, 0);
    ASSERT_TRUE(platform::takeExclusiveHold(job));
    EXPECT_EQ(removeVideoCachePartsOfEarlierRuns(folder), 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(left)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(held)));
    ::close(job);
}
