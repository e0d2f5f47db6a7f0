/*
 * Plays one wallpaper video on a worker thread and hands its newest frame to the polling owner.
 * open() resets the state, starts decodeVideoLoop and waits until finishOpen reports how the open
 * steps went. After that frameLoop decodes, publishes, paces and rewinds until stop_ is set or
 * reading fails. frameMutex_ guards the frame and its serial, stateMutex_ guards the open result,
 * and the flags are atomics. stop() joins the thread before it clears the frame, so nothing can be
 * published afterwards.
 */
#include "dovrel/wallpaper/VideoDecoder.h"

#include "dovrel/wallpaper/GlWallpaperLog.h"
#include "dovrel/wallpaper/VideoCache.h"
#include "platform/video/VideoDecoder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>

namespace {

// A frame image whose buffer carries the padding the scaler may write past
// its last row; the image frees the buffer when its last copy goes.
QImage newFrameImage(const QSize &size)
{
    // Four bytes per pixel keep each row 32-bit aligned, as QImage requires of a buffer it is
    // given.
    const int stride = size.width() * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(size.height()) + platform::kVideoFramePadding;
    auto *buffer = static_cast<uchar *>(std::malloc(bytes));
    if (!buffer) {
        return QImage();
    }
    return QImage(buffer, size.width(), size.height(), stride, QImage::Format_RGB32, [](void *data) { std::free(data); },
                  buffer);
}

// Shared by all decoders; each thread reads it once when it starts, so a later change does not
// affect a running one.
std::atomic<int> g_openStallMs{0};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int roundHalfUp(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

} // namespace

// The file being played and what the thread settled about it.
class VideoSource {
public:
    // Lives on the decoding thread's stack, so the other thread reaches it only through stop_,
    // whose address is passed to open.
    platform::VideoDecoder reader;
    bool playingCache = false;
};

void VideoDecoder::setOpenStallForTest(int ms)
{
    g_openStallMs.store(ms);
}

// Whole milliseconds per frame, with the rate held between 1 and 30 first: 24 gives 41.67 and so
// 42, 60 counts as 30 and gives 33, and 0.5 counts as 1 and gives 1000.
int VideoDecoder::frameIntervalFor(double fps)
{
    const int interval = roundHalfUp(1000.0 / std::min(30.0, std::max(fps, 1.0)));
    return std::clamp(interval, 33, 1000);
}

// The hint counts only when the native size is unusable, and 640 x 360 only when both are.
QSize VideoDecoder::outputSizeFor(const QSize &native, const QSize &hint)
{
    const QSize base = (native.width() >= 1 && native.height() >= 1) ? native : hint;
    if (base.width() < 1 || base.height() < 1) {
        return QSize(640, 360);
    }
    // The longer side sets one scale for both, and the cap at 1.0 means small videos are not
    // enlarged: 3840 x 2160 gets 0.5 and becomes 1920 x 1080.
    const double scale = std::min(1.0, 1920.0 / std::max(base.width(), base.height()));
    // Clearing the lowest bit makes each side even, so 853 becomes 852; the minimum of 2 keeps a
    // very thin video from ending up with a side of 0.
    const auto side = [scale](int v) { return std::max(2, roundHalfUp(v * scale)) & ~1; };
    return QSize(side(base.width()), side(base.height()));
}

VideoDecoder::~VideoDecoder()
{
    stop();
}

bool VideoDecoder::open(const QString &path, const QSize &sizeHint, QString *error)
{
    // Ends any earlier playback first: assigning to a std::thread that is still joinable would
    // terminate the program, and the fields below are read by the thread without a lock.
    stop();
    if (path.isEmpty()) {
        if (error) {
            *error = QStringLiteral("empty path");
        }
        return false;
    }
    path_ = path;
    cachePath_ = videoCachePath(path);
    sizeHint_ = sizeHint;
    stop_.store(false);
    // A pause set before open() is dropped here; callers pause after it returns.
    paused_.store(false);
    open_.store(false);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        error_.clear();
        openDone_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        frame_ = QImage();
        serial_ = 0;
    }
    // Starts only after path, cache path and hint are set, because the new thread reads them
    // without locking.
    thread_ = std::thread([this] { decodeVideoLoop(); });
    QString why;
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        // The predicate covers a thread that finishes before the wait begins, as well as spurious
        // wakeups.
        if (!stateSignal_.wait_for(lock, std::chrono::seconds(6), [this] { return openDone_; })) {
            error_ = QStringLiteral("open timeout");
        }
        // Copied under the lock. A timeout recorded above makes the open fail even if the thread
        // sets open_ a moment later.
        why = error_;
    }
    if (error) {
        *error = why;
    }
    if (open_.load() && why.isEmpty()) {
        appendGlWallpaperLog(QStringLiteral("video: opened %1 -> %2x%3")
                                 .arg(path_)
                                 .arg(videoSize_.width())
                                 .arg(videoSize_.height()));
        return true;
    }
    // Joins the thread on failure too, whether it has already ended or is still in its open steps
    // after the timeout.
    stop();
    return false;
}

