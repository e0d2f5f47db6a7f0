#pragma once
// Planted faults: fittings, gestures and programs that each break one rule
// the way a real slip would, so the property test can show that its judge
// catches every one of them within the seeds it runs.
#include "fit/WindowFitCases.h"

#include <ostream>

namespace fitprop {

struct Plant {
    const char *name; // the fault, as a user would see it
    const char *rule; // the rule of WindowFitJudge that must catch it
    Fit fit;          // a planted fitting judged on random layouts, or
    std::function<Program()> program; // a planted program driven through screen sequences
};

const std::vector<Plant> &plants();

// A plant in a test's name: the rule it breaks.
inline void PrintTo(const Plant &plant, std::ostream *os) { *os << plant.rule; }

} // namespace fitprop
