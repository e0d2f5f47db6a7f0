#pragma once
// The screen saver's opt-in diagnostic log. Off unless VX_SAVER_LOG starts
// with "1" (decided once per process); VX_SAVER_LOGPATH names the file, else
// $XDG_DATA_HOME/VXGlimra/saver.log, else Glimra.log in the private runtime
// folder. The log is never written through a link nor into another user's file.
// Lines are UTF-16LE without a byte-order mark, one append per line.
#include <string>

namespace vx {

// printf-style, UTF-8 format and arguments. Never fails visibly.
void SaverLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The file the next line goes to.
std::string GetSaverLogPath();

// Builds one log line ("[hh:mm:ss.mmm][pid N] message\r\n", cut to 2303
// characters) from a message already cut to 2047 characters.
std::u16string FormatSaverLogLine(const std::string &message, int hour, int minute, int second, int milli,
                                  unsigned long pid);

// Whether the log is on (the switch is read on the first call).
bool SaverLogEnabled();

// The switch rule alone: on when the value starts with the digit 1.
bool SaverLogSwitchOn(const char *value);

} // namespace vx