void VideoDecoder::stop()
{
    stop_.store(true);
    if (thread_.joinable()) {
        // Also needed when the loop ended by itself: a finished thread stays joinable until it is
        // joined.
        thread_.join();
    }
    open_.store(false);
    paused_.store(false);
    std::lock_guard<std::mutex> lock(frameMutex_);
    frame_ = QImage();
    // Serials restart at 1 with the next open, so a caller must also reset the last serial it
    // remembers or it will miss the first frames.
    serial_ = 0;
}

bool VideoDecoder::takeFrame(std::int64_t lastSerial, QImage &frame, std::int64_t &serial) const
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (serial_ <= lastSerial || frame_.isNull()) {
        return false;
    }
    // QImage shares its pixels, so the lock is held only for a reference count. The thread
    // allocates a new image for each frame and does not write into this one.
    frame = frame_;
    serial = serial_;
    return true;
}

// Short slices let stop() take effect within about 20 ms: a wait of 50 ms sleeps roughly 20, 20
// and 10.
bool VideoDecoder::sleepSliced(int ms)
{
    const qint64 until = nowMs() + ms;
    for (;;) {
        if (stop_.load()) {
            return false;
        }
        const qint64 left = until - nowMs();
        if (left <= 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, 20)));
    }
}

void VideoDecoder::finishOpen(const QString &error)
{
    {
        // Result and flag change under the same lock the waiter holds while checking them, so the
        // wakeup cannot be lost; this also makes the size and interval set earlier visible to it.
        std::lock_guard<std::mutex> lock(stateMutex_);
        openDone_ = true;
        if (!error.isEmpty()) {
            error_ = error;
            open_.store(false);
        }
    }
    stateSignal_.notify_all();
}

