#pragma once
// What the core calls on the box manager of the desktop layer. The box
// manager implements this interface; until it exists, the desktop window
// hands out a box layer that only logs its calls (dovrel/desktop/HubSeams.h).
#include <memory>

class IBoxManager {
public:
    virtual ~IBoxManager() = default;
    // Writes the box content document; skipped when its text did not change
    // and `force` is false. `queued`: on the box manager's worker, else at once.
    virtual void saveBoxContent(bool queued, bool force) = 0;
    // Records the box rectangles for the current screen layout and writes the
    // box position document the same way.
    virtual void saveBoxPositions(bool queued, bool force) = 0;
};

