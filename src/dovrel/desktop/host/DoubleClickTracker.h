#pragma once
// Turns the second of two left presses into a double click when it follows
// the first within the double-click interval and near it (Manhattan distance
// at most twice the start-drag distance). A synthesized double click starts
// over, so a third quick press is a plain press again.
#include <QPoint>
#include <QtGlobal>

class DoubleClickTracker {
public:
    // A left press at `global` at `nowMs`; true when it becomes a double click.
    bool press(qint64 nowMs, const QPoint &global, int intervalMs, int startDragDistance)
    {
        const bool dbl = lastMs_ != 0 && nowMs - lastMs_ <= intervalMs &&
                         (global - last_).manhattanLength() <= 2 * startDragDistance;
        lastMs_ = dbl ? 0 : nowMs;
        last_ = global;
        return dbl;
    }

private:
    qint64 lastMs_ = 0;
    QPoint last_;
};
