#pragma once
// The grid-geometry log: a developer trace of the screens, grids and first
// item the desktop grid was built with. Written only while the environment
// variable DV_GRID_GEOM_LOG is set (read once per process) to the file
// "dovrel_grid_geom.log" in the per-user runtime folder; each run starts a
// new file. Any thread.
#include <QString>

#include <mutex>
#include <string>

class GridGeomLog {
public:
    GridGeomLog(bool enabled, std::string path);
    // Appends "hh:mm:ss.zzz  <text>\n"; the first line of the object's life
    // deletes the old file first.
    void write(const QString &text);
    bool enabled() const { return enabled_; }
    const std::string &path() const { return path_; }

private:
    std::mutex mutex_;
    bool enabled_;
    bool started_ = false;
    std::string path_;
};

// The process-wide log.
GridGeomLog &gridGeomLogInstance();
// Appends a line to the process-wide log when it is enabled.
void gridGeomLog(const QString &text);
