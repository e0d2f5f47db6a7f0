/*
 * Answers questions about the system's wallpaper settings by asking platform::DesktopWallpaper and
 * turning its error codes into COM-style statuses. Initialize must succeed first; until then the
 * queries report and return kScreenEFail. GetMonitorID finds the path that GetWallpaper takes, and
 * the four plain getters share one helper for check, call and report.
 */
#include "dovrel/wallpaper/Screen.h"

#include "Universal/HResult.h"
#include "Universal/LarLog.h"
#include "platform/DesktopWallpaper.h"

#include <atomic>

namespace dovrel {

namespace {

// Zero is the one success value, so callers can write `if (const long hr = ...)` and enter the
// branch only on an error.
long statusOf(platform::Error err)
{
    return err == platform::kOk ? 0 : universal::hresultFromWin32(err);
}

} // namespace

long Screen::fail(const char *method, long hr)
{
    // The cast prints a negative status as its eight hex digits, 80004005 for kScreenEFail.
    universal::larLog(nullptr, 0, "Screen", 0, method, "", method, "dovrel::Screen::%s failed hr=0x%08x",
                      method, static_cast<unsigned>(hr));
    return hr;
}

long Screen::Initialize()
{
    if (initialized_) {
        return fail("Initialize", kScreenEFail);
    }
    if (!platform::DesktopWallpaper::available()) {
        // The usual state on this platform, asked at every build and check:
        // reported once per process.
        static std::atomic<bool> reported{false};
        // exchange answers the old value, so of several threads only the first sees false and
        // reports.
        if (!reported.exchange(true)) {
            fail("Initialize", kScreenClassNotRegistered);
        }
        return kScreenClassNotRegistered;
    }
    initialized_ = true;
    return 0;
}

long Screen::GetMonitorID(std::string &path, const QRect &rect)
{
    path.clear();
    if (!initialized_) {
        return fail("GetMonitorID", kScreenEFail);
    }
    std::uint32_t count = 0;
    if (const long hr = statusOf(platform::DesktopWallpaper::monitorDevicePathCount(count))) {
        return fail("GetMonitorID", hr);
    }
    // QRect::right() is left + width - 1, so the far edges are worked out from the size: left 1920
    // and width 1920 give 3840, not 3839.
    const platform::MonitorRect wanted{rect.left(), rect.top(), rect.left() + rect.width(),
                                       rect.top() + rect.height()};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string candidate;
        if (const long hr = statusOf(platform::DesktopWallpaper::monitorDevicePathAt(i, candidate))) {
            return fail("GetMonitorID", hr);
        }
        if (candidate.empty()) {
            return fail("GetMonitorID", kScreenEFail);
        }
        platform::MonitorRect found;
        if (const long hr = statusOf(platform::DesktopWallpaper::monitorRect(candidate, found))) {
            return fail("GetMonitorID", hr);
        }
        if (found == wanted) {
            path = candidate;
            return 0;
        }
    }
    // No monitor has exactly this rectangle, or there are none; path is still empty.
    return fail("GetMonitorID", kScreenEFail);
}

long Screen::query(const char *method, const std::function<platform::Error()> &call)
{
    if (!initialized_) {
        return fail(method, kScreenEFail);
    }
    if (const long hr = statusOf(call())) {
        return fail(method, hr);
    }
    return 0;
}

long Screen::GetPosition(int &position)
{
    std::uint32_t value = 0;
    const long hr = query("GetPosition", [&] { return platform::DesktopWallpaper::position(value); });
    // On failure the caller's position keeps its earlier value.
    if (hr == 0) {
        position = static_cast<int>(value);
    }
    return hr;
}

long Screen::GetWallpaper(const std::string &monitorPath, std::string &file)
{
    file.clear();
    return query("GetWallpaper", [&] { return platform::DesktopWallpaper::wallpaper(monitorPath, file); });
}

long Screen::GetBackgroundColor(std::uint32_t &colorRef)
{
    return query("GetBackgroundColor", [&] { return platform::DesktopWallpaper::backgroundColor(colorRef); });
}

long Screen::GetStatus(std::uint32_t &state)
{
    return query("GetStatus", [&] { return platform::DesktopWallpaper::status(state); });
}

} // namespace dovrel
