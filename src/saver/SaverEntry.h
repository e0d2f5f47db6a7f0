#pragma once
// The screen saver's process entry: prepares the process, reads the command
// line, runs one mode and returns the process exit code (8 bits).
class QApplication;

namespace vx {

int RunSaverEntry(int argc, char **argv);

// What the entry does to its application object before any window: the run
// ends by its own decision, not with its last window, and the toolkit's stock
// texts (the boxes' buttons) are Chinese like the saver's own.
void PrepareSaverApplication(QApplication &app);

} // namespace vx
