// The GL wallpaper canvas against the CPU fallback on the same frames: a
// generated 1280 x 720, 30 fps H.264 clip plays for DV_BENCH_SECONDS
// (default 10) in a 1280 x 720 window, first painted by QPainter (cover crop,
// dim) from a VideoDecoder at the 33 ms frame interval, then by a
// WallpaperGlCanvas. Prints both repaint rates; exit status 1 when GL draws
// below 0.8 times the CPU rate, 2 when the clip or the GL context is missing.
// Run on an X server with GL (scripts/test's Xvfb gives Mesa llvmpipe).
#include "BenchResult.h"
#include "dovrel/wallpaper/VideoDecoder.h"
#include "dovrel/wallpaper/gl/WallpaperGlCanvas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class CpuVideoWidget : public QWidget {
public:
    explicit CpuVideoWidget(VideoDecoder &decoder) : decoder_(decoder)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.start(33);
    }
    qint64 painted = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        std::int64_t serial = 0;
        if (decoder_.takeFrame(serial_, frame_, serial)) {
            serial_ = serial;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), Qt::black);
        if (!frame_.isNull()) {
            const QSize cover = frame_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover), frame_);
            p.fillRect(rect(), QColor(0, 0, 0, 51)); // dim 0.2
        }
        ++painted;
    }

private:
    VideoDecoder &decoder_;
    QTimer timer_;
    QImage frame_;
    std::int64_t serial_ = 0;
};

// Runs the event loop for `ms`.
void runFor(int ms)
{
    QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("DV_BENCH_SECONDS", &ok);
    if (!ok || seconds <= 0) {
        seconds = 10;
    }
    QOpenGLContext probe;
    if (!probe.create()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=duration=%1:size=1280x720:rate=30").arg(seconds + 2), "-pix_fmt",
                  "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", clip});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the clip\n");
        return 2;
    }
    qputenv("DV_VIDEO_NO_CACHE", "1");

    double cpuFps = 0;
    {
        VideoDecoder decoder;
        QString error;
        if (!decoder.open(clip, QSize(1280, 720), &error)) {
            std::fprintf(stderr, "open: %s\n", qPrintable(error));
            return 2;
        }
        CpuVideoWidget widget(decoder);
        widget.resize(1280, 720);
        widget.show();
        QElapsedTimer timer;
        timer.start();
        runFor(seconds * 1000);
        cpuFps = widget.painted * 1000.0 / timer.elapsed();
    }
    double glFps = 0;
    {
        WallpaperGlCanvas canvas(nullptr, nullptr, QStringLiteral("bench"), {});
        canvas.resize(1280, 720);
        canvas.show();
        canvas.setDim(0.2);
        canvas.setFrameInterval(33);
        canvas.setLayers({{QRect(0, 0, 1280, 720), clip, QImage()}});
        QElapsedTimer timer;
        timer.start();
        runFor(seconds * 1000);
        glFps = canvas.glFramesPainted() * 1000.0 / timer.elapsed();
    }
    const double ratio = cpuFps > 0 ? glFps / cpuFps : 0;
    std::printf("cpu fallback: %.1f fps\ngl canvas:    %.1f fps\nratio:        %.2f (limit 0.80)\n", cpuFps, glFps,
                ratio);
    char gl[32];
    char cpu[32];
    std::snprintf(gl, sizeof gl, "%.1f fps", glFps);
    std::snprintf(cpu, sizeof cpu, "%.1f fps", cpuFps);
    return dvbench::reportRatio("wallpaper: GL canvas vs CPU fallback frame rate", gl, cpu, ratio, 0.8, false) ? 0
                                                                                                               : 1;
}
