#pragma once
// What the core calls on the box manager of the desktop layer. The box
// layer (dovrel/desktop/BoxLayer.h, built by the boxes library) implements it.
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
    // The ids of the box windows; a manager that lists none has no boxes.
    virtual std::vector<std::string> boxIds();
    // Adds the files to the current tab of the box with that id and returns
    // how many it took (by default none: there is no box to take them).
    virtual int addFilesToBox(const std::string &boxId, const QStringList &paths);
};

