// Rebuilding the wallpapers of three monitors (1920 x 1080, 2560 x 1440 and
// 1080 x 1920), each a slideshow over a folder of 1,000 large JPEGs (hard
// links of one 4000 x 3000 picture) with blur and dim: a cold build, and a
// build whose previous manager matches every signature. After the benchmarks
// a summary compares the two in this run; the reusing build must cost at most
// 0.05 of the cold one (exit status 1 otherwise).
#include "BenchResult.h"
#include "Universal/LarLog.h"
#include "dovrel/wallpaper/WallpaperConfig.h"
#include "dovrel/wallpaper/WallpaperManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictures = 1000;

struct BenchSetup {
    std::vector<ScreenInfo> screens;
    WallpaperConfig config;
};

BenchSetup *g_setup = nullptr;

ScreenInfo benchScreen(const QString &key, const QRect &monitor, const QRect &virt)
{
    ScreenInfo s;
    s.deviceId = key;
    s.monitorRect = monitor;
    s.relMonitorRect = monitor.translated(-virt.topLeft());
    s.virtualRect = virt;
    return s;
}

// One 4000 x 3000 JPEG and 999 hard links to it.
bool writePictures(const QString &folder)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(20, 60, 120));
    g.setColorAt(1, QColor(220, 140, 40));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(QPoint(2000, 1500), 900, 900);
    p.end();
    const QString first = folder + QStringLiteral("/p0000.jpg");
    if (!image.save(first, "JPEG", 90)) {
        return false;
    }
    for (int i = 1; i < kPictures; ++i) {
        const QString link = folder + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (::link(first.toLocal8Bit().constData(), link.toLocal8Bit().constData()) != 0) {
            return false;
        }
    }
    return true;
}

void BM_ColdBuild(benchmark::State &state)
{
    for (auto _ : state) {
        WallpaperManager manager(g_setup->screens, g_setup->config, nullptr);
        benchmark::DoNotOptimize(manager.entryCount());
    }
}
BENCHMARK(BM_ColdBuild)->Unit(benchmark::kMillisecond);

void BM_ReusingBuild(benchmark::State &state)
{
    const WallpaperManager previous(g_setup->screens, g_setup->config, nullptr);
    for (auto _ : state) {
        WallpaperManager manager(g_setup->screens, g_setup->config, &previous);
        benchmark::DoNotOptimize(manager.renderedCount());
    }
}
BENCHMARK(BM_ReusingBuild)->Unit(benchmark::kMillisecond);

template <typename Build>
double millisecondsPerBuild(Build build, int builds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < builds; ++i) {
        build();
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / builds;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // No system wallpaper settings: an empty registry of its own, and no
    // failure reports on the console.
    __lar_set_log(nullptr);
    QTemporaryDir registry;
    setenv("DOVREL_REGISTRY_DIR", registry.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QTemporaryDir pictures;
    if (!writePictures(pictures.path())) {
        std::fprintf(stderr, "cannot write the pictures in %s\n", pictures.path().toLocal8Bit().constData());
        return 2;
    }

    BenchSetup setup;
    const QRect virt(0, 0, 1920 + 2560 + 1080, 1920);
    setup.screens = {benchScreen(QStringLiteral("M1"), QRect(0, 0, 1920, 1080), virt),
                     benchScreen(QStringLiteral("M2"), QRect(1920, 0, 2560, 1440), virt),
                     benchScreen(QStringLiteral("M3"), QRect(4480, 0, 1080, 1920), virt)};
    setup.config.dim = 0.3;
    setup.config.blur = 18;
    setup.config.defaultWallpaper.mode = MonitorWallpaper::Static;
    setup.config.defaultWallpaper.folders = QStringList{pictures.path()};
    setup.config.defaultWallpaper.shuffle = true;
    g_setup = &setup;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const WallpaperManager previous(setup.screens, setup.config, nullptr);
    const double cold = millisecondsPerBuild([&] { WallpaperManager m(setup.screens, setup.config, nullptr); }, 3);
    const double reuse = millisecondsPerBuild([&] { WallpaperManager m(setup.screens, setup.config, &previous); }, 10);
    const double ratio = reuse / cold;
    std::printf("summary: cold %.1f ms, reusing %.2f ms per build, ratio %.4f (limit 0.050): %s\n", cold, reuse,
                ratio, ratio <= 0.05 ? "ok" : "too slow");
    return dvbench::reportMs("wallpaper: reusing build vs cold build", reuse, cold, 0.05) ? 0 : 1;
}