bool VideoDecoder::openSteps(VideoSource &source, QString &error)
{
    const QString &cachePath = cachePath_;
    QString file = path_;
    // Decided once per open: a copy finished during playback is picked up by a later open.
    if (!cachePath.isEmpty() && QFileInfo::exists(cachePath)) {
        file = cachePath;
        source.playingCache = true;
        appendGlWallpaperLog(QStringLiteral("video: cache hit %1").arg(cachePath));
    }
    // Decoding runs in software here; there is no hardware path to set up.
    appendGlWallpaperLog(QStringLiteral("video: dxva=0 hr=0x00000000"));
    std::string why;
    if (!source.reader.open(QFile::encodeName(file).toStdString(), &stop_, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    const QSize native(source.reader.nativeWidth(), source.reader.nativeHeight());
    const platform::VideoRational rate = source.reader.nativeRate();
    const double fps = rate.den != 0 ? double(rate.num) / rate.den : 24.0;
    frameIntervalMs_ = frameIntervalFor(fps);
    // 29.97 and 30 keep their own rate, while 60 is reduced to 30/1.
    const platform::VideoRational outRate =
        fps > 30.5 ? platform::VideoRational{30, 1} : platform::VideoRational{rate.num, rate.den != 0 ? rate.den : 1};
    const QSize out = outputSizeFor(native, sizeHint_);
    if (!source.playingCache) {
        requestVideoCache(path_, cachePath, native.width(), native.height(), fps);
    }
    if (out.width() < 2 || out.height() < 2) {
        error = QStringLiteral("bad output size %1x%2").arg(out.width()).arg(out.height());
        return false;
    }
    if (!source.reader.setOutput(out.width(), out.height(), outRate)) {
        error = QStringLiteral("set RGB32 output %1").arg(QString::fromStdString(platform::videoResultText(-22)));
        return false;
    }
    // Set before open_ becomes true, so whoever sees the decoder open can read the final size.
    videoSize_ = out;
    open_.store(true);
    return true;
}

void VideoDecoder::decodeVideoLoop()
{
    startMediaFoundation();
    const int stall = g_openStallMs.load();
    if (stall > 0 && !sleepSliced(stall)) {
        finishOpen(QStringLiteral("stopped"));
        return;
    }
    VideoSource source;
    QString error;
    // Each outcome is logged before it is made known: whoever sees the open
    // fail or the decoder close finds its line in the log.
    if (!openSteps(source, error) && error.isEmpty()) {
        error = QStringLiteral("stopped");
    }
    if (!error.isEmpty()) {
        appendGlWallpaperLog(QStringLiteral("video: open failed %1: %2").arg(path_, error));
    }
    finishOpen(error);
    if (!error.isEmpty()) {
        return;
    }
    frameLoop(source);
    source.reader.close();
    appendGlWallpaperLog(QStringLiteral("video: closed %1").arg(path_));
    open_.store(false);
}

void VideoDecoder::frameLoop(VideoSource &source)
{
    qint64 lastSample = nowMs();
    // Starts true, so the first pass goes through the same rewind as every later loop.
    bool seekPending = true;
    bool frameSinceSeek = false;
    while (!stop_.load()) {
        if (seekPending) {
            int code = 0;
            if (!source.reader.seekToStart(code)) {
                appendGlWallpaperLog(QStringLiteral("video: seek loop failed %1")
                                         .arg(QString::fromStdString(platform::videoResultText(code))));
                return;
            }
            seekPending = false;
            frameSinceSeek = false;
        }
        if (paused_.load()) {
            while (paused_.load() && !stop_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Time spent paused is no time without frames.
            lastSample = nowMs();
        }
        if (stop_.load()) {
            return;
        }
        const qint64 iterationStart = nowMs();
        // A fresh buffer each time, since the last one may still be in use by whoever took it.
        // With a single owner, bits() does not copy, which would lose the padding.
        QImage image = newFrameImage(videoSize_);
        if (image.isNull()) {
            appendGlWallpaperLog(QStringLiteral("video: no memory for a %1x%2 frame")
                                     .arg(videoSize_.width())
                                     .arg(videoSize_.height()));
            return;
        }
        int code = 0;
        const auto read = source.reader.readFrame(image.bits(), image.bytesPerLine(), code);
        if (read == platform::VideoDecoder::Read::Error) {
            if (stop_.load()) {
                return;
            }
            appendGlWallpaperLog(QStringLiteral("video: ReadSample failed %1 flags=0")
                                     .arg(QString::fromStdString(platform::videoResultText(code))));
            return;
        }
        if (read == platform::VideoDecoder::Read::EndOfStream) {
            // A file that ends again and again without a frame is given up.
            if (nowMs() - lastSample > 5000) {
                appendGlWallpaperLog(QStringLiteral("video: no frame for 5s, stop %1").arg(path_));
                return;
            }
            // Keeps a file that ends at once from spinning the processor until the five seconds
            // are over.
            if (!frameSinceSeek) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            seekPending = true;
            continue;
        }
        lastSample = nowMs();
        frameSinceSeek = true;
        {
            std::lock_guard<std::mutex> lock(frameMutex_);
            frame_ = image;
            ++serial_;
        }
        // Pace by the frame interval; a pause met meanwhile holds the wait.
        const qint64 due = iterationStart + frameIntervalMs_;
        while (!stop_.load()) {
            if (paused_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                lastSample = nowMs();
                continue;
            }
            const qint64 left = due - nowMs();
            if (left <= 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, 20)));
        }
    }
}
