#pragma once
// What the core calls on the box manager of the desktop layer. The box
// manager implements this interface and installs its factory; without one the
// desktop window gets a manager that only logs its calls.
#include <memory>

class QWidget;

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

// A box manager that only logs its calls.
std::unique_ptr<IBoxManager> makeLoggingBoxManager();

// The box layer installs its manager's factory; the desktop window calls
// makeBoxManager with itself as the boxes' parent.
using BoxManagerFactory = std::unique_ptr<IBoxManager> (*)(QWidget *hub);
// nullptr restores the logging manager.
void setBoxManagerFactory(BoxManagerFactory factory);
std::unique_ptr<IBoxManager> makeBoxManager(QWidget *hub);
