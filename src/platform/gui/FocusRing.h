#pragma once
// The keyboard focus made visible in every window of a program: a ring drawn
// along the inside edge of the control that has the focus (round the label
// of a check or radio box, clear of its indicator), whatever its
// style sheet does (many sheets draw no focus at all, or "outline: none").
// The ring follows the focus from control to control once a key moved it
// (Tab, Shift+Tab, a shortcut); it is left out while the user works with the
// mouse (from a click on) and comes back with the next Tab. GUI thread only.
class QWidget;

namespace platform {

// Installs (once) the ring for the whole application. Every program with
// windows calls it after making its application object.
void installFocusRing();
// Removes it again (tests).
void uninstallFocusRing();

// The controls the ring marks: buttons, check and radio boxes, line edits,
// spin boxes, combo boxes, sliders, item views and text editors that take the
// focus by keyboard, unless `optOutOfFocusRing` was called on them or one of
// their parents.
bool takesFocusRing(const QWidget *widget);
// For a control that shows its focus in a way of its own (a note's body shows
// its caret): the ring leaves it and its children alone.
void optOutOfFocusRing(QWidget *widget);

// The ring's widget while it marks `widget`, else null (tests).
QWidget *focusRingOf(const QWidget *widget);

} // namespace platform
