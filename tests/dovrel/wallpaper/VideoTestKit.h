#pragma once
// Video fixtures made at test time with the ffmpeg command, and polling with
// a deadline for the decoding and transcoding threads.
#include "dovrel/wallpaper/GlWallpaperLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

namespace videotest {

// Runs ffmpeg with `-f lavfi -i <source>` and the output options; true when the file is there.
inline bool makeClip(const QString &path, const QString &lavfiSource, const QStringList &outputOptions)
{
    QStringList args = {"-loglevel", "error", "-y", "-f", "lavfi", "-i", lavfiSource};
    args += outputOptions;
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 && QFile::exists(path);
}

// A short H.264 test pattern of the given size and rate.
inline bool makeTestClip(const QString &path, int width, int height, const QString &rate, double seconds)
{
    return makeClip(path,
                    QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=%4").arg(seconds).arg(width).arg(height).arg(rate),
                    {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast"});
}

// One ffprobe field of the first video stream ("codec_name", "width", "r_frame_rate", ...).
inline QString probeField(const QString &path, const QString &field)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=" + field, "-of", "default=noprint_wrappers=1:nokey=1", path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// The texts of the GL wallpaper log, time stamps cut off.
inline QStringList glLogTexts()
{
    QFile file(glWallpaperLogPath());
    QStringList out;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            out << line.mid(25); // after "yyyy-MM-dd HH:mm:ss.zzz  "
        }
    }
    return out;
}

} // namespace videotest
