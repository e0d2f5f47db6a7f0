/*
 * Runs the weather service against a provider whose replies the tests control, to pin down when it
 * fetches, retries and emits. setCity or refresh starts a fetch on a widget thread, which blocks
 * at a gate; the test sets the reply with answer, lets it through with release and runs the event
 * loop until the service has taken it. The reply must be set before the release. The provider and
 * retry recorder are installed globally, so the fixture removes them after each test. The last
 * test uses the real sources and a silent server to check shutdown.
 */
#include "dovrel/core/base/HttpGet.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/widgets/WidgetRetry.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/weather/DVWeatherService.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherProvider.h"
#include "WidgetTestClock.h"
#include "weather/WeatherSnapshotSamples.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using widgettest::kMay1At1420;

// A provider whose fetches wait until the test opens the gate, then answer
// with the configured result.
class ServiceGateProvider : public IWeatherProvider {
public:
    QString name() const override { return QStringLiteral("gate"); }
    bool searchCity(const QString &, QList<WeatherCity> &, LateText *) override { return false; }
    // Runs on a worker thread, and two fetches can be inside at once, so counters and reply are
    // touched under the mutex; the wait gives it up while the gate is closed.
    bool fetch(const WeatherCity &city, WeatherSnapshot &out, LateText *error) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        cities_.push_back(city.name);
        // Each pass uses up one unit of open_, so release(1) frees one fetch, and a release made
        // before the fetch arrives is not lost. The reply is copied only afterwards, so a test can
        // still change it while the fetch waits.
        opened_.wait(lock, [this] { return open_ > 0; });
        --open_;
        out = result_;
        out.city = city;
        if (error) {
            *error = error_;
        }
        // Counted before the call returns, so a test that needs the service to have the result
        // must also wait for the thread to end.
        ++finished_;
        return ok_;
    }
    void answer(bool ok, const WeatherSnapshot &snapshot, const QString &error = QString())
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ok_ = ok;
        result_ = snapshot;
        error_ = error;
    }
    void release(int count = 1)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ += count;
        opened_.notify_all();
    }
    int started()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    int finished()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int open_ = 0;
    int started_ = 0;
    int finished_ = 0;
    bool ok_ = true;
    WeatherSnapshot result_;
    QString error_;
    std::vector<QString> cities_;
};

// Global because the recorder is a plain function pointer and cannot carry a target of its own.
std::vector<int> g_serviceRetryDelays;

void recordServiceRetry(int delaySeconds)
{
    g_serviceRetryDelays.push_back(delaySeconds);
}

WeatherCity serviceCity(const char *name, double lat)
{
    WeatherCity c = weatherfixture::hangzhou(QString::fromUtf8(name));
    c.latitude = lat;
    return c;
}

class WeatherServiceTest : public widgettest::ClockedTest {
protected:
    void SetUp() override
    {
        ClockedTest::SetUp();
        resetDataRootCacheForTest(); // this test's own weather folder
        registerWeatherMetaTypes();
        provider_ = new ServiceGateProvider;
        setWeatherProvider(provider_);
        g_serviceRetryDelays.clear();
        widgetretry_detail::setRecorder(&recordServiceRetry);
    }
    void TearDown() override
    {
        // Frees fetches still at the gate; otherwise their threads would not end and the wait
        // below would fail.
        provider_->release(100);
        // On failure ASSERT leaves TearDown here, so the provider is not deleted under a thread
        // that may still use it.
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }));
        QCoreApplication::processEvents();
        // The fixture owns the provider, so it is uninstalled before it is deleted.
        setWeatherProvider(nullptr);
        widgetretry_detail::setRecorder(nullptr);
        delete provider_;
        ClockedTest::TearDown();
    }
    ServiceGateProvider *provider_ = nullptr;
};

