#pragma once
// Right-clicks made the way a user makes them (through the window system's
// mouse path of a window, so Qt turns the press into a context-menu request
// for the widget under the pointer) and the menus they open. GUI thread only.
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace dvtest {

// Right-clicks `window` (a window with a native window) at `point`, in its
// own coordinates. Returns the entries of the menu that opened, closed again
// without a choice; empty when none opened. Dialogs that open are rejected.
QStringList rightClickMenu(QWidget *window, const QPoint &point);

// Right-clicks every part of `area` inside `window`: the centre of `area` and
// of each visible widget in it, and a grid of points over it. Returns, for
// each click whose menu holds an entry `entry`, "Class#name at x,y: entries".
QStringList menusWithEntryOver(QWidget *window, QWidget *area, const QString &entry);

} // namespace dvtest
