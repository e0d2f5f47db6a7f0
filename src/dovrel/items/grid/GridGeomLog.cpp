#include "dovrel/items/grid/GridGeomLog.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <QTime>

#include <cstdio>
#include <cstdlib>

GridGeomLog::GridGeomLog(bool enabled, std::string path) : enabled_(enabled), path_(std::move(path)) {}

void GridGeomLog::write(const QString &text)
{
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
        started_ = true;
        platform::makeDirs(platform::parentPath(path_));
        std::remove(path_.c_str());
    }
    const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("  ") + text +
                         QLatin1Char('\n');
    // Never through a link or into a pipe planted at the log's name.
    platform::appendToFile(path_, line.toUtf8().toStdString());
}

GridGeomLog &gridGeomLogInstance()
{
    static GridGeomLog log([] {
        const char *value = std::getenv("DV_GRID_GEOM_LOG");
        return value && *value;
    }(),
                           [] {
                               // The runtime folder is private to the user; a shared temp
                               // path would let another user plant a link there.
                               return platform::joinPath(platform::runtimeDir(), "dovrel_grid_geom.log");
                           }());
    return log;
}

void gridGeomLog(const QString &text)
{
    gridGeomLogInstance().write(text);
}
