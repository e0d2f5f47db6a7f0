#pragma once
// The system's per-monitor wallpaper settings (platform::DesktopWallpaper)
// behind the calls the wallpaper manager makes, each answering a COM-style
// status (0 success, negative failure). One object per build or signature
// computation. Every failure is also reported through the low-level failure
// hook, naming the method.
#include "platform/Error.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <string>

namespace dovrel {

constexpr long kScreenEFail = long(std::int32_t(0x80004005u));
// The settings service is not there (nothing recorded).
constexpr long kScreenClassNotRegistered = long(std::int32_t(0x80040154u));
constexpr std::uint32_t kSlideshowEnabled = 1; // bit of GetStatus

class Screen {
public:
    Screen() = default;
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // kScreenEFail when called twice; kScreenClassNotRegistered while the
    // system keeps no wallpaper settings.
    long Initialize();
    bool initialized() const { return initialized_; }

    // The path of the monitor whose rectangle equals `rect` exactly.
    long GetMonitorID(std::string &path, const QRect &rect);
    long GetPosition(int &position);
    long GetWallpaper(const std::string &monitorPath, std::string &file);
    // 0x00BBGGRR
    long GetBackgroundColor(std::uint32_t &colorRef);
    long GetStatus(std::uint32_t &state);

private:
    long fail(const char *method, long hr);
    // The initialised check, the call and the failure report around one query.
    long query(const char *method, const std::function<platform::Error()> &call);

    bool initialized_ = false;
};

} // namespace dovrel
