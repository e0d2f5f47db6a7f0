#pragma once
// What callers cause in the service log, limited per user: in each minute a
// uid gets a few lines (bad frames, unknown or refused operations, results);
// past that its lines are counted instead, and the count is written once the
// minute is over. Root and the service's own user are not limited. A change
// that ran is recorded apart from this (WriteSvcAudit, never limited); a
// change that was asked for and failed or was refused is recorded in the
// audit within the same budget (WriteCallerAudit), and what is left out is
// written to the audit as a count.
#include <cstdint>
#include <string>

// Lines of one uid per minute.
constexpr int kCallerLogLinesPerMinute = 30;
constexpr std::int64_t kCallerLogWindowMs = 60000;

// Formats and writes one line for the caller `uid` when its budget allows.
void WriteCallerLog(std::uint32_t uid, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
// The same for a message made already (a caller's text with a NUL in it).
void WriteCallerLogText(std::uint32_t uid, int level, const std::string &message);

// Formats and writes one line of the audit for the caller `uid` when its
// budget allows; otherwise counts it for the audit's count line.
void WriteCallerAudit(std::uint32_t uid, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Marks the calling thread as working for the caller `uid` while the scope
// lives: the lines it writes with WriteOpLog are then that caller's.
class CallerLogScope {
public:
    explicit CallerLogScope(std::uint32_t uid);
    ~CallerLogScope();
    CallerLogScope(const CallerLogScope &) = delete;
    CallerLogScope &operator=(const CallerLogScope &) = delete;

private:
    bool hadCaller_;
    std::uint32_t previousUid_;
};

// A line an operation writes: the current caller's (see CallerLogScope),
// not limited outside such a scope.
void WriteOpLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void WriteOpLogText(int level, const std::string &message);

// Writes the counts of dropped lines of the minutes that are over (every
// count with `all`) and forgets them: the log's to the log, the audit's to
// the audit; the count of refusal records the audit could not take
// (FlushLostAuditCount); and the counts of the bounded lines
// (FlushBoundedLines).
void FlushCallerLogCounts(bool all = false);

// Forgets every uid and sets the window and the lines per window (tests);
// 0 restores the defaults.
void ResetCallerLog(std::int64_t windowMs = 0, int linesPerWindow = 0);
