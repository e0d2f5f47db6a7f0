#pragma once
// Re-encoded copies of wallpaper videos that are larger than 1920 x 1080 or
// faster than 30.5 frames per second: an H.264 MPEG-4 file of at most
// 1920 x 1080 pixels at 30 frames per second in "cache/wallpaper" of the data
// folder, named after the source's path, size and modification time. A job
// writes "<copy>.part.mp4", holds an exclusive lock on it, touches it every
// minute, flushes it and renames it to the copy only while the name still
// holds its own file. Log lines go to the GL wallpaper log (removals and
// names left alone to the app log).
#include <QString>

#include <atomic>


QString videoCacheDir();
// Empty for an empty, missing or empty source. Does not check that the copy exists.
QString videoCachePath(const QString &source);

// Starts a job when the source qualifies and DV_VIDEO_NO_CACHE is not set;
// never waits for it.
void requestVideoCache(const QString &source, const QString &cachePath, int nativeWidth, int nativeHeight,
                       double nativeFps);
// Takes the part file and starts the job's thread; nothing when another job
// holds it (a part file is taken over only when 1800 s old, not locked and
// one the copies journal says the program made, still that file). The part
// file is noted in the copies journal before it is made and once it is held.
void startVideoCacheJob(const QString &source, const QString &cachePath);
// Removes the part files that jobs of an earlier run left in `folder` when
// cut off (a kill, the exit deadline): those the copies journal, as this run
// found it, says an earlier run made, still that file, and that nobody
// holds. Any other name ending in ".part.mp4" (a link, a file restored or
// put there by hand, one of another user's) is left alone. Every removal and
// every entry left alone goes to the app log with why. Returns how many went.
int removeVideoCachePartsOfEarlierRuns(const QString &folder);
// The same for the video cache folder, on a thread of Qt's pool.
void startVideoCachePartSweep();
// Re-encodes `source` into `target`; false with the reason in `error`. Once
// `interrupt` (optional) is set the work stops and fails.
bool transcodeVideoCache(const QString &source, const QString &target, QString *error = nullptr,
                         const std::atomic<bool> *interrupt = nullptr);

// Where the marker that makes the cache folder count as cache is written
// (main installs the storage statistics' writer); without one no marker is written.
using VideoCacheMarkerWriter = bool (*)(const QString &folder);
void setVideoCacheMarkerWriter(VideoCacheMarkerWriter writer);

// Tests only: waits up to `timeoutMs` for running jobs to end; true when none runs.
bool waitForVideoCacheJobsForTest(int timeoutMs);
// Tests only: the marker is written again by the next request.
void resetVideoCacheMarkerForTest();
