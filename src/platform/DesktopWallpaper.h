#pragma once
// The system's desktop-wallpaper settings per monitor: which picture each
// monitor shows, how it is placed, the background colour and the slideshow
// state. This platform keeps no such settings of its own, so they are a
// record in the emulated registry (HKCU, key kDesktopWallpaperKey) that a
// settings tool or a test writes with the set* calls. While nothing is
// recorded the service is unavailable and callers fall back to the classic
// "Control Panel\Desktop" values.
//
// Layout of the record:
//   <key>                 Position (DWORD 0..5), BackgroundColor (DWORD
//                         0x00BBGGRR), Status (DWORD, bit 1 enabled)
//   <key>\Monitors\<n>    DevicePath (SZ), Rect (SZ "left,top,right,bottom",
//                         right and bottom exclusive), Wallpaper (SZ)
// Missing Position, BackgroundColor and Status read as 4 (fill), black and 1.
#include "platform/Error.h"

#include <cstdint>
#include <string>

namespace platform {

extern const char *const kDesktopWallpaperKey; // "Software\\Dovrel\\DesktopWallpaper"

struct MonitorRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;  // exclusive
    std::int32_t bottom = 0; // exclusive
    bool operator==(const MonitorRect &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class DesktopWallpaper {
public:
    // True when a record exists.
    static bool available();

    // Monitors in the order they were recorded. kFileNotFound without a
    // record; an index past the end answers kInvalidParameter.
    static Error monitorDevicePathCount(std::uint32_t &count);
    static Error monitorDevicePathAt(std::uint32_t index, std::string &path);
    // kFileNotFound for a path that is not recorded.
    static Error monitorRect(const std::string &path, MonitorRect &rect);
    // The picture of one monitor ("" when none is set).
    static Error wallpaper(const std::string &path, std::string &file);
    static Error position(std::uint32_t &position);
    static Error backgroundColor(std::uint32_t &colorRef);
    static Error status(std::uint32_t &state);

    // Recording. setMonitor adds the monitor or updates its rectangle.
    static Error setMonitor(const std::string &path, const MonitorRect &rect);
    static Error setWallpaper(const std::string &path, const std::string &file);
    static Error setPosition(std::uint32_t position);
    static Error setBackgroundColor(std::uint32_t colorRef);
    static Error setStatus(std::uint32_t state);
    // Removes the whole record (the service becomes unavailable).
    static Error clear();
};

} // namespace platform
