#pragma once
// Installing and removing the privileged service: the service program
// beside the desktop program is run elevated (one authentication prompt)
// with "install --client <own path>" or "uninstall", and waited for up to
// 60 s. Both block the calling thread; the settings centre calls them on the
// GUI thread. Error texts are for the user.
#include "platform/Error.h"

#include <QString>

#include <string>
#include <vector>

// The service program in the desktop program's folder; "" when the own path
// is unknown.
QString serviceExePath();

// True when the service program ran and ended with exit code 0.
bool installService(QString *error = nullptr);
bool uninstallService(QString *error = nullptr);

// How the service program is started elevated (platform::runElevated's
// contract). Tests replace it; nullptr restores the real one.
using ElevatedLauncher = platform::Error (*)(const std::string &program, const std::vector<std::string> &args,
                                             int timeoutMs, int &exitCode);
void setElevatedLauncher(ElevatedLauncher launcher);

// The folder the service program is looked for in (default: the running
// program's folder). Tests point it at the build's program folder; ""
// restores the default.
void setServiceProgramFolder(const QString &folder);
