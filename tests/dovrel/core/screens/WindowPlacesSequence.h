#pragma once
// Seeded sequences of what happens to a program's windows, driven through the
// program's own bookkeeping of what they want (platform/gui/fit/WindowPlaces.h)
// and the book that keeps it across runs (WindowPlaceBook.h), with real
// widgets: windows of a layer that covers the virtual desktop and top-level
// windows, on fake monitors. The screens change, the user drags windows and
// pulls their edges, folds, raises, closes and opens them, the program holds
// its passes while its windows say what they want, and it restarts. After
// every step the sequence compares the program with a model it keeps itself
// (what each window should want by the user's gestures and its own code, its
// fold, the stacking):
// - "wanted": what the program holds that each window wants (its place,
//   size, scale and mark, its fold) is the model's;
// - "shown": every shown window stands exactly where a fresh fit of the
//   screens now from the model places it (platform::fitWindows): no history;
// - "held": while the passes are held, no window moves;
// after a restart (every window made again from what the book read back)
// the same.
#include "fit/WindowFitCases.h"

#include "platform/gui/fit/WindowPlaces.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace placeseq {

// What the program does at the moments of a sequence where a slip would lose
// what the user gave: the real program's, or one with a planted fault.
struct Program {
    // Its pass once the monitors were replaced (the layer resized already).
    std::function<void()> passAfterScreenChange;
    // The user lets a window go (WindowGestures: endWindowGesture).
    std::function<void(QWidget *, bool moved, bool resized)> letGo;
    // A window made again as the program starts: it wants its opening place,
    // then what the book kept for `key` (rememberPlaceAs). A top-level window
    // keeps only the places the user gave it (`onlyTheUsers`).
    std::function<void(QWidget *, const platform::WantedPlace &opening, const QString &key, bool onlyTheUsers)>
        reopen;
    // The program ends: what its windows want is written.
    std::function<void()> end;
    // The program holds its passes while its windows say what they want (a
    // change of the screens, the start); the hold's end places them.
    std::function<std::unique_ptr<platform::FitHold>()> holdPasses;
    // What a window's own code does after each step of the sequence.
    std::function<void(QWidget *)> afterStep;
};
Program realProgram();

// A rule that broke ("wanted", "shown", "held"), and how.
using fitprop::Finding;

// The sequence of `seed` (10 to 40 steps) through `program`, judged after
// every step. Stops after the first step that breaks a rule, unless
// `wholeRun`. Needs a QApplication and a data folder of the test's own: the
// book's document there is removed first.
std::vector<Finding> runSequence(std::uint64_t seed, const Program &program, bool wholeRun = false);

} // namespace placeseq
