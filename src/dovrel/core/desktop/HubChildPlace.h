#pragma once
// What a floating window on the hub tells the widget layout about itself:
// who it is, when its class has several windows that come and go in any
// order (a note by its id), and whether a store of its own already gave it
// its place (the toolbox, the to-do, weather, news and note windows keep
// theirs in the settings file or the user database). The hub's widget layout
// document then puts an entry back only on the window it was written for, and
// never over a place the window's own store holds.
#include <QList>

class QObject;
class QString;
class QWidget;

// Names the window by an identity that lasts between runs; an empty id
// clears it (the window is then known by its ordinal within its class).
void setHubChildId(QWidget *window, const QString &id);
QString hubChildId(const QWidget *window);

// Marks that the window's own store gave it its place at this showing (true),
// or that it stands where the program first put it (false).
void setHubChildOwnPlace(QWidget *window, bool ownPlace);
bool hubChildHasOwnPlace(const QWidget *window);

// `child` has just joined the hub (made on it, or moved onto it): it takes
// the next place in the order the hub's windows joined it. The hub calls it
// for every child it gets.
void noteHubChildJoined(QObject *child);

// The children of `hub` in the order they joined it, whatever has been
// raised or lowered since: the ordinals of the widget layout document count
// in this order, so bringing a window to the front never hands its place to
// a sibling of its class. A child the hub never saw join goes where
// QObject::children() has it.
QList<QObject *> hubChildrenInJoinOrder(const QObject *hub);
