// The program's own bookkeeping of what its windows want, and the book that
// keeps it across runs, over seeded sequences of screen changes, gestures,
// folds, raises, holds and restarts with real widgets (WindowPlacesSequence.h):
// after every step each window wants what the model says and stands where a
// fresh fit of the screens places it. Each rule is shown to catch a planted
// fault. A failing seed prints itself; kept in window-places-seeds.txt beside
// this file it is replayed on every run (fit/FitSeeds.h: DV_FIT_SEEDS runs
// other seeds).
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "fit/FitSeeds.h"
#include "screens/WindowPlacesSequence.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace placeseq_test {

using platform::WantedPlace;

// The first seeds run by default: with the kept ones, a few seconds on a
// busy machine.
constexpr std::uint64_t kSequenceSeeds = 300;
constexpr int kMostFailuresShown = 10;

std::string seedsFile() { return dvtest::sourceDir() + "/tests/dovrel/core/screens/window-places-seeds.txt"; }

const char *const kKeepIt =
    "\n(keep the seed in tests/dovrel/core/screens/window-places-seeds.txt with a note of what it found)";

// Each case reads and writes the book in its own data folder.
class WindowPlacesSequenceTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        resetWindowPlaceBookForTest();
    }
    void TearDown() override
    {
        resetWindowPlaceBookForTest();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
};

TEST_F(WindowPlacesSequenceTest, EveryStepLeavesWhatTheUserGaveAndAFreshFit)
{
    int failures = 0;
    for (std::uint64_t seed : fitprop::seedsToRun(seedsFile(), kSequenceSeeds)) {
        for (const fitprop::Finding &f : placeseq::runSequence(seed, placeseq::realProgram())) {
            ADD_FAILURE() << "[" << f.rule << "] " << f.text << kKeepIt;
            ++failures;
        }
        if (failures >= kMostFailuresShown) {
            break;
        }
    }
}

QRect standsAt(const QWidget *window)
{
    return window->isWindow() ? window->frameGeometry() : platform::globalFromParent(window, window->geometry());
}

// A fault planted in the program, and the rule that must catch it.
struct Plant {
    const char *name;
    const char *rule;
    std::function<void(placeseq::Program &)> plant;
};

const std::vector<Plant> &plants()
{
    static const std::vector<Plant> all{
        {"a window's code keeps where it stands as what it wants", "wanted",
         [](placeseq::Program &p) {
             p.afterStep = [](QWidget *window) {
                 WantedPlace wanted = platform::wantedPlace(window);
                 if (!window->isWindow() && wanted.rect != standsAt(window)) {
                     wanted.rect = standsAt(window);
                     platform::setWantedPlace(window, wanted);
                 }
             };
         }},
        {"a gesture's end keeps the size the window shows", "wanted",
         [](placeseq::Program &p) {
             p.letGo = [](QWidget *window, bool moved, bool resized) {
                 const QRect shown = standsAt(window);
                 platform::endWindowGesture(window, moved, resized);
                 WantedPlace wanted = platform::wantedPlace(window);
                 if ((moved || resized) && wanted.rect.size() != shown.size()) {
                     wanted.rect.setSize(shown.size());
                     platform::setWantedPlace(window, wanted);
                 }
             };
         }},
        {"a restart drops the user's mark", "wanted",
         [](placeseq::Program &p) {
             const auto reopen = p.reopen;
             p.reopen = [reopen](QWidget *window, const WantedPlace &opening, const QString &key, bool onlyTheUsers) {
                 reopen(window, opening, key, onlyTheUsers);
                 WantedPlace wanted = platform::wantedPlace(window);
                 if (wanted.byUser) {
                     wanted.byUser = false;
                     platform::setWantedPlace(window, wanted);
                 }
             };
         }},
        {"the program ends without writing what its windows want", "wanted",
         [](placeseq::Program &p) { p.end = [] {}; }},
        {"no pass after the screens change", "shown", [](placeseq::Program &p) { p.passAfterScreenChange = [] {}; }},
        {"a hold that ends without a pass", "shown",
         [](placeseq::Program &p) {
             p.holdPasses = [] {
                 auto hold = std::make_unique<platform::FitHold>();
                 hold->letGoQuietly();
                 return hold;
             };
         }},
        {"the passes not held while the windows say what they want", "held",
         [](placeseq::Program &p) { p.holdPasses = [] { return std::unique_ptr<platform::FitHold>(); }; }},
    };
    return all;
}

void PrintTo(const Plant &plant, std::ostream *os) { *os << plant.rule; }

class PlantedPlaceFault : public WindowPlacesSequenceTest, public ::testing::WithParamInterface<Plant> {};

// Each planted fault is caught by the rule it breaks within the seeds run.
TEST_P(PlantedPlaceFault, IsCaught)
{
    const Plant &plant = GetParam();
    placeseq::Program program = placeseq::realProgram();
    plant.plant(program);
    fitprop::expectPlantCaught(plant.name, plant.rule, fitprop::seedRange(kSequenceSeeds),
                               [&program](std::uint64_t seed) { return placeseq::runSequence(seed, program, true); });
}

std::string plantTestName(const ::testing::TestParamInfo<Plant> &info)
{
    return fitprop::plantTestName(info.index, info.param.name);
}

INSTANTIATE_TEST_SUITE_P(WindowPlaces, PlantedPlaceFault, ::testing::ValuesIn(plants()), plantTestName);

} // namespace placeseq_test
