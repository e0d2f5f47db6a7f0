// Hover across the desktop: a desktop window over one 1920 x 1080 monitor
// shows 1,000 files; the hover moves over 200 cells, and each move repaints
// either only the two cells involved (the old and the new hovered item) or
// the whole window. Both run in this process on the same desktop, in turns:
// seven rounds of 200 cell repaints each followed by 200 full ones, so that
// both see the same machine. The cell-sized repaints of a round must take at
// most 3 % of its full ones, in the median round (a round that other work on
// a busy machine cut into is one of seven) (exit status 1 otherwise). Runs
// offscreen in a throw-away home.
//   bench_desk_hover
#include "BenchResult.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "dovrel/items/grid/DeskGridEnv.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFiles = 1000;
constexpr int kMoves = 200;
constexpr int kRounds = 7;
constexpr double kLimit = 0.03;

void setHome(const QString &root)
{
    const QByteArray r = root.toUtf8();
    setenv("HOME", (r + "/home").constData(), 1);
    setenv("XDG_CONFIG_HOME", (r + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (r + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (r + "/cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (r + "/runtime").constData(), 1);
    setenv("DOVREL_REGISTRY_DIR", (r + "/registry").constData(), 1);
    setenv("DOVREL_PIPE_DIR", (r + "/pipe").constData(), 1);
    setenv("DOVREL_PUBLIC_DESKTOP", (r + "/public").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Cells of 48 x 43 pixels: 40 columns by 25 rows hold the 1,000 items on one screen.
class BenchGridEnv : public DefaultDeskGridEnv {
public:
    QSize CellSize(double, int) override { return QSize(48, 43); }
};

// Moves the hover to `item` and repaints: the two cells, or everything.
void hoverTo(DVDesktopWindow &hub, DeskItemManager &grid, DeskGridItem *item, QImage &frame, bool cellsOnly)
{
    QRegion dirty;
    if (DeskGridItem *old = grid.hoverItem) {
        old->state &= ~DeskGridItem::kStateHover;
        dirty += old->cellRect;
    }
    item->state |= DeskGridItem::kStateHover;
    grid.hoverItem = item;
    dirty += item->cellRect;
    hub.render(&frame, QPoint(), cellsOnly ? dirty : QRegion(hub.rect()));
}

double runMoves(DVDesktopWindow &hub, DeskItemManager &grid, QImage &frame, bool cellsOnly)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMoves; ++i) {
        hoverTo(hub, grid, grid.items[(i * 7) % grid.items.size()], frame, cellsOnly);
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    setHome(root.path());
    const QString desk = root.path() + QStringLiteral("/home/Desktop");
    QDir().mkpath(desk);
    QDir().mkpath(root.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < kFiles - 1; ++i) {
        QFile file(desk + QStringLiteral("/Project notes %1.txt").arg(i, 4, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    QApplication app(argc, argv);
    platform::FakeMonitorSource monitors;
    platform::MonitorInfo monitor = platform::FakeMonitorSource::standardMonitor();
    monitor.workArea = monitor.geometry; // every cell on screen
    monitors.setMonitors({monitor}, false);
    platform::MonitorSource::setInstance(&monitors);
    ScreenList::instance().refresh();
    installDesktopHub();
    dataConfig()->setValue(QStringLiteral("desk/icon-size"), 32);
    setDeskGridEnv(std::make_shared<BenchGridEnv>());

    QWidget host;
    host.resize(1920, 1079);
    auto *hub = new DVDesktopWindow(&host);
    hub->ApplyHostGeometry();
    hub->onScreensChanged();
    DeskItemManager &grid = *hub->items();
    if (grid.items.size() < kFiles) {
        std::fprintf(stderr, "only %d items were laid out\n", static_cast<int>(grid.items.size()));
        return 2;
    }
    QImage frame(hub->size(), QImage::Format_ARGB32_Premultiplied);
    runMoves(*hub, grid, frame, false); // warms the label and icon caches
    struct Round {
        double cells;
        double full;
    };
    std::vector<Round> rounds;
    for (int i = 0; i < kRounds; ++i) {
        const double cells = runMoves(*hub, grid, frame, true);
        const double full = runMoves(*hub, grid, frame, false);
        rounds.push_back({cells, full});
        std::printf("round %d: items=%d moves=%d cell-repaints=%.1f ms full-repaints=%.1f ms ratio=%.3f\n", i + 1,
                    static_cast<int>(grid.items.size()), kMoves, cells, full, cells / full);
    }
    std::sort(rounds.begin(), rounds.end(),
              [](const Round &a, const Round &b) { return a.cells / a.full < b.cells / b.full; });
    const Round &median = rounds[rounds.size() / 2];
    const bool ok = dvbench::reportMs("desk hover: cell repaints vs full repaints (median of 7 rounds)", median.cells,
                                      median.full, kLimit);
    setDeskGridEnv(nullptr);
    platform::MonitorSource::setInstance(nullptr);
    return ok ? 0 : 1;
}
