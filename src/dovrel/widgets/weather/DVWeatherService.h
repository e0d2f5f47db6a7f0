#pragma once
// Keeps the weather of one city up to date for the weather widget: shows the
// city's cached snapshot at once, fetches a new one on a widget thread when
// the cache is 15 minutes old, on the refresh timer and on request, and retries
// failures after 30 s, doubling up to 5 minutes. GUI thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;

class DVWeatherService : public QObject {
    Q_OBJECT
public:
    DVWeatherService();
    ~DVWeatherService() override;

    void setCity(const WeatherCity &city);
    void refresh();
    void setRefreshMinutes(int minutes);
    void startRefreshTimer();
    void stopRefreshTimer();

    const WeatherCity &city() const { return city_; }
    const WeatherSnapshot &lastSnapshot() const { return snapshot_; }
    bool isLoading() const { return loading_; }
    int failureCount() const { return failures_; }
    QTimer *refreshTimer() const { return timer_; }

signals:
    void sigLoading();
    void sigUpdated(const WeatherSnapshot &snapshot);
    void sigFailed(const LateText &error);

private:
    void onFetchResult(quint32 requestId, bool ok, const WeatherSnapshot &snapshot, const LateText &error);
    void onTimer();
    bool citySet() const { return !city_.name.isEmpty(); }

    WeatherCity city_;
    WeatherSnapshot snapshot_;
    QTimer *timer_ = nullptr;
    int refreshMinutes_ = 30;
    int failures_ = 0;
    bool loading_ = false;
    std::atomic<quint32> requestCounter_{0};
    std::shared_ptr<std::atomic<bool>> alive_;
};
