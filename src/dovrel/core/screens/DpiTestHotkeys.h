#pragma once
// The DPI test hot keys (Ctrl+Alt+Shift + F1..F12, 1..4, L, M, P, Q): each
// moves, opens or inspects a window and writes what it found to "dpi.log".
// They exist only while the DPI diagnostics are on. GUI thread.

// Hot-key ids, as given to the system.
enum DpiTestHotkeyId : int {
    kDpiKeyBoxToOther = 23041,   // F11
    kDpiKeyBoxToPrimary = 23042, // F10
    kDpiKeyDump = 23043,         // F12
    kDpiKeyNoteToOther = 23044,  // F9
    kDpiKeyTodoToOther = 23045,  // F8
    kDpiKeyNoteBack = 23046,     // F7
    kDpiKeyTodoBack = 23047,     // F6
    kDpiKeyToolboxToOther = 23048, // F5
    kDpiKeyToolboxBack = 23049,  // F4
    kDpiKeyQuitOther = 23050,    // F3
    kDpiKeyQuitPrimary = 23051,  // F2
    kDpiKeySettings = 23052,     // F1
    kDpiKeyMessageBox = 23053,   // 1
    kDpiKeyInput = 23054,        // 2
    kDpiKeyFeedback = 23055,     // 3
    kDpiKeyRename = 23056,       // 4
    kDpiKeyLanguage = 23057,     // L
    kDpiKeyMoveDialog = 23058,   // M
    kDpiKeyPopup = 23059,        // P
    kDpiKeyMenu = 23060,         // Q
};

// Registers the hot keys once and logs one line with the result of each
// (1 registered, 0 not). Nothing while the diagnostics are off.
void startDpiTestHotkeys();

// Runs the action of one hot-key id (what a press does); false for an
// unknown id.
bool runDpiTestHotkey(int id);

// Hands the DPI window manager the diagnostics' hot keys, layout scaling and
// dialog dump (setDpiDiagHooks). Called once at start-up.
void installDpiDiagHooks();
