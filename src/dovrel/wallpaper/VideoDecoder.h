#pragma once
// One playing wallpaper video: a decoding thread reads the file (or its
// cache copy, VideoCache.h), delivers 32-bit RGB frames of at most 1920 on
// the longer side at no more than 30 frames per second, paced by a fixed
// interval, and loops forever. The GUI thread owns the object and polls
// takeFrame. Diagnostics go to the GL wallpaper log ("video: ...").
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class VideoDecoder {
public:
    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Starts the thread and waits up to 6 s for it to settle the output.
    // False with `error` set ("empty path", "open timeout", or the failing
    // step) and no thread left running.
    bool open(const QString &path, const QSize &sizeHint, QString *error = nullptr);
    // Ends the thread (interrupting a blocking read) and drops the frame. Repeatable.
    void stop();
    void setPaused(bool paused) { paused_.store(paused); }
    bool isOpen() const { return open_.load(); }
    QSize videoSize() const { return videoSize_; }
    int frameIntervalMs() const { return frameIntervalMs_; }
    // A shared copy of the newest frame when its serial is above `lastSerial`.
    bool takeFrame(std::int64_t lastSerial, QImage &frame, std::int64_t &serial) const;

    // The output rules, for tests and the canvas.
    static int frameIntervalFor(double fps);
    static QSize outputSizeFor(const QSize &native, const QSize &hint);

    // Tests only: the thread waits this long before its open steps.
    static void setOpenStallForTest(int ms);

private:
    void decodeVideoLoop();
    bool openSteps(class VideoSource &source, QString &error);
    void frameLoop(class VideoSource &source);
    void finishOpen(const QString &error);
    // Sleeps up to `ms` in slices of at most 20 ms; false once stopping.
    bool sleepSliced(int ms);

    QString path_;
    QString cachePath_; // worked out on the GUI thread, which owns the data folder
    QSize sizeHint_{-1, -1};
    QSize videoSize_{-1, -1};
    int frameIntervalMs_ = 33;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> open_{false};
    mutable std::mutex frameMutex_;
    QImage frame_;
    std::int64_t serial_ = 0;
    std::mutex stateMutex_;
    std::condition_variable stateSignal_;
    QString error_;
    bool openDone_ = false;
};
