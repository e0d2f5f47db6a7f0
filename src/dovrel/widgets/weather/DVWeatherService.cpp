/*
 * Carries one city's weather from the cache to the network and back. Choosing a city publishes its
 * cached snapshot, a refresh runs the provider's blocking fetch on a worker thread, and the result
 * comes back to the GUI thread, where it is stored, cached and signalled or a retry is scheduled.
 * The request counter ties these steps together: a result whose number is no longer the newest is
 * dropped.
 */
#include "dovrel/widgets/weather/DVWeatherService.h"

#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetPost.h"
#include "dovrel/widgets/WidgetRetry.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherProvider.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace {

constexpr std::int64_t kFreshSeconds = 900;

// Asks for the same two things as saveWeatherCache, so a fetch result accepted here is not turned
// away there as incomplete.
bool usableSnapshot(const WeatherSnapshot &snapshot)
{
    return snapshot.fetched_time > 0 && !snapshot.days.isEmpty();
}

} // namespace

DVWeatherService::DVWeatherService()
    : timer_(new QTimer(this)), alive_(std::make_shared<std::atomic<bool>>(true))
{
    registerWeatherMetaTypes();
    connect(timer_, &QTimer::timeout, this, &DVWeatherService::onTimer);
}

DVWeatherService::~DVWeatherService()
{
    // Results still on their way hold their own reference to the flag, so it must be cleared
    // before this object's reference is dropped; releasing it alone would tell them nothing.
    alive_->exchange(false);
    alive_.reset();
}

void DVWeatherService::setCity(const WeatherCity &city)
{
    if (city.name.isEmpty()) {
        return;
    }
    const bool same = city.latitude == city_.latitude && city.longitude == city_.longitude && city.name == city_.name;
    // Choosing the same city again does nothing while its data is usable or on the way. After a
    // failed fetch with nothing cached it falls through and starts over.
    if (same && (usableSnapshot(snapshot_) || loading_)) {
        return;
    }
    // The new number orphans a fetch still running for the previous city, which is why loading_
    // can be cleared here and refresh() may start another fetch at once.
    ++requestCounter_;
    loading_ = false;
    failures_ = 0;
    city_ = city;
    snapshot_ = WeatherSnapshot();

    WeatherSnapshot cached;
    if (loadWeatherCache(city_, cached)) {
        snapshot_ = cached;
        emit sigUpdated(snapshot_);
        const std::int64_t now = widgetNowSecs();
        // Fetched 600 s ago, the cached snapshot is enough; fetched 1000 s ago, it stays on show
        // while refresh() runs. A fetch time ahead of the clock also counts as fresh.
        if (cached.fetched_time > 0 && (now <= cached.fetched_time || now - cached.fetched_time < kFreshSeconds)) {
            return;
        }
    }
    refresh();
}

void DVWeatherService::refresh()
{
    if (!citySet() || loading_) {
        return;
    }
    loading_ = true;
    emit sigLoading();
    const quint32 requestId = ++requestCounter_;
    // The worker never touches this object: its result goes to the application
    // object, and the alive flag and the request id are checked on the GUI thread.
    const QPointer<DVWeatherService> self(this);
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const WeatherCity city = city_;
    const bool started = startWidgetThread([self, alive, city, requestId]() {
        WeatherSnapshot snapshot;
        LateText error;
        bool ok = false;
        try {
            // An exception is turned into an ordinary failure, so a result is still posted and
            // loading_ does not stay set.
            ok = weatherProvider()->fetch(city, snapshot, &error);
        } catch (const std::exception &e) {
            ok = false;
            if (error.isEmpty()) {
                error = QString::fromUtf8(e.what());
            }
        } catch (...) {
            ok = false;
        }
        // The provider can fail without a text, as it does for an incomplete merged snapshot, and
        // sigFailed still needs a message.
        if (!ok && error.isEmpty()) {
            error = LateText::translated("DVWeatherService", QT_TRANSLATE_NOOP("DVWeatherService", "天气获取失败"));
        }
        postWidgetResult(alive, self, [requestId, ok, snapshot, error](DVWeatherService *service) {
            service->onFetchResult(requestId, ok, snapshot, error);
        });
    });
    if (!started) {
        loading_ = false; // shutting down: nothing runs any more
    }
}

void DVWeatherService::onFetchResult(quint32 requestId, bool ok, const WeatherSnapshot &snapshot,
                                     const LateText &error)
{
    if (requestId != requestCounter_.load()) {
        return;
    }
    loading_ = false;
    if (ok && usableSnapshot(snapshot)) {
        failures_ = 0;
        snapshot_ = snapshot;
        saveWeatherCache(snapshot_);
        emit sigUpdated(snapshot_);
        return;
    }
    // Counted before the retry is scheduled, so the first failure asks for the delay of attempt 1.
    // The last good snapshot stays in place.
    ++failures_;
    emit sigFailed(error);
    if (failures_ > 0 && citySet()) {
        scheduleWidgetRetry(this, failures_, [this] { refresh(); });
    }
}

void DVWeatherService::setRefreshMinutes(int minutes)
{
    refreshMinutes_ = minutes;
    // Restarts a running timer with the new interval, 30 minutes being 1,800,000 ms. A stopped
    // timer stays stopped and picks the value up in startRefreshTimer().
    if (timer_->isActive() && minutes > 0) {
        timer_->start(minutes * 60000);
    }
}

void DVWeatherService::startRefreshTimer()
{
    if (refreshMinutes_ > 0 && !timer_->isActive()) {
        timer_->start(refreshMinutes_ * 60000);
    }
}

void DVWeatherService::stopRefreshTimer()
{
    timer_->stop();
}

void DVWeatherService::onTimer()
{
    if (citySet()) {
        refresh();
    }
}
