#include "dovrel/settings/saver/SystemSaverSettings.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/settings/system/HkcuValues.h"

namespace dovrel {

namespace {

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

SystemSaverSettings SystemSaverSettings::read()
{
    SystemSaverSettings s;
    int number = 0;
    if (readHkcuDword(kDesktopKey, QStringLiteral("ScreenSaveActive"), number)) {
        s.active = number != 0;
    }
    if (readHkcuDword(kDesktopKey, QStringLiteral("ScreenSaveTimeOut"), number) && number >= 60) {
        s.timeoutSeconds = number;
    }
    if (readHkcuDword(kDesktopKey, QStringLiteral("ScreenSaverIsSecure"), number)) {
        s.secure = number != 0;
    }
    s.saverPath = readHkcuString(kDesktopKey, QStringLiteral("SCRNSAVE.EXE"));
    return s;
}

bool SystemSaverSettings::apply() const
{
    const int wantedTimeout = timeoutSeconds < 60 ? 60 : timeoutSeconds;
    // Compared with what is stored, not with the defaulted reading: a stored
    // value the reader replaces by its default is still written over.
    bool changed = false;
    int stored = 0;
    if (!readHkcuDword(kDesktopKey, QStringLiteral("ScreenSaveActive"), stored) || (stored != 0) != active) {
        writeHkcuString(kDesktopKey, QStringLiteral("ScreenSaveActive"), flagText(active));
        changed = true;
    }
    if (!readHkcuDword(kDesktopKey, QStringLiteral("ScreenSaveTimeOut"), stored) || stored != wantedTimeout) {
        writeHkcuString(kDesktopKey, QStringLiteral("ScreenSaveTimeOut"), QString::number(wantedTimeout));
        changed = true;
    }
    if (!saverPath.isEmpty() && readHkcuString(kDesktopKey, QStringLiteral("SCRNSAVE.EXE")) != saverPath) {
        writeHkcuString(kDesktopKey, QStringLiteral("SCRNSAVE.EXE"), saverPath);
        changed = true;
    }
    if (!readHkcuDword(kDesktopKey, QStringLiteral("ScreenSaverIsSecure"), stored) || (stored != 0) != secure) {
        writeHkcuString(kDesktopKey, QStringLiteral("ScreenSaverIsSecure"), flagText(secure));
        changed = true;
    }
    if (changed) {
        // The desktop here has no system call to hand these to, and nothing
        // starts the screen saver after the idle time: the values are stored.
        diagLog(DiagCategory::Config, QStringLiteral("[config] screen saver settings stored: active=%1 timeout=%2 secure=%3")
                                          .arg(active ? 1 : 0)
                                          .arg(wantedTimeout)
                                          .arg(secure ? 1 : 0));
    }
    return changed;
}

} // namespace dovrel
