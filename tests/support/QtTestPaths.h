#pragma once
// The folders of support/TestPaths.h as QStrings, for Qt tests.
#include "support/TestPaths.h"

#include <QString>

namespace dvtest {

inline QString qSourceDir() { return QString::fromStdString(sourceDir()); }
inline QString qBuildDir() { return QString::fromStdString(buildDir()); }
inline QString qBinDir() { return QString::fromStdString(binDir()); }
inline QString qShotsDir() { return QString::fromStdString(shotsDir()); }

} // namespace dvtest
