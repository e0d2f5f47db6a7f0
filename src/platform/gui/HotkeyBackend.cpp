#include "platform/gui/HotkeyBackend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace platform {

namespace {

// Lock keys that must not stop a hot key: Caps Lock and Num Lock (Mod2).
const std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
const std::uint16_t kHotkeyModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

struct HotkeyBackend::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
};

HotkeyBackend &HotkeyBackend::instance()
{
    static HotkeyBackend *backend = new HotkeyBackend; // lives as long as the X connection may be used
    return *backend;
}

HotkeyBackend::HotkeyBackend()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t *xcb = xcb_connect(nullptr, &screenNumber);
    if (!xcb || xcb_connection_has_error(xcb)) {
        if (xcb) {
            xcb_disconnect(xcb);
        }
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(xcb));
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        xcb_disconnect(xcb);
        return;
    }
    conn_ = new Connection;
    conn_->xcb = xcb;
    conn_->root = it.data->root;
    conn_->symbols = xcb_key_symbols_alloc(xcb);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(xcb), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &HotkeyBackend::readEvents);
}

HotkeyBackend::~HotkeyBackend()
{
    if (conn_) {
        xcb_key_symbols_free(conn_->symbols);
        xcb_disconnect(conn_->xcb);
        delete conn_;
    }
}

std::uint8_t HotkeyBackend::keycodeFor(std::uint32_t keysym) const
{
    if (!conn_ || keysym == 0) {
        return 0;
    }
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(conn_->symbols, keysym);
    if (!codes) {
        return 0;
    }
    const std::uint8_t code = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
    std::free(codes);
    return code;
}

bool HotkeyBackend::grab(std::uint8_t keycode, std::uint16_t modifiers, QString *error)
{
    for (size_t i = 0; i < sizeof(kLockMasks) / sizeof(kLockMasks[0]); ++i) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(conn_->xcb, 1, conn_->root, modifiers | kLockMasks[i], keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *err = xcb_request_check(conn_->xcb, cookie)) {
            const int code = err->error_code;
            std::free(err);
            for (size_t j = 0; j < i; ++j) {
                xcb_ungrab_key(conn_->xcb, keycode, conn_->root, modifiers | kLockMasks[j]);
            }
            xcb_flush(conn_->xcb);
            if (error) {
                *error = code == XCB_ACCESS ? QStringLiteral("the key combination is in use by another program")
                                            : QStringLiteral("the X server refused the key grab (error %1)").arg(code);
            }
            return false;
        }
    }
    // Checking the grabs may have read events into the queue; look at them soon.
    QMetaObject::invokeMethod(this, &HotkeyBackend::readEvents, Qt::QueuedConnection);
    return true;
}

void HotkeyBackend::ungrab(std::uint8_t keycode, std::uint16_t modifiers)
{
    for (std::uint16_t lock : kLockMasks) {
        xcb_ungrab_key(conn_->xcb, keycode, conn_->root, modifiers | lock);
    }
    xcb_flush(conn_->xcb);
}

bool HotkeyBackend::add(GlobalHotkey *hotkey, QString *error)
{
    if (!conn_) {
        if (error) {
            *error = QStringLiteral("global hot keys are not available (no X display)");
        }
        return false;
    }
    const std::uint8_t keycode = keycodeFor(hotkey->native_.keysym);
    if (keycode == 0) {
        if (error) {
            *error = QStringLiteral("the key is not on this keyboard");
        }
        return false;
    }
    const auto key = std::make_pair(keycode, hotkey->native_.modifiers);
    auto &list = grabs_[key];
    if (list.empty() && !grab(keycode, hotkey->native_.modifiers, error)) {
        grabs_.erase(key);
        return false;
    }
    if (std::find(list.begin(), list.end(), hotkey) == list.end()) {
        list.push_back(hotkey);
    }
    return true;
}

void HotkeyBackend::remove(GlobalHotkey *hotkey)
{
    for (auto it = grabs_.begin(); it != grabs_.end();) {
        auto &list = it->second;
        list.erase(std::remove(list.begin(), list.end(), hotkey), list.end());
        if (list.empty()) {
            ungrab(it->first.first, it->first.second);
            it = grabs_.erase(it);
        } else {
            ++it;
        }
    }
}

int HotkeyBackend::deliverKeyPress(std::uint8_t keycode, std::uint16_t state)
{
    const auto it = grabs_.find(std::make_pair(keycode, static_cast<std::uint16_t>(state & kHotkeyModifiers)));
    if (it == grabs_.end()) {
        return 0;
    }
    const std::vector<GlobalHotkey *> targets = it->second; // a handler may unregister
    for (GlobalHotkey *hotkey : targets) {
        emit hotkey->activated();
    }
    return static_cast<int>(targets.size());
}

void HotkeyBackend::readEvents()
{
    if (!conn_) {
        return;
    }
    while (xcb_generic_event_t *event = xcb_poll_for_event(conn_->xcb)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            deliverKeyPress(press->detail, press->state);
        } else if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(conn_->symbols, reinterpret_cast<xcb_mapping_notify_event_t *>(event));
        }
        std::free(event);
    }
}

} // namespace platform
