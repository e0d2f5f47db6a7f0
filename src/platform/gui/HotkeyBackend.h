#pragma once
// The X11 side of GlobalHotkey: one private xcb connection per process that
// grabs the registered keys on the root window and reports their presses.
#include "platform/gui/GlobalHotkey.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace platform {

class HotkeyBackend : public QObject {
    Q_OBJECT
public:
    // The process's backend; connects to the X display on first use.
    static HotkeyBackend &instance();
    // A backend with its own connection to `displayName` (nullptr: $DISPLAY);
    // the program itself uses instance().
    explicit HotkeyBackend(const char *displayName);
    ~HotkeyBackend() override;

    bool available() const { return conn_ != nullptr; }

    // Grabs the key for `hotkey` (shared when the program grabbed it already).
    bool add(GlobalHotkey *hotkey, QString *error);
    void remove(GlobalHotkey *hotkey);

    // The keycode of a keysym on the current keyboard, 0 when none.
    std::uint8_t keycodeFor(std::uint32_t keysym) const;

    // Fires every hot key registered for this key press (lock keys ignored).
    // A handler may register, unregister or delete hot keys: one that is gone
    // or no longer registered for this key by its turn is skipped.
    // Returns how many fired.
    int deliverKeyPress(std::uint8_t keycode, std::uint16_t state);

private:
    void readEvents();
    // When the X connection has failed: stops listening, drops the
    // connection and every registration (logged once). True when it failed.
    bool dropIfConnectionFailed();
    bool grab(std::uint8_t keycode, std::uint16_t modifiers, QString *error);
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers);

    struct Connection;
    Connection *conn_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
    bool lost_ = false; // the connection failed after it was made
    // (keycode, modifiers) -> the hot keys registered for it
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::vector<GlobalHotkey *>> grabs_;
};

} // namespace platform
