/*
 * Renders the weather window to an image and looks for known colours where parts should be, then
 * checks the texts and links it works out. The colour searches allow a tolerance per channel,
 * since text and edges are blended with the background. Dates are judged against the fixed clock,
 * 1 May 2026 at 14:20. Tests that replace global state, such as the URL handler or the default
 * locale, put it back before they end.
 */
#include "dovrel/widgets/WidgetFrame.h"
#include "WidgetWindowTestEnv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <QTest>

namespace {

using WeatherWindowTest = widgetwindowtest::WidgetWindowTest;
using widgettest::kMay1At1420;

class WeatherWindowPaintTest : public WeatherWindowTest {
protected:
    // Each channel is compared alone and alpha is ignored, so a pixel passes only when red, green
    // and blue are all within the tolerance.
    static bool paintNear(const QColor &c, int r, int g, int b, int tolerance = 10)
    {
        return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
               std::abs(c.blue() - b) <= tolerance;
    }
    // Whether any pixel of `rect` is close to the colour.
    static bool paintHas(const QImage &image, const QRect &rect, int r, int g, int b, int tolerance = 12)
    {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (paintNear(image.pixelColor(x, y), r, g, b, tolerance)) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(WeatherWindowPaintTest, RendersEachStateAtBothScales)
{
    struct Case {
        const char *name;
        int days;
        int quakes;
        bool collapsed;
    };
    const Case cases[] = {
        {"nodata", 0, 0, false}, {"collapsed", 7, 0, false}, {"two_quakes", 7, 2, false},
        {"three_quakes_eleven_days", 11, 3, false}, {"collapsed_data", 7, 1, true},
    };
    for (double scale : {1.0, 1.5}) {
        for (const Case &c : cases) {
            // Zero days stands for no weather at all: the snapshot is left as constructed, without
            // even a fetch time from the sample.
            WeatherSnapshot s = c.days ? weathersample::snapshot(kMay1At1420, c.days, c.quakes) : WeatherSnapshot();
            auto w = makeWindow(s);
            // Scaling comes before collapsing, so the collapsed cases also check the title bar at
            // the larger scale.
            w->applyScale(scale);
            w->setCollapsed(c.collapsed);
            // The scale becomes part of the name, as in weather_nodata_1x and weather_nodata_1.5x,
            // so the two runs do not overwrite each other's picture.
            const QImage image = render(*w, QStringLiteral("weather_%1_%2x").arg(QLatin1String(c.name)).arg(scale));
            ASSERT_EQ(image.size(), w->size());
            // The panel at alpha 204 over the backdrop.
            EXPECT_TRUE(paintNear(image.pixelColor(image.width() / 2, 2), 38, 44, 54, 4)) << c.name;
            // The title in the primary text colour.
            EXPECT_TRUE(paintHas(image, w->titleRect(), 240, 244, 250, 30)) << c.name;
            // A collapsed window shows only its title bar; the areas below would lie outside the
            // image.
            if (c.collapsed) {
                continue;
            }
            const QRect temp(qRound(16 * scale), qRound(46 * scale), qRound(120 * scale), qRound(66 * scale));
            // Holds without data too, so something in the text colour has to be drawn in the
            // temperature's place.
            EXPECT_TRUE(paintHas(image, temp, 240, 244, 250, 30)) << c.name;
            const QRect icon(qRound(212 * scale), qRound(42 * scale), qRound(70 * scale), qRound(70 * scale));
            // An equality rather than a plain check: with no data the cloud must be absent, not
            // merely unchecked.
            EXPECT_EQ(paintHas(image, icon, 232, 238, 246, 6), c.days > 0) << c.name; // the cloud
            if (c.quakes >= 2) {
                // A badge of magnitude 4.1 (blue) in the second quake row.
                const QRect badge(qRound(16 * scale), qRound(330 * scale), qRound(38 * scale), qRound(20 * scale));
                // The tolerance is small because other blues, such as the link colour and the low
                // temperature dots, are not far off.
                EXPECT_TRUE(paintHas(image, badge, 94, 148, 240, 4)) << c.name;
            }
            if (c.days >= 2) {
                // High and low temperature dots in the daily list.
                const QRect list = w->dailyRect();
                EXPECT_TRUE(paintHas(image, list, 255, 176, 92, 4)) << c.name;
                EXPECT_TRUE(paintHas(image, list, 120, 186, 255, 4)) << c.name;
            }
        }
    }
}

TEST_F(WeatherWindowPaintTest, FooterAndLinksFollowTheStatus)
{
    auto w = makeWindow();
    EXPECT_TRUE(w->footerText().isEmpty());
    // Without data there is no source to name, so the links have empty rectangles and cannot be
    // hit.
    EXPECT_TRUE(w->sourceLinkRect(0).isEmpty());
    w->onSnapshotUpdated(weathersample::snapshot(kMay1At1420));
    EXPECT_EQ(w->footerText(), QString::fromUtf8("更新于 14:20"));
    const QRect first = w->sourceLinkRect(0);
    const QRect second = w->sourceLinkRect(1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.right(), second.left());
    EXPECT_TRUE(w->sourceLinkRect(2).isEmpty());
    // The service's own words, as the Chinese interface shows them.
    w->onFailed(QCoreApplication::translate("Weather", "网络请求失败，请检查网络连接"));
    EXPECT_EQ(w->footerText(), QString::fromUtf8("网络请求失败，请检查网络连接"));
    const QImage image = render(*w, QStringLiteral("weather_footer_status"));
    EXPECT_TRUE(paintHas(image, w->sourceLinkRect(1), 112, 170, 246, 6)); // link colour
}

TEST_F(WeatherWindowPaintTest, DayAndQuakeTextsCountFromToday)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // 1 May 2026 is a Friday. Only today and the next two days get words; later and past days fall
    // back to the weekday, and text that is no date comes back unchanged.
    const Case days[] = {{"2026-05-01", "今天"}, {"2026-05-02", "明天"}, {"2026-05-03", "后天"},
                         {"2026-05-04", "周一"}, {"2026-04-30", "周四"}, {"bad", "bad"}};
    for (const Case &c : days) {
        EXPECT_EQ(DVWeatherWindow::dayLabel(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // Today shows the time alone, yesterday adds a word and older quakes add month and day. Unlike
    // a day label, a time that cannot be read gives an empty text.
    const Case quakes[] = {{"2026-05-01T09:32", "09:32"}, {"2026-04-30T23:05", "昨天 23:05"},
                           {"2026-04-28T06:00", "04-28 06:00"}, {"yesterday", ""}};
    for (const Case &c : quakes) {
        EXPECT_EQ(DVWeatherWindow::quakeTimeText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    EXPECT_TRUE(DVWeatherWindow::weekdayText(QDate()).isEmpty());
}

TEST_F(WeatherWindowPaintTest, CityPageLinkOnlyForANineDigitId)
{
    env().setVar("DOVREL_CHINAWEATHER_PAGE_URL", "http://127.0.0.1:9");
    struct Case {
        const char *id;
        const char *url;
    };
    // The second id has nine characters but ends in a letter, the third has only eight digits;
    // both must open the site's front page instead of a city page.
    const Case cases[] = {{"101210101", "http://127.0.0.1:9/weather/101210101.shtml"},
                          {"10121010a", "http://127.0.0.1:9/"},
                          {"10121010", "http://127.0.0.1:9/"}};
    for (const Case &c : cases) {
        WeatherSnapshot s = weathersample::snapshot(kMay1At1420);
        s.city.id = c.id;
        auto w = makeWindow(s);
        QStringList opened;
        // Catches the address instead of opening a browser.
        setWidgetUrlHandler([&opened](const QString &url) { opened << url; });
        const QPoint link = w->sourceLinkRect(0).center();
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, link);
        // Removed within the same pass, because the handler refers to the local list that ends
        // with it.
        setWidgetUrlHandler(nullptr);
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.url)}) << c.id;
    }
}

TEST_F(WeatherWindowPaintTest, QuakeSourceNameFollowsTheLanguageSetting)
{
    auto w = makeWindow();
    // A default-constructed QLocale copies the current default, which is put back at the end. The
    // checks in between do not stop the test when they fail, so that line is reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English));
    struct Case {
        int lan;
        const char *name;
    };
    // The default locale is English in both rows, so the Chinese name for 1 shows that the setting
    // wins over it.
    for (const Case &c : {Case{2, "China Earthquake Network"}, Case{1, "中国地震台网"}}) {
        dataConfig()->setValue(QStringLiteral("settings/display_lan"), c.lan);
        EXPECT_EQ(w->quakeSourceName(), QString::fromUtf8(c.name)) << c.lan;
    }
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), 0);
    // Setting 0 follows the system's language, not the default locale changed above, so the
    // expected name depends on the machine running the test.
    const bool english = QLocale::system().language() == QLocale::English;
    EXPECT_EQ(w->quakeSourceName(), english ? QStringLiteral("China Earthquake Network") : QString::fromUtf8("中国地震台网"));
    QLocale::setDefault(saved);
}

} // namespace
