#pragma once
// How the service program installs itself.
#include "platform/process/ServiceControl.h"

#include <string>

extern const char kServiceName[];        // "DovrelSvc"
extern const char kServiceDisplayName[];
extern const char kServiceDescription[];

// The configuration the install verb records for the program at `exePath`:
// "serve" as its argument, automatic start with delay, restart after 5 s and
// 15 s on the first two failures within a day, nothing after that.
platform::ServiceConfig BuildServiceConfig(const std::string &exePath);
