// Loads a desk layout of 5,000 items over two screens, then places 1,000 new
// files one by one as the folder monitor reports them. Prints both times and
// how much slower the last placements are than the early ones (placement must
// stay near-linear: the 1,000th no more than 3x the 10th).
//
// "--icons" keeps the platform's shell, so item creation includes the icon
// extraction (much slower). Runs in a private temporary world (HOME, XDG_*) under the offscreen platform.
#include "BenchResult.h"
#include "dovrel/items/grid/DeskGridEnv.h"
#include "dovrel/items/grid/DeskItemManager.h"
#include "dovrel/items/shell/ItemShell.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kStoredItems = 5000;
constexpr int kNewFiles = 1000;

class BenchEnv : public IDeskGridEnv {
public:
    int DeskIconSize() override { return 48; }
    void SetDeskIconSize(int) override {}
    bool StoredAutoArrange(bool &on) override { return on = false, true; }
    void SetDeskAutoArrange(bool) override {}
    QSize CellSize(double, int) override { return QSize(40, 40); }
};

// Answers for the files of the test folder without icons, so that the
// numbers are the grid's own and not the icon extraction's.
class BenchShell : public DefaultItemShell {
public:
    int SystemIconIndex(const ItemId &) override { return -1; }
    QIcon OverlayIcon(const ItemId &) override { return QIcon(); }
};

ScreenInfo screen(const QString &id, const QRect &rect, bool primary)
{
    ScreenInfo s;
    s.deviceId = id;
    s.monitorRect = s.relMonitorRect = s.workRect = s.relWorkRect = s.virtualRect = rect;
    s.primary = primary;
    return s;
}

double ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void touch(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir world;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = world.path() + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv(var, dir.toLocal8Bit().constData(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    setDeskGridEnv(std::make_shared<BenchEnv>());
    const bool realIcons = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--icons");
    if (!realIcons) {
        setItemShell(std::make_shared<BenchShell>());
    }

    const QString desk = world.path() + QStringLiteral("/desk");
    QDir().mkpath(desk);
    // Two 4K screens side by side: 96 x 54 cells of 40 px each.
    const std::vector<ScreenInfo> screens{screen(QStringLiteral("A"), QRect(0, 0, 3840, 2160), true),
                                          screen(QStringLiteral("B"), QRect(3840, 0, 3840, 2160), false)};
    JSDeskNode doc;
    doc.screens.resize(2);
    for (int i = 0; i < kStoredItems; ++i) {
        JSItemNode node;
        node.path = desk + QStringLiteral("/stored-%1.txt").arg(i);
        touch(node.path);
        const int screenIndex = i % 2;
        const int slot = i / 2;
        node.pos = QPoint(screenIndex * 3840 + (slot / 54) * 40, (slot % 54) * 40);
        doc.screens[screenIndex].items.push_back(node);
    }
    QStringList fresh;
    for (int i = 0; i < kNewFiles; ++i) {
        fresh << desk + QStringLiteral("/new-%1.txt").arg(i);
        touch(fresh.last());
    }

    DeskItemManager mgr;
    const auto loadStart = std::chrono::steady_clock::now();
    mgr.Load(doc, {}, {}, screens);
    const double loadMs = ms(std::chrono::steady_clock::now() - loadStart);

    std::vector<double> each;
    each.reserve(kNewFiles);
    const auto placeStart = std::chrono::steady_clock::now();
    for (const QString &path : fresh) {
        const auto start = std::chrono::steady_clock::now();
        mgr.OnFileCreated(path, QPoint());
        each.push_back(ms(std::chrono::steady_clock::now() - start));
    }
    const double placeMs = ms(std::chrono::steady_clock::now() - placeStart);

    const double early = median(std::vector<double>(each.begin() + 5, each.begin() + 16));
    const double late = median(std::vector<double>(each.end() - 11, each.end()));
    const double ratio = early > 0 ? late / early : 0.0;
    std::printf("load %d items over 2 screens: %.1f ms (%d placed)\n", kStoredItems, loadMs,
                static_cast<int>(mgr.items.size()) - kNewFiles);
    std::printf("place %d new files one by one: %.1f ms (%.3f ms each)\n", kNewFiles, placeMs, placeMs / kNewFiles);
    std::printf("around the 10th: %.4f ms, around the 1000th: %.4f ms, ratio %.2f (limit 3.00) %s\n", early, late,
                ratio, ratio <= 3.0 ? "ok" : "TOO SLOW");
    const bool ok = dvbench::reportMs("desk grid: placing the 1000th vs the 10th file", late, early, 3.0);
    setDeskGridEnv(nullptr);
    setItemShell(nullptr);
    return mgr.items.size() == kStoredItems + kNewFiles && ok ? 0 : 1;
}
