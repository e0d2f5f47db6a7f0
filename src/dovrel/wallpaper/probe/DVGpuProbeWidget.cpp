/*
 * Paints an animated test scene with QPainter on a GL surface and reports what the driver says
 * about itself. A timer advances the frame counter and asks for a repaint; paintGL derives both
 * the background colour and the square's place from that counter, then writes a rate line to the
 * GPU probe log when enough time has passed. initializeGL must run first, since it fills the
 * driver text that it logs and that later paints show.
 */
#include "dovrel/wallpaper/probe/DVGpuProbeWidget.h"

#include "dovrel/wallpaper/probe/ProbeLog.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QPainter>

#include <algorithm>

namespace {

// Needs a current GL context, which Qt provides during initializeGL. A failed glGetString gives
// null, and the placeholder keeps that visible in the log.
QString glText(QOpenGLFunctions *f, GLenum name)
{
    const GLubyte *text = f->glGetString(name);
    return text ? QString::fromLatin1(reinterpret_cast<const char *>(text)) : QStringLiteral("(null)");
}

} // namespace

DVGpuProbeWidget::DVGpuProbeWidget(QWidget *parent) : QOpenGLWidget(parent), info_(tr("GL 未初始化"))
{
    setObjectName(QStringLiteral("dv_gpu_probe"));
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Counts timer ticks; update() only queues a paint, and Qt may merge several requests into
        // one.
        ++frames_;
        update();
    });
    timer_.start(16);
}

QRect DVGpuProbeWidget::squareFor(int frame, const QSize &size)
{
    // One crossing takes 240 frames, then the square jumps back to the left edge. In a 1200x800
    // widget at frame 60, t is 0.25 and s is 133, so left is 266 and top is 334.
    const double t = (frame % 240) / 240.0;
    const int s = std::clamp(std::min(size.width(), size.height()) / 6, 40, 220);
    const int left = int((size.width() - s) * t);
    const int top = size.height() / 2 - s / 2;
    return QRect(left, top, s, s);
}

void DVGpuProbeWidget::initializeGL()
{
    initializeOpenGLFunctions();
    const QSurfaceFormat format = context() ? context()->format() : QSurfaceFormat();
    info_ = QStringLiteral("%1 | %2 | GL %3.%4 | %5")
                .arg(glText(this, GL_VENDOR), glText(this, GL_RENDERER))
                .arg(format.majorVersion())
                .arg(format.minorVersion())
                .arg(glText(this, GL_VERSION));
    gpuProbeLog(QStringLiteral("init: %1 size=%2x%3 dpr=%4 self=%5 top=%6")
                    .arg(info_)
                    .arg(width())
                    .arg(height())
                    .arg(devicePixelRatioF(), 0, 'f', 2)
                    .arg(winId())
                    .arg(window()->winId()));
    glClearColor(0.05f, 0.07f, 0.12f, 1.0f);
}

void DVGpuProbeWidget::paintGL()
{
    // The same 240-frame cycle as squareFor, so colour and square start over together.
    const float t = (frames_ % 240) / 240.0f;
    glClearColor(0.05f + 0.12f * t, 0.07f, 0.2f - 0.1f * t, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(squareFor(frames_, size()), QColor(80, 200, 255, 200));
        QFont font = painter.font();
        font.setPointSize(11);
        painter.setFont(font);
        painter.setPen(QColor(232, 238, 248));
        painter.drawText(24, 40, QStringLiteral("DV_GPU probe   frame=%1").arg(frames_));
        painter.drawText(24, 62, info_);
        painter.drawText(24, 84, QStringLiteral("%1x%2   dpr=%3   visible=%4")
                                     .arg(width())
                                     .arg(height())
                                     .arg(devicePixelRatioF())
                                     .arg(isVisible() ? 1 : 0));
    }
    const qint64 now = clock_.elapsed();
    const qint64 elapsed = now - lastLog_;
    // The threshold also keeps the divisor away from zero. 125 ticks in 2000 ms give 62.5.
    if (elapsed > 1999) {
        const double rate = (frames_ - framesAtLastLog_) * 1000.0 / elapsed;
        gpuProbeLog(QStringLiteral("frame=%1 fps=%2 size=%3x%4 dpr=%5 visible=%6 active=%7 self=%8 top=%9")
                        .arg(frames_)
                        .arg(rate, 0, 'f', 1)
                        .arg(width())
                        .arg(height())
                        .arg(devicePixelRatioF(), 0, 'f', 2)
                        .arg(isVisible() ? 1 : 0)
                        .arg(isActiveWindow() ? 1 : 0)
                        .arg(winId())
                        .arg(window()->winId()));
        // Both marks move together, so the next rate covers only the ticks after this line.
        lastLog_ = now;
        framesAtLastLog_ = frames_;
    }
}
