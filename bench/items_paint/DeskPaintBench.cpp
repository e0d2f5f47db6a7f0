// Painting a full desktop: 1,000 items with 48-pixel icons and two-line
// shadowed labels into a 1920 x 1080 ARGB image, once with the label cache
// and once rendering every label from its text. After the benchmarks a
// summary compares the two in this run; the cached frame must cost at most a
// tenth of the uncached one (exit status 1 otherwise).
//
// DV_BENCH_FRAME=<file.png> saves a frame of the first screenful for a look.
#include "BenchResult.h"
#include "dovrel/items/grid/DeskGridInfo.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "dovrel/items/labels/LabelCache.h"
#include "dovrel/items/labels/LabelRender.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kItems = 1000;
constexpr int kColumns = 25; // 75-pixel cells across 1920 pixels
constexpr int kRows = 10;    // 100-pixel cells down 1080 pixels
// Distinct label texts: every item has a name of its own, as on a real desktop.
constexpr int kNames = kItems;

struct Desktop {
    std::unique_ptr<GridScreenInfo> grid;
    std::vector<std::unique_ptr<DeskGridItem>> items;
};

QIcon benchIcon()
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(70, 130, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 40, 40), 6, 6);
    return QIcon(QPixmap::fromImage(image));
}

std::unique_ptr<Desktop> makeDesktop(int distinctNames)
{
    auto desk = std::make_unique<Desktop>();
    desk->grid = std::make_unique<GridScreenInfo>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    desk->grid->labelFont = font;
    desk->grid->iconSize = QSize(48, 48);
    desk->grid->cellSize = QSize(75, 100);
    const QIcon icon = benchIcon();
    for (int i = 0; i < kItems; ++i) {
        // Items beyond the 250 cells of the screen are stacked over them:
        // every one is painted all the same.
        auto *cell = new DeskGridInfo;
        cell->grid = desk->grid.get();
        cell->index = i;
        const int slot = i % (kColumns * kRows);
        cell->rect = QRect(QPoint((slot % kColumns) * 75 + i / 250, (slot / kColumns) * 100 + i / 250), QSize(75, 100));
        desk->grid->cells.append(cell);
        auto item = std::make_unique<DeskGridItem>(cell);
        item->name = QStringLiteral("Project notes %1 final draft").arg(i % distinctNames);
        item->icon = icon;
        item->SetCellGeometry(cell->rect, desk->grid->iconSize);
        if (i % 97 == 0) {
            item->state |= DeskGridItem::kStateHover;
        }
        cell->item = item.get();
        desk->items.push_back(std::move(item));
    }
    desk->items[10]->state |= DeskGridItem::kStateSelected;
    return desk;
}

void paintCached(const Desktop &desk, QImage &frame, int count = kItems)
{
    frame.fill(QColor(30, 60, 90));
    QPainter painter(&frame);
    for (int i = 0; i < count; ++i) {
        desk.items[i]->Paint(&painter, true, true);
    }
}

// The same frame with every label rendered from its text.
void paintUncached(const Desktop &desk, QImage &frame)
{
    frame.fill(QColor(30, 60, 90));
    QPainter painter(&frame);
    LabelStyle style = defaultLabelStyle();
    style.textColor = Qt::white;
    const int shift = style.shadowOn ? std::max(0, style.shadowBlur) : 0;
    for (const auto &item : desk.items) {
        item->Paint(&painter, true, false);
        const QRect &rect = item->labelRect;
        if (rect.isEmpty()) {
            continue;
        }
        const QImage label = renderLabelImage(item->name, rect.size(), item->LabelFont(), style);
        painter.drawImage(rect.topLeft() - QPoint(shift, shift), label);
    }
}

void BM_PaintCachedLabels(benchmark::State &state)
{
    const auto desk = makeDesktop(static_cast<int>(state.range(0)));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    paintCached(*desk, frame); // fills the cache
    for (auto _ : state) {
        paintCached(*desk, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintCachedLabels)->Arg(kNames)->ArgName("names")->Unit(benchmark::kMillisecond);

void BM_PaintUncachedLabels(benchmark::State &state)
{
    const auto desk = makeDesktop(kNames);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintUncached(*desk, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintUncachedLabels)->Unit(benchmark::kMillisecond);

template <typename Paint>
double millisecondsPerFrame(Paint paint, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        paint();
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Read no user settings: an empty registry gives the default shadowed labels.
    QTemporaryDir registry;
    setenv("DOVREL_REGISTRY_DIR", registry.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QPixmap badge(16, 16);
    badge.fill(QColor(255, 255, 255, 200));
    badgeHoverPixmap() = badge;
    badgeSelectedPixmap() = badge;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const auto desk = makeDesktop(kNames);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    if (const char *out = std::getenv("DV_BENCH_FRAME")) {
        paintCached(*desk, frame, kColumns * kRows); // one layer: no item stacked over another
        frame.save(QString::fromLocal8Bit(out));
    }
    paintCached(*desk, frame);
    const double cached = millisecondsPerFrame([&] { paintCached(*desk, frame); }, 50);
    const double uncached = millisecondsPerFrame([&] { paintUncached(*desk, frame); }, 10);
    const double ratio = cached / uncached;
    std::printf("summary: cached %.2f ms, from text %.2f ms per frame, ratio %.3f (limit 0.100): %s\n", cached,
                uncached, ratio, ratio <= 0.1 ? "ok" : "too slow");
    return dvbench::reportMs("desk paint: cached labels vs labels from text", cached, uncached, 0.1) ? 0 : 1;
}
