// Resizing a box tab of 2,000 items 100 times: the list's own rule (records
// are laid out again only when the view type changed) against a forced
// re-layout of every record on each resize. After the benchmarks a summary
// compares the two in this run; the list's rule must cost at most a fifth of
// the forced one (exit status 1 otherwise).
#include "BenchResult.h"
#include "dovrel/boxes/list/DeskBoxList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kItems = 2000;
constexpr int kResizes = 100;

std::unique_ptr<DeskBoxList> makeTab()
{
    auto list = std::make_unique<DeskBoxList>(nullptr, 0, 48);
    QPixmap pixmap(96, 96);
    pixmap.fill(QColor(70, 130, 200));
    const QIcon icon(pixmap);
    for (int i = 0; i < kItems; ++i) {
        BoxGridItem record;
        record.path = QStringLiteral("/bench/desk/Project notes %1 final draft.txt").arg(i);
        record.name = QStringLiteral("Project notes %1 final draft.txt").arg(i);
        record.icon = icon;
        record.toolTip = record.name;
        list->addRecord(record, nullptr, -1);
    }
    list->resize(600, 400);
    list->show();
    QCoreApplication::processEvents();
    return list;
}

void resizeAll(DeskBoxList &list, bool force)
{
    for (int i = 0; i < kResizes; ++i) {
        list.resize(400 + (i % 2) * 200 + i, 400);
        if (force) {
            list.applyView(true);
        }
    }
}

void BM_ResizeKeepsLayout(benchmark::State &state)
{
    const auto list = makeTab();
    for (auto _ : state) {
        resizeAll(*list, false);
    }
}
BENCHMARK(BM_ResizeKeepsLayout)->Unit(benchmark::kMillisecond);

void BM_ResizeForcedLayout(benchmark::State &state)
{
    const auto list = makeTab();
    for (auto _ : state) {
        resizeAll(*list, true);
    }
}
BENCHMARK(BM_ResizeForcedLayout)->Unit(benchmark::kMillisecond);

double millisecondsPerRun(DeskBoxList &list, bool force, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        resizeAll(list, force);
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("DOVREL_REGISTRY_DIR", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const auto list = makeTab();
    const double kept = millisecondsPerRun(*list, false, 5);
    const double forced = millisecondsPerRun(*list, true, 2);
    const double ratio = kept / forced;
    std::printf("summary: %d resizes of %d items: kept layout %.2f ms, forced %.2f ms, ratio %.3f (limit 0.200): %s\n",
                kResizes, kItems, kept, forced, ratio, ratio <= 0.2 ? "ok" : "too slow");
    return dvbench::reportMs("box list resize: kept layout vs forced", kept, forced, 0.2) ? 0 : 1;
}
