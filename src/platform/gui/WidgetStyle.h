#pragma once
// Styles of the program's own given to widgets. Qt keeps using a widget's
// style, and the style-sheet style built on it (which forwards its events to
// it), until the widget and every child of it are gone: a child that holds the
// keyboard focus when it is destroyed hands a focus-out event to its style.
// A style owned as a child of the widget it styles is destroyed among that
// widget's children, before the others, so the event would reach a destroyed
// object. A style given here lives until its owner is wholly gone.
//
// The owner is told of its end (QObject::destroyed) once its children are gone.

class QObject;
class QStyle;
class QWidget;

// Gives `widget` the style and keeps the style alive until `widget` has been
// destroyed with all its children.
void setStyleForLife(QWidget *widget, QStyle *style);

// Keeps `style` (shared by widgets under `owner`) alive until `owner` has been
// destroyed with all its children, and deletes it then. It is a child of the
// application object meanwhile (deleted with it, should the owner outlive it).
void keepStyleUntilGone(QStyle *style, QObject *owner);
