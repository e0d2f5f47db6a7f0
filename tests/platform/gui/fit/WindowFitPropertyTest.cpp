// The window fitting against an outside judge (WindowFitJudge.h) over seeded
// random layouts and screen sequences: every rule after every step, no
// history, the user's gestures; each rule shown to catch a planted fault
// (WindowFitPlants.h). A failing seed prints itself; kept in
// window-fit-seeds.txt beside this file it is replayed on every run
// (FitSeeds.h: DV_FIT_SEEDS runs other seeds).
#include "fit/FitSeeds.h"
#include "fit/WindowFitCases.h"
#include "fit/WindowFitJudge.h"
#include "fit/WindowFitPlants.h"
#include "support/TestPaths.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>


namespace fitprop_test {

using namespace fitprop;
using platform::FitArea;
using platform::FitWindow;
using platform::WantedPlace;

// The first seeds run by default: all of them, with the kept ones, take a
// few seconds on a busy machine.
constexpr std::uint64_t kLayoutSeeds = 2000;
constexpr std::uint64_t kSequenceSeeds = 300;
constexpr int kMostFailuresShown = 10;

std::string seedsFile() { return dvtest::sourceDir() + "/tests/platform/gui/fit/window-fit-seeds.txt"; }

std::vector<std::uint64_t> seedsToRun(std::uint64_t count) { return fitprop::seedsToRun(seedsFile(), count); }

Fit realFit()
{
    return [](const QVector<FitArea> &areas, const QVector<FitWindow> &windows) {
        return platform::fitWindows(areas, windows);
    };
}

std::string seedText(std::uint64_t seed) { return "seed " + std::to_string(seed); }

const char *const kKeepIt = "\n(keep the seed in tests/platform/gui/fit/window-fit-seeds.txt with a note of what it found)";

TEST(WindowFitProperty, RandomLayoutsKeepEveryRule)
{
    int failures = 0;
    for (std::uint64_t seed : seedsToRun(kLayoutSeeds)) {
        for (const Finding &f : judgeLayout(randomLayout(seed), realFit(), seedText(seed), true)) {
            ADD_FAILURE() << "[" << f.rule << "] " << f.text << kKeepIt;
            ++failures;
        }
        if (failures >= kMostFailuresShown) {
            break;
        }
    }
}

TEST(WindowFitProperty, ScreenSequencesKeepEveryRuleWithNoHistory)
{
    int failures = 0;
    for (std::uint64_t seed : seedsToRun(kSequenceSeeds)) {
        for (const Finding &f : runSequence(seed, realProgram())) {
            ADD_FAILURE() << "[" << f.rule << "] " << f.text << kKeepIt;
            ++failures;
        }
        if (failures >= kMostFailuresShown) {
            break;
        }
    }
}

// A drag and a pulled edge, each judged on its own over random wanted places,
// shown rectangles, pulls and scales.
TEST(WindowFitProperty, GesturesKeepWhatTheUserGave)
{
    Dice dice(158);
    const double scales[] = {0.0, 1.0, 2.0};
    for (int k = 0; k < 3000; ++k) {
        WantedPlace wanted;
        wanted.rect = QRect(dice.between(-3000, 5000), dice.between(-2000, 3000), dice.between(1, 4000), dice.between(1, 2400));
        wanted.scale = scales[dice.between(0, 2)];
        wanted.byUser = dice.chance(50);
        const QRect shown(dice.between(-3000, 5000), dice.between(-2000, 3000), dice.between(1, 3840), dice.between(1, 2160));
        QRect pulled = shown;
        if (dice.chance(60)) {
            pulled.setLeft(pulled.left() + dice.between(-300, std::min(300, shown.width() - 1)));
        }
        if (dice.chance(60)) {
            pulled.setBottom(pulled.bottom() + dice.between(-std::min(300, shown.height() - 1), 300));
        }
        const bool folded = dice.chance(40);
        const double scale = scales[dice.between(1, 2)];
        const std::string where = "case " + std::to_string(k);
        EXPECT_EQ(checkGesture("the drag", judgedMove(wanted, shown), platform::movedByUser(wanted, shown), where), "");
        EXPECT_EQ(checkGesture("the pull of an edge", judgedResize(wanted, shown, pulled, folded, scale),
                               platform::resizedByUser(wanted, shown, pulled, folded, scale), where),
                  "");
    }
}

// What the pull of one edge makes of a window the screen shows cut: the
// axis pulled takes the size shown, the other keeps what the window wanted.
TEST(WindowFitProperty, APullKeepsTheExtentItLeft)
{
    struct Case {
        WantedPlace wanted;
        QRect before;
        QRect after;
        bool folded;
        double scale;
        QRect expected;
    };
    const Case cases[] = {
        // hanging near the bottom, cut to 380 of its 600, widened: it keeps 600
        {{QRect(100, 700, 400, 600), 1.0, false}, QRect(100, 700, 400, 380), QRect(100, 700, 500, 380), false, 1.0,
         QRect(100, 700, 500, 600)},
        // 1400x900 cut to 1280x720 by the screen, narrowed: it keeps 900
        {{QRect(0, 0, 1400, 900), 1.0, false}, QRect(0, 0, 1280, 720), QRect(280, 0, 1000, 720), false, 1.0,
         QRect(280, 0, 1000, 900)},
        // the same, pulled at the bottom-right corner: both as shown
        {{QRect(0, 0, 1400, 900), 1.0, false}, QRect(0, 0, 1280, 720), QRect(0, 0, 1100, 600), false, 1.0,
         QRect(0, 0, 1100, 600)},
        // folded on a screen at scale 2, widened there: it unfolds to its
        // height carried to scale 2
        {{QRect(100, 100, 400, 300), 1.0, false}, QRect(100, 100, 800, 60), QRect(80, 100, 900, 60), true, 2.0,
         QRect(80, 100, 900, 600)},
        // a window that does not scale keeps its height as it is
        {{QRect(100, 100, 400, 300), 0.0, true}, QRect(100, 100, 400, 300), QRect(100, 100, 400, 250), false, 2.0,
         QRect(100, 100, 400, 250)},
    };
    for (const Case &c : cases) {
        const WantedPlace got = platform::resizedByUser(c.wanted, c.before, c.after, c.folded, c.scale);
        EXPECT_EQ(got.rect, c.expected) << rectText(c.after);
        EXPECT_EQ(got.scale, c.wanted.scale > 0 ? c.scale : 0.0);
        EXPECT_TRUE(got.byUser);
    }
}

class PlantedFault : public ::testing::TestWithParam<Plant> {};

// Each planted fault is caught by the rule it breaks within the seeds run.
TEST_P(PlantedFault, IsCaught)
{
    const Plant &plant = GetParam();
    const bool layouts = bool(plant.fit);
    const auto run = [&plant, layouts](std::uint64_t seed) -> std::vector<Finding> {
        if (!layouts) {
            return runSequence(seed, plant.program(), true);
        }
        const std::string where = seedText(seed) + " with the fault planted";
        const Layout layout = randomLayout(seed);
        if (std::string(plant.rule) == "deterministic") {
            return {{plant.rule, checkDeterministic(layout, plant.fit, where)}};
        }
        const Shown shown = plant.fit(layout.areas, layout.windows);
        std::vector<Finding> found;
        for (const LayoutRule &rule : layoutRules()) {
            if (std::string(rule.name) == plant.rule) {
                found.push_back({rule.name, rule.check(layout, shown, where)});
            }
        }
        return found;
    };
    expectPlantCaught(plant.name, plant.rule, seedRange(layouts ? kLayoutSeeds : kSequenceSeeds), run);
}

std::string plantTestName(const ::testing::TestParamInfo<Plant> &info)
{
    return fitprop::plantTestName(info.index, info.param.name);
}

INSTANTIATE_TEST_SUITE_P(WindowFit, PlantedFault, ::testing::ValuesIn(plants()), plantTestName);

// A picture of a fitted layout: the work areas, each window where it shows
// (its strip darker, its handles yellow, its number, "folded", "user" for a
// place the user gave) and, dashed, where it wanted to be.
QImage pictureOf(const Layout &layout, const Shown &shown, const std::string &caption)
{
    QRect world;
    for (const FitArea &a : layout.areas) {
        world |= a.work;
    }
    world.adjust(-60, -60, 60, 60);
    const double zoom = std::min(1.0, std::min(1400.0 / world.width(), 900.0 / world.height()));
    QImage image(int(world.width() * zoom), int(world.height() * zoom) + 24, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 48));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::white);
    p.drawText(QRect(6, 2, image.width() - 12, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(caption));
    p.translate(0, 24);
    p.scale(zoom, zoom);
    p.translate(-world.topLeft());
    QFont font = p.font();
    font.setPixelSize(int(18 / zoom));
    p.setFont(font);
    for (const FitArea &a : layout.areas) {
        p.fillRect(a.work, QColor(72, 84, 104));
    }
    for (int i = 0; i < shown.size(); ++i) {
        const FitWindow &w = layout.windows[i];
        const QColor colour = QColor::fromHsv((i * 47) % 360, 140, 220);
        const QRect &r = shown[i].rect;
        p.fillRect(r, colour);
        p.fillRect(platform::stripOf(w, shown[i]), colour.darker(170));
        for (const QRect &h : platform::handlesOf(w, shown[i])) {
            p.fillRect(h, QColor(250, 220, 60));
        }
        p.setPen(QPen(Qt::black, 1 / zoom));
        p.drawRect(r);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("%1%2%3").arg(i).arg(w.folded ? QStringLiteral(" folded") : QString())
                       .arg(w.byUser ? QStringLiteral(" user") : QString()));
        if (w.wanted.topLeft() != r.topLeft()) {
            p.setPen(QPen(colour.lighter(130), 2 / zoom, Qt::DashLine));
            p.drawRect(QRect(w.wanted.topLeft(), r.size()));
            p.drawLine(w.wanted.topLeft(), r.topLeft());
        }
    }
    for (int a = 0; a < layout.areas.size(); ++a) { // the areas' edges above all
        p.setPen(QPen(QColor(200, 210, 230), 2 / zoom));
        p.drawRect(layout.areas[a].work);
        p.drawText(layout.areas[a].work.adjusted(8, 0, -8, -6), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("area %1 @%2").arg(a).arg(layout.areas[a].scale));
    }
    p.end();
    return image;
}

