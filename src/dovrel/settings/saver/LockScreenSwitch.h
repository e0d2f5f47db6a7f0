#pragma once
// The machine policy that skips the lock-screen picture after locking:
// HKLM SOFTWARE\Policies\Microsoft\Windows\Personalization, DWORD NoLockScreen.
#include <QString>

// The key and value name of the policy.
extern const char kNoLockScreenKey[];
extern const char kNoLockScreenValue[];

// Writes 1 (on) or 0 (off); never deletes the value. Elevated, directly;
// otherwise through the service's registry.set after a 300 ms probe. On
// failure `error` (when given) holds "err=<code>", "Dovrel 服务未运行" or the
// service's reply text.
bool setNoLockScreen(bool on, QString *error);

// True when the value reads as a DWORD other than 0.
bool readNoLockScreen();
