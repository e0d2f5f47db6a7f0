#pragma once
// A system-wide hot key: a key combination that reaches the program whichever
// window has the keyboard. On X11 the key is grabbed on the root window; where
// no X display is reachable the combination is kept but registering answers
// "not available".
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <cstdint>

namespace platform {

// The key combination in the form the window system understands.
struct NativeHotkey {
    std::uint32_t keysym = 0;    // X keysym, 0 when none
    std::uint16_t modifiers = 0; // X modifier mask (Shift, Control, Mod1 = Alt, Mod4 = Meta)
    bool isValid() const { return keysym != 0; }
    bool operator==(const NativeHotkey &o) const { return keysym == o.keysym && modifiers == o.modifiers; }
};

// Maps one chord (key and modifiers) of a key sequence; an invalid result for
// an empty sequence, a sequence of more than one chord or a key without an X keysym.
NativeHotkey nativeHotkeyFor(const QKeySequence &sequence);

// Whether `sequence` may be taken from every other program as a global hot
// key: one chord that holds Ctrl, Alt or Super (Meta) with a key, or a
// function key (F1 to F35) with or without modifiers. A bare key (Escape,
// Return, a letter, Shift with a letter) is not: other programs need it.
bool isGlobalHotkeyCombination(const QKeySequence &sequence);

class GlobalHotkey : public QObject {
    Q_OBJECT
public:
    explicit GlobalHotkey(QObject *parent = nullptr);
    // With `autoRegister` the key is registered at once when it is valid.
    GlobalHotkey(const QKeySequence &sequence, bool autoRegister, QObject *parent = nullptr);
    ~GlobalHotkey() override;

    QKeySequence shortcut() const { return shortcut_; }
    NativeHotkey nativeShortcut() const { return native_; }

    // Sets the combination. An empty sequence clears it (true); a sequence
    // that cannot be a global hot key (see isGlobalHotkeyCombination, or no
    // X key for it) is refused (false, nothing changes).
    // A registered key is unregistered first and, with `autoRegister`,
    // registered again with the new combination.
    bool setShortcut(const QKeySequence &sequence, bool autoRegister = false);

    // The combination maps to a native key.
    bool isValid() const { return native_.isValid(); }
    bool isRegistered() const { return registered_; }

    // False with lastError() when the key is invalid, hot keys are not
    // available here, or another program holds the combination.
    bool registerHotkey();
    bool unregisterHotkey();
    QString lastError() const { return lastError_; }

    // An X display is reachable for global hot keys.
    static bool isAvailable();

signals:
    void activated();

private:
    friend class HotkeyBackend;

    QKeySequence shortcut_;
    NativeHotkey native_;
    bool registered_ = false;
    QString lastError_;
};

} // namespace platform
