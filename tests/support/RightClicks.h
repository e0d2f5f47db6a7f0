#pragma once
// Right-clicks made the way a user makes them (through the window system's
// mouse path of a window, so Qt turns the press into a context-menu request
// for the widget under the pointer) and the menus they open. GUI thread only.
#include "support/ModalAnswerer.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace dvtest {

// While it lives, every menu that opens is noted (its entries, without "&"
// and separators) and closed again without a choice; dialogs are rejected.
class MenusOpened {
public:
    MenusOpened();
    const QList<QStringList> &menus() const { return menus_; }

private:
    QList<QStringList> menus_;
    ModalAnswerer answerer_;
};

// Right-clicks `window` (a window with a native window) at `point`, in its
// own coordinates. Returns the entries of the menu that opened, closed again
// without a choice; empty when none opened. Dialogs that open are rejected.
QStringList rightClickMenu(QWidget *window, const QPoint &point);

// Right-clicks every part of `area` inside `window`: the centre of `area` and
// of each visible widget in it, and a grid of points over it. Returns, for
// each click whose menu holds an entry `entry`, "Class#name at x,y: entries".
QStringList menusWithEntryOver(QWidget *window, QWidget *area, const QString &entry);

} // namespace dvtest
