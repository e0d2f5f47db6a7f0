#include "dovrel/items/grid/DeskGlobals.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "platform/gui/shell/ShellIcons.h"

#include <QIcon>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr int kStockIconSize = 48;
constexpr double kBadgeRatio = 0.40625;
constexpr int kFallbackBadgeBase = 64;

// The request handed to the fetch thread. On a time-out the thread keeps the
// last reference and frees it when the fetch returns.
struct StockIconRequest {
    std::mutex mutex;
    std::condition_variable done;
    bool signalled = false;
    QImage image;
};

StockLinkIconSource &stockSource()
{
    static StockLinkIconSource source;
    return source;
}

QImage defaultStockLinkIcon()
{
    const QString source = platform::themeIconSource(QStringLiteral("emblem-symbolic-link"));
    return source.isEmpty() ? QImage() : platform::renderIconSource(source, kStockIconSize);
}

QPixmap badge(const QString &resource, const QSize &size)
{
    const QImage image(resource);
    if (image.isNull()) {
        return QPixmap();
    }
    return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}

} // namespace

void setStockLinkIconSource(StockLinkIconSource source)
{
    stockSource() = std::move(source);
}

QPixmap &deskStockLinkIcon()
{
    // Never destroyed: a picture must not be freed after the application.
    static auto *icon = new QPixmap;
    return *icon;
}

void initDesktopGlobals(int waitMs)
{
    tracePhase("initglobal.begin");
    tracePhase("initglobal.stockicon.begin");

    StockLinkIconSource fetch = stockSource() ? stockSource() : StockLinkIconSource(defaultStockLinkIcon);
    auto request = std::make_shared<StockIconRequest>();
    // Kept in the program's book: a shell call that does not return is
    // left to run while start-up goes on, and quitting joins it.
    const bool started = dvbase::startProgramThread([request, fetch] {
        QImage image = fetch();
        std::lock_guard<std::mutex> lock(request->mutex);
        request->image = std::move(image);
        request->signalled = true;
        request->done.notify_all();
    });

    QImage image;
    if (!started) {
        tracePhase("initglobal.stockicon", "empty");
    } else {
        std::unique_lock<std::mutex> lock(request->mutex);
        if (request->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return request->signalled; })) {
            image = request->image;
            tracePhase("initglobal.stockicon", image.isNull() ? "empty" : "ok");
        } else {
            lock.unlock();
            tracePhase("initglobal.stockicon.timeout", "shell call did not return, continue with empty icon");
            tracePhase("initglobal.stockicon", "empty");
        }
    }
    deskStockLinkIcon() = image.isNull() ? QPixmap() : QPixmap::fromImage(image);

    QSize base(kFallbackBadgeBase, kFallbackBadgeBase);
    if (!deskStockLinkIcon().isNull()) {
        const QList<QSize> sizes = QIcon(deskStockLinkIcon()).availableSizes();
        if (!sizes.isEmpty()) {
            base = sizes.first();
        }
    }
    const QSize badgeSize(static_cast<int>(base.width() * kBadgeRatio), static_cast<int>(base.height() * kBadgeRatio));
    // The badge pictures live in this library's resources, linked in only when referenced.
    Q_INIT_RESOURCE(items);
    badgeHoverPixmap() = badge(QStringLiteral(":/dovrel/resource/state/hove.png"), badgeSize);
    badgeSelectedPixmap() = badge(QStringLiteral(":/dovrel/resource/state/selected.png"), badgeSize);
    tracePhase("initglobal.done");
}
