/*
 * Turns the desktop's state into a pause verdict and a timer interval, worked out independently,
 * so a paused result still carries a usable interval.
 */
#include "dovrel/desktop/host/VideoPacing.h"

#include <algorithm>
#include <cmath>

VideoPacing videoPacingFor(const VideoPacingInputs &in)
{
    VideoPacing pacing;
    pacing.paused = true;
    if (!in.attached) {
        pacing.reason = QStringLiteral("detached");
    } else if (!in.visible) {
        pacing.reason = QStringLiteral("hidden");
    } else if (in.locked) {
        pacing.reason = QStringLiteral("locked");
    } else if (in.pauseWhenCovered && in.covered) {
        pacing.reason = QStringLiteral("covered");
    } else {
        pacing.paused = false;
        pacing.reason = QStringLiteral("running");
    }
    const int fps = std::clamp(in.fps, 15, 60);
    // 24 frames a second give 1000 / 24 = 41.67, rounded to 42 ms; battery then raises it to 50.
    pacing.intervalMs = std::clamp(int(std::lround(1000.0 / fps)), 16, 1000);
    if (in.onBattery) {
        pacing.intervalMs = std::max(pacing.intervalMs, 50);
    }
    return pacing;
}
