#pragma once
// What the hub asks of the box layer when a box's tab is dropped on the
// desktop: that tab becomes a new box at the point (its old box goes when
// that was its only tab). A box layer offers it by also deriving from this.
#include <QPoint>

#include <string>

class IBoxTabSplit {
public:
    // False when no such box or tab exists.
    virtual bool splitTabToNewBox(const std::string &boxId, int index, const QPoint &hubPoint) = 0;

protected:
    ~IBoxTabSplit() = default;
};
