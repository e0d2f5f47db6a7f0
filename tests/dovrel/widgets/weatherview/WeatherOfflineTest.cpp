// The weather window offline: after a failed fetch it says so, in the window
// (the reason in the footer) and the quake section, offers "重试" and stays
// settled through the service's own retries; the retry button fetches again.
// Against a local server that fails and against no server at all.
#include "dovrel/widgets/WidgetRetry.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/weather/DVWeatherService.h"
#include "RoutedServer.h"
#include "WidgetWindowTestEnv.h"
#include "weather/WeatherFixtures.h"
#include "support/QtWait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using widgettest::kClosedPort;

const char *const kEndpointVars[] = {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL",
                                     "DOVREL_OPENMETEO_GEOCODING_URL", "DOVREL_QUAKE_FEED_URL",
                                     "DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
                                     "DOVREL_CHINAWEATHER_PAGE_URL"};

int retriesScheduled = 0;
void countRetry(int)
{
    ++retriesScheduled;
}

class WeatherOfflineTest : public widgetwindowtest::WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        widgettest::RoutedServer::bypassProxies(env());
        retriesScheduled = 0;
        widgetretry_detail::setRecorder(&countRetry); // the service's own retries are counted, not run
    }
    void TearDown() override
    {
        window.reset();
        service.reset();
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }, 60000));
        QCoreApplication::processEvents();
        widgetretry_detail::setRecorder(nullptr);
        server.reset();
        WidgetWindowTest::TearDown();
    }

    void pointSourcesAt(const std::string &base)
    {
        for (const char *var : kEndpointVars) {
            env().setVar(var, base);
        }
    }

    // Opens the window for the fixtures' city with no cached weather and waits for the first fetch to end.
    void openAndWaitForFailure()
    {
        service = std::make_unique<DVWeatherService>();
        window = std::make_unique<DVWeatherWindow>(hub(), service.get());
        window->show();
        service->setCity(weatherfixture::hangzhou());
        ASSERT_TRUE(dvtest::waitWithEvents([this] { return window->showsFailure(); }, 60000));
    }

    // What a user sees once the fetch failed: the reason, the quake section's failure and the retry.
    void expectSettledFailure(const char *shot)
    {
        EXPECT_EQ(window->currentLineText(), QString::fromUtf8("无法获取天气"));
        EXPECT_EQ(window->quakeStatusText(), QString::fromUtf8("地震信息获取失败"));
        const QRect retry = window->retryLinkRect();
        ASSERT_FALSE(retry.isEmpty());
        EXPECT_TRUE(window->currentRect().contains(retry));
        EXPECT_FALSE(window->footerText().isEmpty()); // the service's reason
        const QImage image = render(*window, QString::fromLatin1(shot));
        // The button's label in the link colour inside its rectangle.
        bool label = false;
        for (int y = retry.top(); y <= retry.bottom() && !label; ++y) {
            for (int x = retry.left(); x <= retry.right() && !label; ++x) {
                const QColor c = image.pixelColor(x, y);
                label = c.blue() > 200 && c.red() < 160;
            }
        }
        EXPECT_TRUE(label) << shot;
    }

    std::unique_ptr<widgettest::RoutedServer> server;
    std::unique_ptr<DVWeatherService> service;
    std::unique_ptr<DVWeatherWindow> window;
};

TEST_F(WeatherOfflineTest, AFailedFetchSaysSoAndOffersRetryWithAFailingServerAndWithNone)
{
    struct Row {
        const char *why;
        bool server; // a local server answering 500 to everything, else a closed port
        const char *shot;
    };
    const Row rows[] = {
        {"the server fails", true, "weather-offline-server-error"},
        {"no server at all", false, "weather-offline-no-server"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        server = std::make_unique<widgettest::RoutedServer>(std::map<std::string, std::pair<int, std::string>>{});
        for (const char *path : {"/v1/forecast", "/v1/air-quality", "/data/data.json", "/weather2020/search/city.js"}) {
            server->route(path, 500, "");
        }
        pointSourcesAt(row.server ? server->url("") : std::string(kClosedPort));
        retriesScheduled = 0;
        openAndWaitForFailure();
        expectSettledFailure(row.shot);
        EXPECT_EQ(retriesScheduled, 1);

        // The service's own retry starting again does not bring back "正在获取天气…".
        emit service->sigLoading();
        EXPECT_TRUE(window->showsFailure());
        EXPECT_FALSE(window->retryLinkRect().isEmpty());

        // The user's retry fetches again, shows it is on its way and settles again.
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, window->retryLinkRect().center());
        EXPECT_FALSE(window->showsFailure());
        EXPECT_EQ(window->footerText(), QString::fromUtf8("正在获取天气…"));
        EXPECT_EQ(window->currentLineText(), QString::fromUtf8("正在获取天气"));
        ASSERT_TRUE(dvtest::waitWithEvents([this] { return window->showsFailure(); }, 60000));
        EXPECT_FALSE(window->retryLinkRect().isEmpty());
        window.reset();
        service.reset();
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }, 60000));
    }
}

TEST_F(WeatherOfflineTest, RetryAfterTheServerIsBackShowsTheWeather)
{
    server = std::make_unique<widgettest::RoutedServer>(std::map<std::string, std::pair<int, std::string>>{
        {"/v1/forecast", {500, ""}}, {"/v1/air-quality", {500, ""}}, {"/data/data.json", {500, ""}}});
    pointSourcesAt(server->url(""));
    for (const char *var : {"DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
                            "DOVREL_CHINAWEATHER_PAGE_URL"}) {
        env().setVar(var, kClosedPort);
    }
    openAndWaitForFailure();
    expectSettledFailure("weather-offline-before-retry");

    server->route("/v1/forecast", 200, weatherfixture::standardForecast());
    server->route("/v1/air-quality", 200, weatherfixture::airQuality());
    server->route("/data/data.json", 200, weatherfixture::quakeFeed());
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, window->retryLinkRect().center());
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return window->shownSnapshot().fetched_time > 0; }, 60000));
    EXPECT_FALSE(window->showsFailure());
    EXPECT_TRUE(window->retryLinkRect().isEmpty());
    EXPECT_EQ(window->footerText(), QString::fromUtf8("更新于 14:20"));
    render(*window, QStringLiteral("weather-offline-after-retry"));
}

} // namespace
