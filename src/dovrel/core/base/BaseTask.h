#pragma once
// The unit of work handed to a queue thread. Each task class adds its own
// fields; `type` tells the receiving delegate which one it got.
#include <cstdint>

struct BaseTask {
    // Type codes of the tasks in use. Wallpaper tasks keep 0 and go only to
    // the host window's queue.
    enum : std::int32_t {
        kWallpaperTask = 0,
        kViewEnvUpdateTask = 1,  // reload the desktop layout
        kSaveDataTask = 2,       // text and target path to write
        kBoxPosUpdateTask = 3,   // load box positions
        kUpdateIconTask = 4,
        kDeskRefreshTask = 5,
        kIconRefreshAllTask = 6,
    };

    explicit BaseTask(std::int32_t taskType = 0) : type(taskType) {}
    virtual ~BaseTask() = default;
    BaseTask(const BaseTask &) = delete;
    BaseTask &operator=(const BaseTask &) = delete;

    std::int32_t type = 0;
};
