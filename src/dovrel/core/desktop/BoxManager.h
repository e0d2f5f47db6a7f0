#pragma once
// What the core calls on the box manager of the desktop layer. The box
// manager implements this interface; until it exists, the desktop window
// hands out a box layer that only logs its calls (dovrel/desktop/BoxLayer.h).
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class IBoxManager {
public:
    virtual ~IBoxManager() = default;
    // Writes the box content document; skipped when its text did not change
    // and `force` is false. `queued`: on the box manager's worker, else at once.
    virtual void saveBoxContent(bool queued, bool force) = 0;
    // Records the box rectangles for the current screen layout and writes the
    // box position document the same way.
    virtual void saveBoxPositions(bool queued, bool force) = 0;
    // The ids of the box windows. Until the box layer lists them: none.
    virtual std::vector<std::string> boxIds();
    // Adds the files to the current tab of the box with that id and returns
    // how many it took. Until the box layer does it: none.
    virtual int addFilesToBox(const std::string &boxId, const QStringList &paths);
};

