#pragma once
// The updater's daily log: "logs/update-YYYYMMDD.log" in the work folder,
// UTF-16LE lines without a byte-order mark, each ended by CR LF. Every line
// also goes to the debug output. Logging never fails its caller.
#include <ctime>
#include <functional>
#include <string>

namespace update_engine {

// <local application data>/Dovrel/Update/logs, or the temp folder itself when
// there is no such folder. Looked up once per process.
std::string defaultLogDir();

// Sets the log file to <workDir>/logs/update-<today>.log (or the default log
// folder when workDir is empty) and creates the folder. The file itself is
// created by the first line. The date stays fixed for the rest of the run.
void openDailyLog(const std::string &workDir);

// Stops writing to a file; later lines reach only the debug output.
void closeDailyLog();

// The current log file, "" before openDailyLog.
std::string currentLogPath();

// Writes one line at `level` ("WARN", "ERROR"); the message is printf-formatted
// and cut to 4095 UTF-16 code units.
void logLine(const char *level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// One line in its file form: "YYYY-MM-DD HH:MM:SS.mmm [LEVEL] message\r\n" as
// UTF-16LE bytes.
std::string buildLogLine(const std::tm &local, int millis, const std::string &level, const std::string &message);

// Where lines go besides the file (UTF-8 text, no line end). Default: stderr.
// An empty function restores the default.
using DebugOutput = std::function<void(const std::string &line)>;
void setDebugOutput(DebugOutput sink);

} // namespace update_engine
