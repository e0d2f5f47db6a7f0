#pragma once
// Stand-ins for parts of the program that are not built yet log each call
// here: one "[seam] " line in the app category of the diagnostics log.
#include <QString>

void logSeamCall(const QString &text);