TEST_F(WeatherServiceTest, ResultForAnEarlierCityIsDroppedSilently)
{
    DVWeatherService service;
    QSignalSpy updated(&service, &DVWeatherService::sigUpdated);
    QSignalSpy failed(&service, &DVWeatherService::sigFailed);
    service.setCity(serviceCity("甲城", 30.1));
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return provider_->started() == 1; }));
    service.setCity(serviceCity("乙城", 31.2));
    ASSERT_TRUE(service.isLoading()); // the new city's own fetch
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return provider_->started() == 2; }));

    // Both fetches get the same snapshot and stamp their own city on it, so the city name in the
    // signal tells whose result arrived.
    provider_->answer(true, weathersample::snapshot(kMay1At1420));
    provider_->release(); // one of the two; whichever ends, only the second counts
    provider_->release();
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return provider_->finished() == 2 && widgetThreadCount() == 0; }));
    // Delivers what the ended threads have queued; without it a second signal could come after the
    // count.
    QCoreApplication::processEvents();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.at(0).at(0).value<WeatherSnapshot>().city.name, QString::fromUtf8("乙城"));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(service.isLoading());
}

TEST_F(WeatherServiceTest, RefreshDuringAFetchDoesNothing)
{
    DVWeatherService service;
    QSignalSpy loading(&service, &DVWeatherService::sigLoading);
    service.refresh(); // no city yet
    EXPECT_EQ(loading.count(), 0);
    service.setCity(serviceCity("甲城", 30.1));
    ASSERT_EQ(loading.count(), 1);
    service.refresh();
    service.setCity(serviceCity("甲城", 30.1)); // the same city while fetching
    EXPECT_EQ(loading.count(), 1);
    provider_->answer(true, weathersample::snapshot(kMay1At1420));
    provider_->release();
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return !service.isLoading(); }));
    EXPECT_EQ(provider_->started(), 1);
    service.setCity(serviceCity("甲城", 30.1)); // usable snapshot held
    EXPECT_EQ(loading.count(), 1);
}

TEST_F(WeatherServiceTest, CacheFreshnessDecidesWhetherToFetch)
{
    struct Case {
        std::int64_t age;
        bool fetches;
    };
    // At 899 seconds the cache is still fresh; at 900, 15 minutes, a fetch starts as well. A time
    // one hour ahead, -3600, counts as fresh. In each case the cached snapshot is emitted before
    // setCity returns.
    const Case cases[] = {{899, false}, {900, true}, {-3600, false}, {0, false}};
    for (const Case &c : cases) {
        WeatherSnapshot cached = weathersample::snapshot(kMay1At1420 - c.age);
        cached.city = serviceCity("缓存城", 29.5 + c.age / 100000.0);
        ASSERT_TRUE(saveWeatherCache(cached));
        // The provider and its counter are shared by the cases, so only the difference counts.
        const int before = provider_->started();
        DVWeatherService service;
        QSignalSpy updated(&service, &DVWeatherService::sigUpdated);
        service.setCity(cached.city);
        ASSERT_EQ(updated.count(), 1) << c.age;
        EXPECT_EQ(updated.at(0).at(0).value<WeatherSnapshot>().fetched_time, cached.fetched_time);
        EXPECT_EQ(service.isLoading(), c.fetches) << c.age;
        provider_->release(c.fetches ? 1 : 0);
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }));
        EXPECT_EQ(provider_->started() - before, c.fetches ? 1 : 0) << c.age;
    }
}

