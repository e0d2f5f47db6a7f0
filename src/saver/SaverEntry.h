#pragma once
// The screen saver's process entry: prepares the process, reads the command
// line, runs one mode and returns the process exit code (8 bits).
namespace vx {

int RunSaverEntry(int argc, char **argv);

} // namespace vx
