#pragma once
// The service program's diagnostic log: one UTF-8 text file per local day,
// "svc-YYYYMMDD.log", in <program data>/DovrelSvc/logs, where the program-data
// folder is $ProgramData when it is set and shorter than 260 bytes, else the
// machine state folder (/var/lib/dovrel). Every line is
// "HH:MM:SS.mmm [LEVEL] [tTID] message\r\n"; a line is on disk when
// WriteSvcLog returns. Writes of all threads are serialised. A message is
// always one line with one reading: the whole message is escaped once when it
// is written (see EscapeLogText), so callers pass what they log as it is. A day's
// file that would grow past its cap is rotated: it becomes
// "svc-YYYYMMDD.1.log" (the older ones move up to .2, .3; the oldest goes).
// The record of what changed the system is a file of its own beside it,
// "audit-YYYYMMDD.log", in the same line format, rotated on its own at the
// same cap but never dropped: every part of a day's audit is kept
// ("audit-YYYYMMDD.1.log" is the newest part before the current file), so
// nothing can rotate the record of a change away within its day.
#include "platform/Error.h"

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <string>

enum SvcLogLevel { kSvcLogInfo = 0, kSvcLogWarn = 1, kSvcLogError = 2 };

// Formats and appends one line. Level 1 is "WARN ", 2 "ERROR", anything else
// "INFO ". Never fails towards the caller: a line whose file cannot be
// opened is dropped.
void WriteSvcLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same for a message made already: a caller's text with a NUL in it
// keeps what follows the NUL (printf's %s would end there).
void WriteSvcLogText(int level, const std::string &message);

// Formats and appends one line to the day's record of what changed the
// system (level INFO): who asked, which operation on what, and its result.
// The audit's lines are made of fields whose values the caller has escaped
// already (EscapeLogText, QuoteLogText); only control characters are escaped
// here. A record the audit file cannot take (its file replaced by a folder, a
// full disk) goes to the system log instead (SendToSystemLog), and when that
// cannot take it either, to the diagnostic log at ERROR, every one of them.
void WriteSvcAudit(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes one record of the audit as WriteSvcAudit does, without the last
// fallback: kOk when the audit file or the system log has it, else the audit
// file's error. A change is made only when the record of it is kept so.
platform::Error KeepSvcAuditRecord(const std::string &line);

// The same for a record of a change that was refused or failed. One that
// neither the audit nor the system log can take is written to the
// diagnostic log once a minute at most; the others are counted, and the
// count is written with the next such line or by FlushLostAuditCount,
// whichever comes first.
void WriteSvcAuditOfRefusal(const std::string &message);

// The system log (syslog, which the journal takes on systemd machines):
// one datagram "<PRI>Mmm dd hh:mm:ss dovrel_svc[pid]: text" to its socket,
// /dev/log unless replaced. True when the socket took the whole message.
// Audit records go with the facility authpriv, level notice; the lines of
// the diagnostic log that its file cannot take with the facility daemon.
bool SendToSystemLog(int priority, const std::string &text);
// True when the system log's socket at `path` may be told the service's
// records: the folder that holds the name and the folders of what it leads
// to are written by root alone (PathTrustedForService), and what it leads
// to is a socket of root's (the journal's /dev/log is a link into
// /run/systemd/journal/). SendToSystemLog sends nothing to any other.
bool SystemLogSocketTrusted(const std::string &path);
// Replaces the system log's socket (tests); "" restores /dev/log.
void SetSystemLogSocket(const std::string &path);
constexpr int kSyslogAuditPriority = (10 << 3) | 5; // authpriv.notice

// Writes the count of refusal records the audit lost and that no line has
// said yet, and forgets it (the service's flush loop calls this).
void FlushLostAuditCount();

// The text made safe for one log line, with one reading: a backslash is
// written as "\\"; NUL, carriage return, line feed, tab and the other
// control characters as "\0", "\r", "\n", "\t" and "\xNN"; the C1
// controls, the line and paragraph separators (U+2028, U+2029) and the
// bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) and the characters that show
// nothing (U+00AD, U+200B-U+200D, U+2060-U+2064, U+FEFF, the fillers,
// variation selectors and tags) as "\uNNNN" ("\UNNNNNNNN" past U+FFFF); each byte that is not
// part of valid UTF-8 as "\xNN". Other text stays as it is, so a caller's
// literal "\0" reads "\\0" and never as a NUL.
std::string EscapeLogText(const std::string &text);

// The text as one quoted field value: '"', the text escaped as above with a
// double quote written as '\"', and '"'. When the escaped text would pass
// `maxBytes`, it is cut before the first escape or character that does not
// fit (never inside one) and "…" follows the closing quote.
std::string QuoteLogText(const std::string &text, std::size_t maxBytes = std::string::npos);

// Sends every line of the diagnostic log to standard error instead of its
// file (the console verbs that only read: they create no file).
void SetSvcLogToStandardError(bool on);

// A day's log file (and a day's audit file) is rotated before it passes
// 8 MiB; 3 rotated log files are kept, and every rotated audit file.
constexpr std::uint64_t kSvcLogMaxBytes = 8u * 1024u * 1024u;
constexpr int kSvcLogKeptFiles = 3;
// Replaces the cap and the number of kept log files (tests); 0 restores both.
void SetSvcLogLimits(std::uint64_t maxBytes, int keptFiles);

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
// the environment (used when the environment changes, e.g. between tests),
// and the lines the system log took in the current minute.
void ResetSvcLogDir();

// The clock the log reads; the system clock unless replaced (nullptr restores it).
using SvcLogClock = std::chrono::system_clock::time_point (*)();
void SetSvcLogClock(SvcLogClock clock);
