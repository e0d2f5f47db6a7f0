/*
 * Holds one X connection and maps each grabbed pair of keycode and modifiers to the hot keys
 * waiting for it. A pair is grabbed on the root window when its first hot key is added and
 * released when its last one is removed. A socket notifier wakes readEvents(), which drains the
 * connection and hands key presses to deliverKeyPress(), and that emits the activated signals.
 * Once the connection fails, it is closed for good, the hot keys are marked unregistered and later
 * calls of add() answer with an error. The map is empty whenever there is no connection, which
 * remove() relies on.
 */
#include "platform/gui/HotkeyBackend.h"

#include "platform/gui/XcbDisplay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace platform {

namespace {

// Lock keys that must not stop a hot key: Caps Lock and Num Lock (Mod2).
const std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a hot key can ask for. Lock keys and mouse buttons also show up in an event's
// state and are masked out with this.
const std::uint16_t kHotkeyModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

QString notAvailableText(bool lost)
{
    return lost ? QStringLiteral("global hot keys are not available (the connection to the X display was lost)")
                : QStringLiteral("global hot keys are not available (no X display)");
}

} // namespace

struct HotkeyBackend::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
};

HotkeyBackend &HotkeyBackend::instance()
{
    // lives as long as the X connection may be used
    static HotkeyBackend *backend = new HotkeyBackend(nullptr);
    return *backend;
}

HotkeyBackend::HotkeyBackend(const char *displayName)
{
    xcb_window_t root = 0;
    xcb_connection_t *xcb = openXcbDisplay(displayName, &root);
    // Without a display conn_ stays null, and add() reports hot keys as not available.
    if (!xcb) {
        return;
    }
    conn_ = new Connection;
    conn_->xcb = xcb;
    conn_->root = root;
    conn_->symbols = xcb_key_symbols_alloc(xcb);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(xcb), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &HotkeyBackend::readEvents);
}

HotkeyBackend::~HotkeyBackend()
{
    if (conn_) {
        // The symbol table was made from the connection, so it is freed before the disconnect.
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
    // The list comes from malloc and ends with XCB_NO_SYMBOL. Its first keycode is used; 0 stands
    // for "none", as real X keycodes start at 8.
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
    // X matches the modifiers of a grab exactly, so each state of the lock keys needs a grab of
    // its own. Ctrl+Alt is 4 | 8 = 12 and is grabbed as 12, 14, 28 and 30.
    for (size_t i = 0; i < sizeof(kLockMasks) / sizeof(kLockMasks[0]); ++i) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(conn_->xcb, 1, conn_->root, modifiers | kLockMasks[i], keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *err = xcb_request_check(conn_->xcb, cookie)) {
            const int code = err->error_code;
            std::free(err);
            // All four or none: if the third is refused, the first two are released, so that no
            // half-working grab stays behind.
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
    // A failed connection answers every check with "no error".
    if (dropIfConnectionFailed()) {
        if (error) {
            *error = notAvailableText(true);
        }
        return false;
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
    // xcb only buffers the requests; without the flush the keys could stay taken from other
    // programs until something else is sent.
    xcb_flush(conn_->xcb);
}

bool HotkeyBackend::add(GlobalHotkey *hotkey, QString *error)
{
    if (!conn_ || dropIfConnectionFailed()) {
        if (error) {
            *error = notAvailableText(lost_);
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
    // Hot keys with the same combination share one grab. The entry is made after the grab has
    // succeeded, so a refusal leaves no empty list behind.
    if (grabs_.count(key) == 0 && !grab(keycode, hotkey->native_.modifiers, error)) {
        return false;
    }
    auto &list = grabs_[key];
    if (std::find(list.begin(), list.end(), hotkey) == list.end()) {
        list.push_back(hotkey);
    }
    return true;
}

void HotkeyBackend::remove(GlobalHotkey *hotkey)
{
    // Searches by pointer through every entry rather than by the hot key's combination, so it does
    // not depend on what keycode the key has now.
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
    // With Num Lock on, Ctrl+Alt arrives as state 28; masking leaves 12, the value it was stored
    // under.
    const auto key = std::make_pair(keycode, static_cast<std::uint16_t>(state & kHotkeyModifiers));
    const auto it = grabs_.find(key);
    if (it == grabs_.end()) {
        return 0;
    }
    // The hot keys of this press as they were; each is looked up again before
    // its turn, as a handler may delete or unregister any of them.
    const std::vector<QPointer<GlobalHotkey>> targets(it->second.begin(), it->second.end());
    int fired = 0;
    for (const QPointer<GlobalHotkey> &hotkey : targets) {
        const auto current = grabs_.find(key);
        if (!hotkey || current == grabs_.end() ||
            std::find(current->second.begin(), current->second.end(), hotkey.data()) == current->second.end()) {
            continue;
        }
        // Counted before the signal, since the hot key may no longer exist when emit returns.
        ++fired;
        emit hotkey->activated();
    }
    return fired;
}

bool HotkeyBackend::dropIfConnectionFailed()
{
    if (!conn_) {
        // True after a lost connection, but false when there was no display from the start.
        return lost_;
    }
    const int error = xcb_connection_has_error(conn_->xcb);
    if (error == 0) {
        return false;
    }
    qWarning("global hot keys: the connection to the X display failed (xcb error %d); hot keys are off", error);
    // Its socket would report "readable" for ever.
    notifier_->setEnabled(false);
    // This can run inside the notifier's own activated signal, so it must not be deleted on the
    // spot.
    notifier_->deleteLater();
    notifier_ = nullptr;
    xcb_key_symbols_free(conn_->symbols);
    xcb_disconnect(conn_->xcb);
    delete conn_;
    conn_ = nullptr;
    lost_ = true;
    // The map is emptied before the hot keys are updated. With registered_ cleared, their
    // destructors no longer call remove(), and registerHotkey() asks add() again and gets the
    // error.
    const auto dropped = std::move(grabs_);
    grabs_.clear();
    for (const auto &entry : dropped) {
        for (GlobalHotkey *hotkey : entry.second) {
            hotkey->registered_ = false;
            hotkey->lastError_ = notAvailableText(true);
        }
    }
    return true;
}

void HotkeyBackend::readEvents()
{
    // A handler may find the connection failed and drop it.
    while (conn_) {
        xcb_generic_event_t *event = xcb_poll_for_event(conn_->xcb);
        // xcb returns null both for an empty queue and for a failed connection, so the two are
        // told apart here.
        if (!event) {
            dropIfConnectionFailed();
            return;
        }
        // The top bit marks an event sent by a client with SendEvent; the lower seven hold the
        // type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            deliverKeyPress(press->detail, press->state);
        } else if (type == XCB_MAPPING_NOTIFY) {
            // Brings the symbol table up to date, so that keycodeFor() answers by the new keyboard
            // layout.
            xcb_refresh_keyboard_mapping(conn_->symbols, reinterpret_cast<xcb_mapping_notify_event_t *>(event));
        }
        // The event belongs to the caller, not to the connection, so it is freed here even if a
        // handler has dropped the connection.
        std::free(event);
    }
}

} // namespace platform
