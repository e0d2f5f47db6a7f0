/*
 * Translates a Qt key sequence into an X keysym and modifier mask, and keeps one such combination
 * per object together with its registered state. The key grabs themselves belong to the shared
 * HotkeyBackend: registering adds this object there, unregistering or destroying it takes it out.
 * A new sequence is checked in full before the old registration is touched. The backend clears the
 * registered state itself when the X connection fails.
 */
#include "platform/gui/GlobalHotkey.h"

#include "platform/gui/HotkeyBackend.h"

#include <X11/keysym.h>
#include <xcb/xproto.h>

namespace platform {

namespace {

struct KeyMap {
    int qtKey;
    std::uint32_t keysym;
};

// Keys whose keysym is not their Latin-1 code.
const KeyMap kSpecialKeys[] = {
    {Qt::Key_Escape, XK_Escape},       {Qt::Key_Tab, XK_Tab},           {Qt::Key_Backtab, XK_Tab},
    {Qt::Key_Backspace, XK_BackSpace}, {Qt::Key_Return, XK_Return},     {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},       {Qt::Key_Delete, XK_Delete},     {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},         {Qt::Key_SysReq, XK_Sys_Req},    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},             {Qt::Key_Left, XK_Left},         {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},         {Qt::Key_Down, XK_Down},         {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},       {Qt::Key_CapsLock, XK_Caps_Lock}, {Qt::Key_NumLock, XK_Num_Lock},
    {Qt::Key_ScrollLock, XK_Scroll_Lock}, {Qt::Key_Menu, XK_Menu},      {Qt::Key_Help, XK_Help},
    {Qt::Key_Space, XK_space},
};

// Returns 0 for a key with no known keysym. Letters map to the lower-case keysym, as Qt::Key_A is
// 0x41 and XK_a is 0x61; F5 becomes XK_F1 + 4.
std::uint32_t keysymFor(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return XK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    for (const KeyMap &m : kSpecialKeys) {
        if (m.qtKey == key) {
            return m.keysym;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return XK_a + static_cast<std::uint32_t>(key - Qt::Key_A); // the unshifted key
    }
    if (key > 0x20 && key < 0x7f) {
        return static_cast<std::uint32_t>(key); // digits and punctuation share their code
    }
    if (key >= 0xa0 && key <= 0xff) {
        return static_cast<std::uint32_t>(key);
    }
    return 0;
}

} // namespace

NativeHotkey nativeHotkeyFor(const QKeySequence &sequence)
{
    NativeHotkey native;
    if (sequence.count() != 1) {
        return native;
    }
    // Qt packs key and modifiers into one int. Ctrl+Shift+A splits into Key_A and two modifier
    // bits, giving keysym 0x61 and mask 1 | 4 = 5.
    const int combined = sequence[0];
    const int key = combined & ~Qt::KeyboardModifierMask;
    const std::uint32_t keysym = keysymFor(key);
    if (keysym == 0) {
        return native;
    }
    std::uint16_t mods = 0;
    if (combined & Qt::ShiftModifier) {
        mods |= XCB_MOD_MASK_SHIFT;
    }
    if (combined & Qt::ControlModifier) {
        mods |= XCB_MOD_MASK_CONTROL;
    }
    if (combined & Qt::AltModifier) {
        mods |= XCB_MOD_MASK_1;
    }
    if (combined & Qt::MetaModifier) {
        mods |= XCB_MOD_MASK_4;
    }
    native.keysym = keysym;
    native.modifiers = mods;
    return native;
}

bool isGlobalHotkeyCombination(const QKeySequence &sequence)
{
    if (sequence.count() != 1) {
        return false;
    }
    const int combined = sequence[0];
    const int key = combined & ~Qt::KeyboardModifierMask;
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return false; // a modifier alone is no key
    default:
        break;
    }
    // Shift is left out on purpose: Shift+A is refused, while Shift+F5 passes as a function key.
    const bool held = (combined & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    return held || (key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

GlobalHotkey::GlobalHotkey(QObject *parent) : QObject(parent) {}

GlobalHotkey::GlobalHotkey(const QKeySequence &sequence, bool autoRegister, QObject *parent) : QObject(parent)
{
    setShortcut(sequence, autoRegister);
}

GlobalHotkey::~GlobalHotkey()
{
    // The backend keeps plain pointers to registered hot keys, so this one must be taken out
    // before it is gone.
    if (registered_) {
        HotkeyBackend::instance().remove(this);
    }
}

bool GlobalHotkey::setShortcut(const QKeySequence &sequence, bool autoRegister)
{
    NativeHotkey native;
    if (!sequence.isEmpty()) {
        native = nativeHotkeyFor(sequence);
        // Both checks come before any change, so a refused sequence leaves the old shortcut and
        // its registration working; lastError_ alone is set.
        if (!isGlobalHotkeyCombination(sequence)) {
            lastError_ = QStringLiteral("not a combination with Ctrl, Alt or Super, nor a function key: %1")
                             .arg(sequence.toString(QKeySequence::PortableText));
            return false;
        }
        if (!native.isValid()) {
            lastError_ = QStringLiteral("not a key combination for a global hot key: %1")
                             .arg(sequence.toString(QKeySequence::PortableText));
            return false;
        }
    }
    // registerHotkey() returns at once while registered_ is set, so without this step the backend
    // would keep the old combination. Without `autoRegister` the hot key stays unregistered
    // afterwards.
    if (registered_) {
        unregisterHotkey();
    }
    shortcut_ = sequence;
    native_ = native;
    if (autoRegister && native_.isValid()) {
        // If this fails, the new combination is still stored, and registerHotkey() can be tried
        // again later.
        return registerHotkey();
    }
    return true;
}

bool GlobalHotkey::registerHotkey()
{
    if (registered_) {
        return true;
    }
    if (!native_.isValid()) {
        lastError_ = QStringLiteral("no key combination set");
        return false;
    }
    // The backend writes the reason for a failure into lastError_. registered_ is set after
    // success, because the destructor and unregisterHotkey() rely on it to know whether there is
    // something to remove.
    if (!HotkeyBackend::instance().add(this, &lastError_)) {
        return false;
    }
    lastError_.clear();
    registered_ = true;
    return true;
}

bool GlobalHotkey::unregisterHotkey()
{
    if (registered_) {
        HotkeyBackend::instance().remove(this);
        registered_ = false;
    }
    return true;
}

bool GlobalHotkey::isAvailable()
{
    // The first call of instance() creates the backend, which tries to open the display.
    return HotkeyBackend::instance().available();
}

} // namespace platform
