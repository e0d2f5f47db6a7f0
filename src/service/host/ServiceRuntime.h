#pragma once
// Facts about the running service program that its operations report.

// The service program's version, as in its start log lines.
extern const char kServiceVersion[];

// True while the program runs under the service manager, false under the
// console "run" verb (the default).
bool RunningAsService();
void SetRunningAsService(bool value);
