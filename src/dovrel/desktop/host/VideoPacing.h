#pragma once
// How fast the wallpaper video may run: paused while the desktop cannot be
// seen (detached, hidden, the session locked, a full-screen application in
// front when the user asked for that), otherwise at the configured frame
// rate, never faster than 20 frames a second on battery.
#include <QString>

struct VideoPacingInputs {
    bool attached = true;
    bool visible = true;
    bool locked = false;
    bool pauseWhenCovered = true;
    bool covered = false;
    bool onBattery = false;
    int fps = 24;
};

struct VideoPacing {
    bool paused = false;
    int intervalMs = 42;
    QString reason; // "detached", "hidden", "locked", "covered" or "running"

    bool operator==(const VideoPacing &o) const { return paused == o.paused && intervalMs == o.intervalMs; }
};

VideoPacing videoPacingFor(const VideoPacingInputs &in);