TEST_F(WeatherServiceTest, UnusableSuccessFailsAndRetriesBackOffUntilASuccess)
{
    DVWeatherService service;
    QSignalSpy failed(&service, &DVWeatherService::sigFailed);
    QSignalSpy updated(&service, &DVWeatherService::sigUpdated);
    service.setCity(serviceCity("甲城", 30.1));
    // No days: the provider reports success, but the service treats such a snapshot as a failure.
    WeatherSnapshot noDays = weathersample::snapshot(kMay1At1420, 0);
    provider_->answer(true, noDays, QString());
    for (int i = 0; i < 6; ++i) {
        provider_->release();
        ASSERT_TRUE(dvtest::waitWithEvents([&service] { return !service.isLoading(); }));
        ASSERT_EQ(service.failureCount(), i + 1);
        // Saves waiting for the retry delay. The sixth pass thereby starts a seventh fetch, which
        // waits at the gate for the good reply set after the loop.
        service.refresh(); // what the scheduled single shot does
    }
    // The delay doubles from 30 seconds; the fifth would be 480 and is capped at 300.
    EXPECT_EQ(g_serviceRetryDelays, (std::vector<int>{30, 60, 120, 240, 300, 300}));
    EXPECT_EQ(failed.count(), 6);
    EXPECT_TRUE(failed.at(0).at(0).toString().isEmpty()); // the provider's (empty) text
    EXPECT_EQ(updated.count(), 0);

    provider_->answer(true, weathersample::snapshot(kMay1At1420));
    provider_->release();
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return !service.isLoading(); }));
    EXPECT_EQ(service.failureCount(), 0);
    EXPECT_EQ(updated.count(), 1);
    WeatherSnapshot cached;
    EXPECT_TRUE(loadWeatherCache(serviceCity("甲城", 30.1), cached));

    provider_->answer(false, WeatherSnapshot(), QString());
    service.refresh();
    provider_->release();
    ASSERT_TRUE(dvtest::waitWithEvents([&service] { return !service.isLoading(); }));
    // The success set the failure count back to 0, so the delay starts again at 30.
    EXPECT_EQ(g_serviceRetryDelays.back(), 30);
    // Here the provider itself failed without a text, so the service supplies one; after an
    // unusable success the empty text went out unchanged.
    EXPECT_EQ(failed.last().at(0).toString(), QString::fromUtf8("天气获取失败"));
    EXPECT_EQ(service.lastSnapshot().fetched_time, kMay1At1420); // older data kept
}

TEST_F(WeatherServiceTest, DeletingTheServiceMidFetchNeitherCrashesNorEmits)
{
    auto *service = new DVWeatherService;
    int emitted = 0;
    QObject::connect(service, &DVWeatherService::sigUpdated, [&emitted] { ++emitted; });
    QObject::connect(service, &DVWeatherService::sigFailed, [&emitted] { ++emitted; });
    service->setCity(serviceCity("甲城", 30.1));
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return provider_->started() == 1; }));
    delete service;
    // The fetch ends only now, with its service gone. The thread must finish and its events must
    // run before emitted is checked, or a late signal would go unseen.
    provider_->answer(true, weathersample::snapshot(kMay1At1420));
    provider_->release();
    ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 0);
}

TEST_F(WeatherServiceTest, RefreshTimerPeriodFollowsTheMinutes)
{
    DVWeatherService service;
    EXPECT_FALSE(service.refreshTimer()->isActive());
    service.startRefreshTimer();
    EXPECT_EQ(service.refreshTimer()->interval(), 30 * 60000);
    service.setRefreshMinutes(5);
    // A running timer takes the new period at once, 300000 ms instead of 1800000.
    EXPECT_EQ(service.refreshTimer()->interval(), 5 * 60000);
    service.stopRefreshTimer();
    EXPECT_FALSE(service.refreshTimer()->isActive());
}

// A port that takes connections (the kernel's backlog) and never answers.
class SilentPort {
public:
    SilentPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fd_, 16);
        // The port in addr was 0, so bind let the kernel pick a free one; getsockname reads it
        // back and must follow bind.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(WeatherServiceTest, ShutdownDuringAFetchFromASilentServerReturnsInTime)
{
    setWeatherProvider(nullptr); // the real sources
    SilentPort silent;
    for (const char *var : {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL", "DOVREL_QUAKE_FEED_URL",
                            "DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
                            "DOVREL_CHINAWEATHER_PAGE_URL"}) {
        // All six addresses lead to the silent port, so the fetch hangs whichever source is tried
        // first.
        env().setVar(var, silent.url());
    }
    auto *service = new DVWeatherService;
    service->setCity(serviceCity("甲城", 30.1));
    ASSERT_EQ(widgetThreadCount(), 1);
    QThread::msleep(300); // let the download connect and wait
    // Joined within a bound that ends before the download's own 20 s limit:
    // the stop abandoned the download rather than waiting for it.
    EXPECT_TRUE(stopWidgetThreads(15000));
    delete service;
    QCoreApplication::processEvents();
    DVWeatherService later;
    later.setCity(serviceCity("乙城", 31.2)); // refused while shut down
    EXPECT_FALSE(later.isLoading());
    // The stop outlives the service it interrupted, as the refused fetch shows, so it is undone
    // here; later tests in this process could start no fetch otherwise.
    widgetthreads_detail::resetAfterStop();
    EXPECT_FALSE(httpAbortAll());
}

} // namespace