bool savePicture(const QImage &image, const std::string &name)
{
    return image.save(QString::fromStdString(dvtest::shotsDir() + "/" + name));
}

// Pictures of a few layouts and of one sequence's steps, for a reader to see
// the fitting at work: several screens, a crowded small screen, a sequence.
TEST(WindowFitProperty, PicturesOfLayoutsAndASequence)
{
    int saved = 0;
    bool crowdedSaved = false;
    bool wideSaved = false;
    for (std::uint64_t seed = 0; seed < 200 && saved < 4; ++seed) {
        const Layout layout = randomLayout(seed);
        const Shown shown = platform::fitWindows(layout.areas, layout.windows);
        const bool wide = layout.areas.size() >= 3 && layout.windows.size() >= 8;
        const bool crowded = layout.areas.size() == 1 && layout.windows.size() >= 8 &&
                             layout.areas.first().work.width() <= 1024;
        if ((wide && !wideSaved) || (crowded && !crowdedSaved) || seed < 2) {
            const std::string name = "window-fit-layout-seed-" + std::to_string(seed) + ".png";
            EXPECT_TRUE(savePicture(pictureOf(layout, shown, seedText(seed)), name)) << name;
            wideSaved = wideSaved || wide;
            crowdedSaved = crowdedSaved || crowded;
            ++saved;
        }
    }
    const std::uint64_t sequenceSeed = 7;
    const std::vector<Finding> found =
        runSequence(sequenceSeed, realProgram(), false, [&](int step, const std::string &what, const Layout &layout, const Shown &shown) {
            if (step <= 6) {
                const std::string name = "window-fit-sequence-seed-" + std::to_string(sequenceSeed) + "-step-" +
                                         std::to_string(step) + ".png";
                EXPECT_TRUE(savePicture(pictureOf(layout, shown, "step " + std::to_string(step) + ": " + what), name));
            }
        });
    EXPECT_TRUE(found.empty());
    EXPECT_GE(saved, 3);
}

} // namespace fitprop_test
