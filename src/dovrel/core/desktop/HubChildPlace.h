#pragma once
// What a floating window on the hub tells the widget layout about itself:
// who it is, when its class has several windows that come and go in any
// order (a note by its id), and whether a store of its own already gave it
// its place (the toolbox, the to-do, weather, news and note windows keep
// theirs in the settings file or the user database). The hub's widget layout
// document then puts an entry back only on the window it was written for, and
// never over a place the window's own store holds.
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
