#pragma once
// The user's own gestures on the windows, as the fitting must know them: a
// left press on a window of the desktop window (a box, the toolbox, a note,
// the to-do, weather and news windows) or on a window of its own (the
// settings centre, the cleaning window) takes hold of it
// (platform::beginWindowGesture); the release lets it go where the user left
// it (platform::endWindowGesture: what the window wants from now on), before
// the window's own code hears of the release, so that what it stores is that
// place. A gesture another loop swallowed the release of (a drag and drop)
// ends once no button is held.
// GUI thread only.

// Installs the watch on the application, once.
void installWindowGestureWatch();
// Takes it back (tests).
void uninstallWindowGestureWatch();
