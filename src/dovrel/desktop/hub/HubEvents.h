#pragma once
// Events posted to the desktop window (the hub). Each owns its data and is
// deleted by the event loop once handled. IconCacheEvent (1106) is in
// HostEvents.h, as the host posts it too.
#include <QEvent>
#include <QString>
#include <QStringList>

#include <memory>

class DeskItemManager;

namespace hubevent {

constexpr QEvent::Type kFileDelete = static_cast<QEvent::Type>(1101);
constexpr QEvent::Type kFileMonitor = static_cast<QEvent::Type>(1103);
constexpr QEvent::Type kFilesChange = static_cast<QEvent::Type>(1104);
constexpr QEvent::Type kDataUpdate = static_cast<QEvent::Type>(1105);
constexpr QEvent::Type kDeskRefresh = static_cast<QEvent::Type>(1108);

} // namespace hubevent

// Desktop items were taken into a box: they leave the grid, the files stay.
struct FileDeleteEvent : QEvent {
    explicit FileDeleteEvent(QStringList p) : QEvent(hubevent::kFileDelete), paths(std::move(p)) {}
    QStringList paths;
};

// One file change a box window reports: 1 deleted, 2 created, 3 renamed.
struct FileMonitorEvent : QEvent {
    FileMonitorEvent(QString p, QString np, int a)
        : QEvent(hubevent::kFileMonitor), path(std::move(p)), newPath(std::move(np)), action(a)
    {
    }
    QString path;
    QString newPath;
    int action;
};

// A batch of the folder monitor.
struct FilesChangeEvent : QEvent {
    FilesChangeEvent(QStringList add, QStringList remove, bool d)
        : QEvent(hubevent::kFilesChange), addFiles(std::move(add)), removeFiles(std::move(remove)), desk(d)
    {
    }
    QStringList addFiles;
    QStringList removeFiles;
    bool desk;
};

// A layout reload finished on the worker.
struct DataUpdateEvent : QEvent {
    DataUpdateEvent(std::shared_ptr<DeskItemManager> m, QString key)
        : QEvent(hubevent::kDataUpdate), manager(std::move(m)), slotKey(std::move(key))
    {
    }
    std::shared_ptr<DeskItemManager> manager;
    QString slotKey;
};
