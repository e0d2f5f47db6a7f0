#pragma once
// A program whose output streams outlive their reader: it is started by
// another program that reads its standard output or error through a pipe and
// may end first (a preview started from the screen saver's settings, a
// document handed over by the desktop), and by default the kernel ends a
// process that writes to a pipe nobody reads. Each of our programs calls this
// first thing in main, so such a write fails with EPIPE and the program goes
// on. Children get the default action back before their exec
// (resetSignalsForExec).
namespace platform {

void ignoreBrokenPipes();

} // namespace platform
