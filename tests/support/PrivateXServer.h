#pragma once
// An X server of the test's own: Xvfb on a free display (or Xvnc, whose size
// can change), ended with the object. What a test does there (the root window's background, full-screen
// windows, focus, a compositing manager's selection) never meets the windows
// of tests or programs that share the test X server.
#include <string>
#include <sys/types.h>

namespace dvtest {

class PrivateXServer {
public:
    // One screen of `screen` ("WxHxD"), and a second when `second` is
    // given. Waits until the server accepts clients (a minute at most, and a
    // server that gives up at its start is started again, three times in all).
    explicit PrivateXServer(const std::string &screen = "800x600x24", const std::string &second = std::string());
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // False when Xvfb is missing or did not start.
    bool ok() const { return !display_.empty(); }
    // ":N".
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// An X server of the test's own whose screen RandR resizes as a person's
// `xrandr -s` does: TigerVNC's Xvnc without a viewer port, one screen of
// `size` ("WxH") at 24-bit depth. Ended with the object.
class ResizableXServer {
public:
    explicit ResizableXServer(const std::string &size);
    ~ResizableXServer();
    ResizableXServer(const ResizableXServer &) = delete;
    ResizableXServer &operator=(const ResizableXServer &) = delete;

    // False when Xvnc is missing or did not start.
    bool ok() const { return !display_.empty(); }
    const std::string &display() const { return display_; }
    // Gives the screen the size `width` x `height` (one of the server's
    // modes) through xrandr; true when xrandr said nothing was wrong.
    bool resize(int width, int height) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace dvtest
