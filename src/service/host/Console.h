#pragma once
// Console output of the service program's verbs.
#include "platform/Error.h"

// printf-style output to standard output, flushed at once. Output longer
// than 2048 bytes is cut (never inside a UTF-8 character).
void ConsolePrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The process exit status for a result code. A POSIX exit status holds 0..255:
// codes in that range are kept, larger Windows numbers become 255 (the
// console line always carries the full number).
int ExitCodeFor(platform::Error code);
