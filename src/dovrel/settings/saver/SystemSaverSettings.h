#pragma once
// The user's screen-saver settings: enabled, idle time, secure resume and the
// screen-saver program (Control Panel\Desktop).
#include <QString>

namespace dovrel {

struct SystemSaverSettings {
    bool active = true;
    int timeoutSeconds = 600;
    bool secure = true;
    QString saverPath;

    static SystemSaverSettings read();
    // Stores the wanted settings; each value is written only when what is
    // stored differs. True when anything was written.
    bool apply() const;
};

} // namespace dovrel
