#pragma once
// The service program's diagnostic log: one UTF-8 text file per local day,
// "svc-YYYYMMDD.log", in <program data>/DovrelSvc/logs, where the program-data
// folder is $ProgramData when it is set and shorter than 260 bytes, else the
// machine state folder (/var/lib/dovrel). Every line is
// "HH:MM:SS.mmm [LEVEL] [tTID] message\r\n"; a line is on disk when
// WriteSvcLog returns. Writes of all threads are serialised.
#include "platform/Error.h"

#include <chrono>
#include <cstdarg>
#include <string>

enum SvcLogLevel { kSvcLogInfo = 0, kSvcLogWarn = 1, kSvcLogError = 2 };

// Formats and appends one line. Level 1 is "WARN ", 2 "ERROR", anything else
// "INFO ". Never fails towards the caller: a line whose file cannot be
// opened is dropped.
void WriteSvcLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The service's program-data folder: $ProgramData when it is set and shorter
// than 260 bytes, else the machine state folder. Read from the environment on
// every call.
std::string GetSvcProgramDataDir();

// The log folder. Computed and created on the first call of the process
// (a failed creation is not retried); the same path afterwards.
std::string GetSvcLogDir();

// " (err=N: message)" for a Windows error number, or " (err=N)" when there is
// no message for it. 0 means the calling thread's last error.
std::string Win32ErrorText(platform::Error code);

// printf-style formatting into a string of any length.
std::string FormatText(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

// Forgets the computed folder so that the next write computes it again from
// the environment (used when the environment changes, e.g. between tests).
void ResetSvcLogDir();

// The clock the log reads; the system clock unless replaced (nullptr restores it).
using SvcLogClock = std::chrono::system_clock::time_point (*)();
void SetSvcLogClock(SvcLogClock clock);
