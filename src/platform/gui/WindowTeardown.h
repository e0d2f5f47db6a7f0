#pragma once
// Before a program deletes its windows at the end: what is open in them is
// closed while every window is still whole, so that no event of that ending
// (a focus change, a popup's close, a released grab) is delivered while the
// window tree is torn down, into an object half destroyed.

// Closes the open popups (menus, combo lists, completers), releases the mouse
// and keyboard grabs and takes the keyboard focus away from whatever widget
// holds it. GUI thread; harmless without an application object.
void quiesceWidgetsForTeardown();
