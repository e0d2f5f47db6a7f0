/*
 * Plays mouse and key input into an X server through its XTEST extension. Each function opens a
 * connection of its own, gives up with false if that fails, and sends its events one by one
 * through FakeInput, which waits for the server and pauses after each. Pointer position and held
 * buttons live in the server, not here, so a drag can be split over xPress, xMoveTo and xRelease,
 * called in that order.
 */
#include "XUserInput.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace dvtest {

namespace {

// One connection for a few inputs; every input is made known to the server
// before the next (a round trip), with the short pauses a hand makes.
class FakeInput {
public:
    // xcb_connect returns a connection object even when it fails, so ok() has to be asked before
    // send(), and the destructor disconnects in either case.
    explicit FakeInput(const std::string &display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~FakeInput() { xcb_disconnect(c_); }
    // The connection is owned; a copy would disconnect it a second time.
    FakeInput(const FakeInput &) = delete;
    FakeInput &operator=(const FakeInput &) = delete;

    bool ok() const { return !xcb_connection_has_error(c_); }
    // `detail` is the button number or keycode; for a motion, 0 makes x and y absolute.
    // Coordinates count only for motions.
    void send(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0)
    {
        const xcb_window_t root = type == XCB_MOTION_NOTIFY ? xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root
                                                            : XCB_NONE;
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, root, x, y, 0);
        // The focus itself is of no interest: waiting for the reply proves that the server has
        // handled the event before it.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    xcb_connection_t *connection() const { return c_; }

private:
    xcb_connection_t *c_;
};

} // namespace

bool xClick(const std::string &display, const QPoint &at, int button)
{
    FakeInput input(display);
    if (!input.ok()) {
        return false;
    }
    input.send(XCB_MOTION_NOTIFY, 0, std::int16_t(at.x()), std::int16_t(at.y()));
    // Comes on top of the 60 ms in send(), so the program has about 150 ms to notice the pointer
    // before the press.
    std::this_thread::sleep_for(std::chrono::milliseconds(90));
    input.send(XCB_BUTTON_PRESS, std::uint8_t(button));
    input.send(XCB_BUTTON_RELEASE, std::uint8_t(button));
    return true;
}

bool xDoubleClick(const std::string &display, const QPoint &at)
{
    FakeInput input(display);
    if (!input.ok()) {
        return false;
    }
    input.send(XCB_MOTION_NOTIFY, 0, std::int16_t(at.x()), std::int16_t(at.y()));
    std::this_thread::sleep_for(std::chrono::milliseconds(90));
    // With 60 ms after each event the second press follows the first by little more than 120 ms,
    // short enough to count as a double click.
    for (int i = 0; i < 2; ++i) {
        input.send(XCB_BUTTON_PRESS, 1);
        input.send(XCB_BUTTON_RELEASE, 1);
    }
    return true;
}

bool xPress(const std::string &display, const QPoint &at)
{
    FakeInput input(display);
    if (!input.ok()) {
        return false;
    }
    input.send(XCB_MOTION_NOTIFY, 0, std::int16_t(at.x()), std::int16_t(at.y()));
    std::this_thread::sleep_for(std::chrono::milliseconds(90));
    // No release follows: the button stays down after this connection closes, until xRelease.
    input.send(XCB_BUTTON_PRESS, 1);
    return true;
}

bool xMoveTo(const std::string &display, const QPoint &from, const QPoint &to)
{
    FakeInput input(display);
    if (!input.ok()) {
        return false;
    }
    // In steps of a few pixels at most, as a hand moves.
    const int steps = std::max(8, (to - from).manhattanLength() / 24);
    // Starts at 1 because the pointer is already at `from`, and the last step lands exactly on
    // `to`. A move of 480 pixels to the right takes 20 steps of 24; one of 80 takes the minimum of
    // 8, 10 pixels each.
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        input.send(XCB_MOTION_NOTIFY, 0, std::int16_t(at.x()), std::int16_t(at.y()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return true;
}

bool xRelease(const std::string &display)
{
    FakeInput input(display);
    if (!input.ok()) {
        return false;
    }
    input.send(XCB_BUTTON_RELEASE, 1);
    return true;
}

bool xDrag(const std::string &display, const QPoint &from, const QPoint &to)
{
    return xPress(display, from) && xMoveTo(display, from, to) && xRelease(display);
}

bool xKeys(const std::string &display, const std::vector<unsigned> &keysyms, const std::vector<unsigned> &modifiers)
{
    FakeInput input(display);
    if (!input.ok()) {
        return false;
    }
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(input.connection());
    // A symbol may sit on several keys; the first is taken, and 0 stands for none.
    const auto code = [symbols](unsigned keysym) -> std::uint8_t {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const std::uint8_t first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    };
    bool all = true;
    for (const unsigned keysym : keysyms) {
        const std::uint8_t key = code(keysym);
        // One symbol without a key makes the result false, but the remaining keys are still sent.
        all = all && key != 0;
        for (const unsigned modifier : modifiers) {
            input.send(XCB_KEY_PRESS, code(modifier));
        }
        input.send(XCB_KEY_PRESS, key);
        input.send(XCB_KEY_RELEASE, key);
        // Released in reverse, so the modifiers nest around the key.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            input.send(XCB_KEY_RELEASE, code(*it));
        }
    }
    // Freed while `input` still holds the connection the table was made from.
    xcb_key_symbols_free(symbols);
    return all;
}

} // namespace dvtest
