#pragma once
// Turns a cleaning rule into the concrete, existing paths it may touch.
#include "dovrel/clean/CleanRules.h"

#include <QSet>
#include <QStringList>

namespace dvclean {

struct ResolvedRule {
    CleanRule rule;
    QStringList paths;  // normalized, existing, in the order found, no duplicates
    QStringList errors; // unusable roots and refused paths, in the order met
};

ResolvedRule resolveRule(const CleanRule &rule);

} // namespace dvclean
