/*
 * Keeps the per-monitor wallpaper record in the registry and answers queries from it. Nothing is
 * cached: each call goes back to the registry, so a change made by another writer shows at the
 * next call. Monitors are numbered sub-keys, listed by monitorKeys and looked up by device path
 * through findMonitorKey. A monitor must be added with setMonitor before setWallpaper can give it
 * a picture.
 */
#include "platform/DesktopWallpaper.h"

#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

const char *const kDesktopWallpaperKey = "Software\\Dovrel\\DesktopWallpaper";

namespace {

// Built from the constant above, so it must stay below it in this file.
const std::string kMonitorsKey = std::string(kDesktopWallpaperKey) + "\\Monitors";

// The monitor sub-keys in recorded order (their names are 0, 1, 2, ...).
std::vector<std::string> monitorKeys()
{
    std::vector<std::string> names;
    if (Registry::enumKeys(Hive::CurrentUser, kMonitorsKey, names) != kOk) {
        return {};
    }
    std::vector<std::pair<unsigned long, std::string>> numbered;
    for (const std::string &name : names) {
        char *end = nullptr;
        const unsigned long n = std::strtoul(name.c_str(), &end, 10);
        // Names that are not wholly a number are skipped; "3x" leaves end at the x.
        if (!name.empty() && end && *end == '\0') {
            numbered.emplace_back(n, kMonitorsKey + "\\" + name);
        }
    }
    // Sorts by the number, not the text, so that 10 comes after 9 and not after 1.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> keys;
    for (auto &entry : numbered) {
        keys.push_back(entry.second);
    }
    return keys;
}

// The sub-key of a recorded monitor, or "".
std::string findMonitorKey(const std::string &path)
{
    for (const std::string &key : monitorKeys()) {
        std::string recorded;
        if (Registry::getString(Hive::CurrentUser, key, "DevicePath", recorded) == kOk && recorded == path) {
            return key;
        }
    }
    return {};
}

// The fallback stands in only for a value missing from an existing record. With no record at all
// the answer is kFileNotFound, and on any error out is left untouched.
Error readDword(const char *name, std::uint32_t fallback, std::uint32_t &out)
{
    if (!DesktopWallpaper::available()) {
        return kFileNotFound;
    }
    std::uint32_t value = 0;
    const Error err = Registry::getDword(Hive::CurrentUser, kDesktopWallpaperKey, name, value);
    if (err == kFileNotFound) {
        out = fallback;
        return kOk;
    }
    if (err == kOk) {
        out = value;
    }
    return err;
}

bool parseRect(const std::string &text, MonitorRect &rect)
{
    int l = 0, t = 0, r = 0, b = 0;
    char tail = 0;
    // The extra %c detects trailing text: "0,0,1920,1080" converts 4 items, but "0,0,1920,1080x"
    // converts 5 and is refused. rect is only written on success.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4) {
        return false;
    }
    rect = MonitorRect{l, t, r, b};
    return true;
}

} // namespace

bool DesktopWallpaper::available()
{
    return Registry::keyExists(Hive::CurrentUser, kDesktopWallpaperKey);
}

Error DesktopWallpaper::monitorDevicePathCount(std::uint32_t &count)
{
    if (!available()) {
        return kFileNotFound;
    }
    count = static_cast<std::uint32_t>(monitorKeys().size());
    return kOk;
}

Error DesktopWallpaper::monitorDevicePathAt(std::uint32_t index, std::string &path)
{
    if (!available()) {
        return kFileNotFound;
    }
    const std::vector<std::string> keys = monitorKeys();
    // The index is a position in the sorted list, not a sub-key name: with sub-keys 0 and 2, index
    // 1 means sub-key 2.
    if (index >= keys.size()) {
        return kInvalidParameter;
    }
    return Registry::getString(Hive::CurrentUser, keys[index], "DevicePath", path);
}

