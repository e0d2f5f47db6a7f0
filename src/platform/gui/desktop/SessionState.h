#pragma once
// What the user's session is doing right now, for work that should pause or
// slow down: a locked screen, running on battery, a full-screen application
// in front, and whether a compositing manager draws translucent windows.
// GUI thread (the X queries use a private connection of their own).
#include <QRect>
#include <QString>

namespace platform {

class SessionState {
public:
    // The screen is locked: the "LockedHint" of this process's logind
    // session on the system bus. The bus is read in the background; the
    // answer is that of the last finished read (not locked before the first
    // one and without a system bus or logind), and every call starts a new
    // read when none is under way.
    static bool locked();
    // Tests: a fixed answer for locked() (1 locked, 0 not); -1 goes back to logind.
    static void setLockedForTest(int answer);
    // Running on battery: a mains supply reports itself offline and a system
    // battery is present (scope other than "Device"). `powerSupplyDir` is the
    // kernel's power-supply folder; tests point it elsewhere.
    static bool onBattery(const QString &powerSupplyDir = QStringLiteral("/sys/class/power_supply"));
    // The cover rule: the window covers at least 95% of its monitor.
    static bool coversMonitor(const QRect &window, const QRect &monitor);
    // The active window is not ours and covers its monitor (by its
    // full-screen state or by the cover rule).
    static bool fullscreenAppInFront();
    // A compositing manager owns the display's "_NET_WM_CM_S<n>" selection;
    // false without an X display.
    static bool compositorRunning();
};

} // namespace platform
