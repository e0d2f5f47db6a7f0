#pragma once
// An X server of the test's own (Xvfb on a free display), so that full-screen
// windows, focus and synthetic input never meet other tests' windows, and a
// small xcb client to drive it: pointer, keys, windows, geometry.
#include "support/PrivateXServer.h"

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace glimratest {

class SaverXServer {
public:
    // One X screen of that size, or two when `secondScreen` is given ("WxH").
    SaverXServer(int width, int height, const std::string &secondScreen = std::string());
    ~SaverXServer();
    SaverXServer(const SaverXServer &) = delete;
    SaverXServer &operator=(const SaverXServer &) = delete;

    bool ok() const { return connection_ != nullptr; }
    const std::string &display() const { return display_; }

    void pointer(int &x, int &y) const;
    void movePointer(int x, int y);
    void click(int x, int y);
    void pressKey(std::uint8_t keycode);

    // A plain mapped top-level window of the test.
    std::uint32_t createWindow(int width, int height, int x = 10, int y = 10);
    // A window's top-left corner in root coordinates.
    bool rootPosition(std::uint32_t window, int &x, int &y) const;
    void resizeWindow(std::uint32_t window, int width, int height);
    void destroyWindow(std::uint32_t window);
    std::vector<std::uint32_t> children(std::uint32_t window) const;
    bool geometry(std::uint32_t window, int &width, int &height) const;

    // The mapped top-level windows (children of the root window).
    std::vector<std::uint32_t> viewableTopLevels() const;
    // A window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
    std::string title(std::uint32_t window) const;
    // True when the cursor shown now has at least one pixel that is not
    // fully transparent (a hidden cursor is a blank picture).
    bool cursorVisible() const;

    // Asks a window to close the way a window manager's close box does.
    void sendDeleteWindow(std::uint32_t window);

    // Saves the whole screen as build/test-shots/<name>.png.
    bool screenshot(const std::string &name) const;

private:
    dvtest::PrivateXServer server_;
    std::string display_;
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
};

} // namespace glimratest
