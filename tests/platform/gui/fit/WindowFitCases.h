#pragma once
// Seeded random inputs for the window fitting's property test: screens and
// windows, and sequences of screen changes, gestures, folds and restarts
// driven through a program (the real fitting and gestures, or ones with a
// planted fault), judged after every step by WindowFitJudge.
#include "fit/WindowFitJudge.h"

#include <QString>

#include <cstdint>
#include <random>

namespace fitprop {

// Random numbers from a seed, the same on every machine.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}
    // A number from `low` to `high`, both included.
    int between(int low, int high)
    {
        const std::uint64_t span = std::uint64_t(qint64(high) - low) + 1;
        return int(low + qint64(engine_() % span));
    }
    bool chance(int percent) { return between(0, 99) < percent; }

private:
    std::mt19937_64 engine_;
};

// 1 to 4 work areas (the primary first): side by side, stacked or offset,
// with or without gaps and panels (now and then a dock that leaves a sliver),
// now and then one mirroring or overlapping another, 640x480 to 3840x2160,
// at scale 1 or 2. `small` keeps to screens of 1024x768 and less.
QVector<platform::FitArea> randomScreens(Dice &dice, bool small = false);
// The same screens whole (each one's rectangle, its work area and scale),
// no more than `most` of them.
struct RandomScreen {
    QRect screen;
    QRect work;
    double scale = 1.0;
};
QVector<RandomScreen> randomMonitorScreens(Dice &dice, bool small = false, int most = 4);
// 1 to 12 windows, lowest first, wanting places on a screen, partly off one,
// on none (near or far), across two, or near the one under them, at sizes
// from none to larger than a screen.
QVector<platform::FitWindow> randomWindows(Dice &dice, const QVector<platform::FitArea> &areas, bool crowded = false);
Layout randomLayout(std::uint64_t seed);

// Where the user drops a window shown at `from` on `areas` (`shown`: where
// the windows stand): on a screen, onto another window's strip, partly off
// a screen, or far off every one.
QPoint dropPoint(Dice &dice, const QVector<platform::FitArea> &areas, const QRect &from, const Shown &shown);
// `from` with one edge or a corner pulled by up to 400 px (a folded window:
// only its left or right edge).
QRect pulledEdge(Dice &dice, const QRect &from, bool folded);

// What a window wants as a program keeps it between runs: "x,y,w,h" and its
// scale, mark and fold.
QString wantText(const platform::FitWindow &window);
bool readWant(const QString &text, platform::FitWindow &window);

// What a sequence drives: the fitting, the gestures' rules, what a program
// does after a gesture (nothing, for the real one), and how it keeps a
// window's wanted place over a restart.
struct Program {
    Fit fit;
    std::function<platform::WantedPlace(const platform::WantedPlace &, const QRect &)> move;
    std::function<platform::WantedPlace(const platform::WantedPlace &, const QRect &, const QRect &, bool, double)> resize;
    std::function<void(QVector<platform::FitWindow> &, const Shown &, int)> afterGesture;
    std::function<QString(const platform::FitWindow &)> save;
    std::function<bool(const QString &, platform::FitWindow &)> load;
};
Program realProgram();

// A rule that broke, and how.
struct Finding {
    std::string rule;
    std::string text;
};

// Every rule of WindowFitJudge on `layout` as `fit` places it; with
// `firstOnly`, only the first finding.
std::vector<Finding> judgeLayout(const Layout &layout, const Fit &fit, const std::string &where, bool firstOnly);

// Sees each step of a sequence (for pictures): its number, what happened,
// the screen and what the program shows.
using StepWatch = std::function<void(int, const std::string &, const Layout &, const Shown &)>;

// The screen sequence of `seed`: windows opened on the first of 2 to 6
// screens, then screen changes (and back), drags, pulled edges, folds,
// raises and restarts, every rule judged after each step. Stops after the
// first step that breaks a rule, unless `wholeRun`.
std::vector<Finding> runSequence(std::uint64_t seed, const Program &program, bool wholeRun = false,
                                 const StepWatch &watch = {});

} // namespace fitprop