// No separate check for a record is needed, since without one the lookup finds no monitor. A
// rectangle that does not parse gives kInvalidData.
Error DesktopWallpaper::monitorRect(const std::string &path, MonitorRect &rect)
{
    const std::string key = findMonitorKey(path);
    if (key.empty()) {
        return kFileNotFound;
    }
    std::string text;
    const Error err = Registry::getString(Hive::CurrentUser, key, "Rect", text);
    if (err != kOk) {
        return err;
    }
    return parseRect(text, rect) ? kOk : kInvalidData;
}

Error DesktopWallpaper::wallpaper(const std::string &path, std::string &file)
{
    const std::string key = findMonitorKey(path);
    if (key.empty()) {
        return kFileNotFound;
    }
    const Error err = Registry::getString(Hive::CurrentUser, key, "Wallpaper", file);
    // A recorded monitor without a picture is a normal state, so it reads as an empty name and
    // success.
    if (err == kFileNotFound) {
        file.clear();
        return kOk;
    }
    return err;
}

Error DesktopWallpaper::position(std::uint32_t &position)
{
    return readDword("Position", 4, position);
}

Error DesktopWallpaper::backgroundColor(std::uint32_t &colorRef)
{
    return readDword("BackgroundColor", 0, colorRef);
}

Error DesktopWallpaper::status(std::uint32_t &state)
{
    return readDword("Status", 1, state);
}

Error DesktopWallpaper::setMonitor(const std::string &path, const MonitorRect &rect)
{
    if (path.empty()) {
        return kInvalidParameter;
    }
    std::string key = findMonitorKey(path);
    if (key.empty()) {
        const std::vector<std::string> keys = monitorKeys();
        unsigned long next = 0;
        if (!keys.empty()) {
            // The list is sorted, so the last key has the highest number; the + 1 in substr skips
            // the backslash. After 0 and 2 the next is 3: gaps are not refilled, which keeps the
            // order of recording.
            next = std::strtoul(keys.back().substr(kMonitorsKey.size() + 1).c_str(), nullptr, 10) + 1;
        }
        key = kMonitorsKey + "\\" + std::to_string(next);
        // DevicePath goes first because it is what findMonitorKey matches; if the Rect write below
        // fails, a repeated call finds this sub-key again instead of adding another.
        const Error err = Registry::setString(Hive::CurrentUser, key, "DevicePath", path);
        if (err != kOk) {
            return err;
        }
    }
    // Four 32-bit numbers of up to 11 characters, three commas and the terminator need 48 bytes at
    // most.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom);
    return Registry::setString(Hive::CurrentUser, key, "Rect", text);
}

Error DesktopWallpaper::setWallpaper(const std::string &path, const std::string &file)
{
    const std::string key = findMonitorKey(path);
    if (key.empty()) {
        return kFileNotFound;
    }
    return Registry::setString(Hive::CurrentUser, key, "Wallpaper", file);
}

Error DesktopWallpaper::setPosition(std::uint32_t position)
{
    if (position > 5) {
        return kInvalidParameter;
    }
    return Registry::setDword(Hive::CurrentUser, kDesktopWallpaperKey, "Position", position);
}

Error DesktopWallpaper::setBackgroundColor(std::uint32_t colorRef)
{
    // Clears the top byte, so 0xFF112233 is stored as 0x00112233.
    return Registry::setDword(Hive::CurrentUser, kDesktopWallpaperKey, "BackgroundColor", colorRef & 0xFFFFFFu);
}

Error DesktopWallpaper::setStatus(std::uint32_t state)
{
    return Registry::setDword(Hive::CurrentUser, kDesktopWallpaperKey, "Status", state);
}

Error DesktopWallpaper::clear()
{
    const Error err = Registry::deleteTree(Hive::CurrentUser, kDesktopWallpaperKey);
    // Clearing when nothing is recorded counts as success, so it can be repeated.
    return err == kFileNotFound ? kOk : err;
}

} // namespace platform
