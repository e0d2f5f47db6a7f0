// The desktop program with the weather and news widgets left open: at start it
// shows both and they fetch from a loopback server that serves the fixtures of
// the widget tests, leaving their cache files in the data folder.
#include "RunningProgram.h"

#include "dovrel/widgets/RoutedServer.h"
#include "dovrel/widgets/news/NewsFixtures.h"
#include "dovrel/widgets/weather/WeatherFixtures.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QRect>
#include <QSettings>

#include <csignal>

namespace {

class WidgetsProgramTest : public dvtest::TempEnvTest {};

// An absent folder gives an empty list, so this can be polled before the program has created its
// cache folders.
QStringList widgetsProgramFiles(const QString &dir, const QString &pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files);
}

TEST_F(WidgetsProgramTest, OpenWidgetsFetchAndCacheTheirListsAtStart)
{
    // Today's forecast from the current hour on.
    const QDateTime now = QDateTime::currentDateTime();
    // The full hour that has begun: at 14:37 this is 14:00, while the fixture's current time keeps
    // the minutes.
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    // Declared before the program object, so the server is still there when that object is
    // destroyed at the end of the test.
    widgettest::RoutedServer server({
        {"/v1/forecast", {200, weatherfixture::forecast(now.toString("yyyy-MM-ddTHH:mm"), hour, 48, 7)}},
        {"/v1/air-quality", {200, weatherfixture::airQuality()}},
        {"/data/data.json", {200, weatherfixture::quakeFeed()}},
        {"/api/board", {200, newsfixture::boardJson()}},
    });
    widgettest::RoutedServer::bypassProxies(env());
    const std::string base = server.url("");
    std::map<std::string, std::string> vars;
    for (const char *var : {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL", "DOVREL_QUAKE_FEED_URL",
                            "DOVREL_OPENMETEO_GEOCODING_URL", "DOVREL_CHINAWEATHER_SCRIPT_URL",
                            "DOVREL_CHINAWEATHER_DATA_URL", "DOVREL_CHINAWEATHER_PAGE_URL", "DOVREL_NEWS_HOT_URL",
                            "DOVREL_NEWS_ITHOME_URL", "DOVREL_NEWS_SSPAI_URL", "DOVREL_NEWS_SEARCH_URL"}) {
        // One base address serves for every variable; the routes above tell the requests apart by
        // path alone.
        vars[var] = base;
    }
    const QString root = QString::fromStdString(env().dataHome()) + QStringLiteral("/Dovrel");
    ASSERT_TRUE(QDir().mkpath(root));
    {
        // The block ends this QSettings before the program starts, so the settings are on disk by
        // then and no second writer holds the file while the program runs.
        QSettings config(root + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat);
        config.setValue(QStringLiteral("DVWeatherWindow/is_open"), true);
        config.setValue(QStringLiteral("DVWeatherWindow/geometry_global"), QRect(40, 40, 350, 556));
        config.setValue(QStringLiteral("DVNewsWindow/is_open"), true);
        // Clear of the weather window, which spans x from 40 to 389; this one begins at 420.
        config.setValue(QStringLiteral("DVNewsWindow/geometry_global"), QRect(420, 40, 500, 482));
        config.sync();
    }

    dvtest::RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("widgets.out"), vars));
    const QString weatherDir = root + QStringLiteral("/weather");
    const QString newsDir = root + QStringLiteral("/news");
    // Both caches must appear within the minute. A failed expectation does not leave the test, so
    // the program is still asked to end below.
    EXPECT_TRUE(dvtest::waitSleeping(
        [&] {
            return !widgetsProgramFiles(weatherDir, QStringLiteral("cache_*.json")).isEmpty() &&
                   !widgetsProgramFiles(newsDir, QStringLiteral("cache_*.json")).isEmpty();
        },
        60000))
        << dvtest::readFile(env().path("widgets.out"));
    // The settings written above name no city, so this file name has to come from the program's
    // own choice.
    EXPECT_TRUE(widgetsProgramFiles(weatherDir, QStringLiteral("cache_*.json")).contains(
        QStringLiteral("cache_39p904_116p407.json"))); // the default city
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
    // Read with a new object, and only after the exit, so that it shows what the program left in
    // the file.
    QSettings config(root + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat);
    EXPECT_TRUE(config.value(QStringLiteral("DVWeatherWindow/is_open")).toBool()); // quitting keeps it
    EXPECT_TRUE(config.value(QStringLiteral("DVNewsWindow/is_open")).toBool());
}

} // namespace
