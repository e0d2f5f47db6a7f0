/*
 * Drives the weather and news window managers through their public calls and checks what ends up
 * in the settings, the services and the windows. The managers read their settings when
 * constructed, so the tests write settings first and build a manager afterwards; reloading is
 * checked by building another one. The fixture points the weather and geocoding addresses at a
 * closed local port and registers its own news providers, so a fetch runs only where a test
 * supplies a server or provider. Work finishes through the event loop and modal dialogs are
 * answered by a helper object, so the waits pump events and the answerer must exist before the
 * call that opens a dialog.
 */
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/news/DVNewsService.h"
#include "dovrel/widgets/newsview/DVNewsManager.h"
#include "dovrel/widgets/newsview/DVNewsWindow.h"
#include "dovrel/widgets/weather/DVWeatherService.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherProvider.h"
#include "dovrel/widgets/weatherview/DVWeatherManager.h"
#include "news/NewsGateProviders.h"
#include "RoutedServer.h"
#include "support/ModalAnswerer.h"
#include "WidgetWindowTestEnv.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

using widgettest::kMay1At1420;

// The default longitude of 120 keeps these cities far from the ones managerCitiesText makes at
// longitude 100, so adding one counts as a new city unless a test passes nearby coordinates.
WeatherCity managerCity(const char *name, double lat, double lon = 120.0)
{
    WeatherCity c;
    c.name = QString::fromUtf8(name);
    c.admin = QString::fromUtf8("浙江省");
    c.latitude = lat;
    c.longitude = lon;
    return c;
}

// Builds the stored JSON form of the city list. City i is named C followed by i and lies at
// latitude 20 + i, longitude 100, so a count of 3 gives C0, C1 and C2 at 20, 21 and 22. Tests rely
// on the name showing the original position.
QString managerCitiesText(int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        parts << QStringLiteral(R"({"name":"C%1","admin":"A","country":"","latitude":%2,"longitude":100,"timezone":""})")
                     .arg(i)
                     .arg(20 + i);
    }
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

class WidgetManagersTest : public widgetwindowtest::WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        registerNewsMetaTypes();
        // Nothing leaves the machine: every source points at a closed local port.
        for (const char *var : {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL", "DOVREL_QUAKE_FEED_URL",
                                "DOVREL_CHINAWEATHER_SCRIPT_URL", "DOVREL_CHINAWEATHER_DATA_URL",
                                "DOVREL_CHINAWEATHER_PAGE_URL", "DOVREL_OPENMETEO_GEOCODING_URL"}) {
            env().setVar(var, "http://127.0.0.1:9");
        }
        // Clears what an earlier manager may have written back; otherwise the first manager in a
        // test would load those cities instead of the defaults.
        for (const char *key : {"cities", "city_index", "city_name", "city_admin", "city_lat", "city_lon", "city_tz",
                                "is_open", "source"}) {
            dataConfig()->remove(QStringLiteral("DVWeatherWindow/") + QLatin1String(key));
        }
        // The provider registry gets plain pointers to members of this fixture, so TearDown has to
        // unregister them before the fixture object is destroyed.
        setNewsProvider(NewsSourceBaiduHot, &hot);
        setNewsProvider(NewsSourceIthome, &ithome);
        setNewsProvider(NewsSourceSspai, &sspai);
    }
    void TearDown() override
    {
        // The order matters: the gates open first so that fetches held in them can return, then
        // the wait lets the worker threads end, and only then are the providers unregistered.
        // Waiting before releasing could run into the 60 second limit.
        hot.releaseAll();
        ithome.releaseAll();
        sspai.releaseAll();
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }, 60000));
        // Delivers events the finished threads may have left queued while the providers and the
        // base fixture are still in place.
        QCoreApplication::processEvents();
        for (NewsSourceId id : {NewsSourceBaiduHot, NewsSourceIthome, NewsSourceSspai}) {
            setNewsProvider(id, nullptr);
        }
        WidgetWindowTest::TearDown();
    }
    newsgate::GateNewsProvider hot{NewsSourceBaiduHot};
    newsgate::GateNewsProvider ithome{NewsSourceIthome};
    newsgate::GateNewsProvider sspai{NewsSourceSspai};
};

TEST_F(WidgetManagersTest, CitySettingsAreNormalisedOnLoading)
{
    {
        DVWeatherManager manager(hub()); // no settings at all
        ASSERT_EQ(manager.cityList().size(), 1);
        EXPECT_EQ(manager.currentCity().name, QString::fromUtf8("北京"));
        // The defaults are not just held in memory: loading writes them back, both as a
        // one-element JSON list and as the single-city keys.
        EXPECT_EQ(windowSetting("city_index").toInt(), 0);
        EXPECT_TRUE(windowSetting("cities").toString().startsWith(QStringLiteral("[{")));
        EXPECT_EQ(windowSetting("city_name").toString(), QString::fromUtf8("北京"));
        EXPECT_DOUBLE_EQ(windowSetting("city_lat").toDouble(), 39.9042);
    }
    // The first two fields are stored before loading; the last two are the list size and selection
    // expected after it.
    struct Case {
        QString cities;
        int index;
        int count;
        int selected;
    };
    // Seven cities are cut to five and index 1 stays valid. With three cities, index 9 is pulled
    // down to 2, the last one, and index -4 is raised to 0.
    const Case cases[] = {{managerCitiesText(7), 1, 5, 1}, {managerCitiesText(3), 9, 3, 2},
                          {managerCitiesText(3), -4, 3, 0}};
    for (const Case &c : cases) {
        writeWindowSetting("cities", c.cities);
        writeWindowSetting("city_index", c.index);
        DVWeatherManager manager(hub());
        EXPECT_EQ(manager.cityList().size(), c.count);
        EXPECT_EQ(manager.selectedIndex(), c.selected);
        // Since names carry the original position, this also shows that the cut drops cities from
        // the end and not from the front.
        EXPECT_EQ(manager.currentCity().name, QStringLiteral("C%1").arg(c.selected));
        // Counting the name keys in the stored text proves the shortened list was saved: the first
        // case must leave five entries there, not seven.
        EXPECT_EQ(windowSetting("cities").toString().count(QStringLiteral("\"name\"")), c.count);
    }
    // A broken list falls back to the single-city keys.
    writeWindowSetting("cities", QStringLiteral("[{broken"));
    writeWindowSetting("city_name", QString::fromUtf8("宁波"));
    writeWindowSetting("city_lat", 29.87);
    writeWindowSetting("city_lon", 121.55);
    {
        DVWeatherManager manager(hub());
        ASSERT_EQ(manager.cityList().size(), 1);
        EXPECT_EQ(manager.currentCity().name, QString::fromUtf8("宁波"));
    }
    writeWindowSetting("city_name", QString()); // the list written back now holds the city
    EXPECT_EQ(DVWeatherManager(hub()).currentCity().name, QString::fromUtf8("宁波"));

    struct Source {
        const char *key;
        NewsSourceId id;
    };
    // The first two keys select their own source; the unknown key "nowhere" falls back to
    // NewsSourceBaiduHot instead of failing.
    for (const Source &s : {Source{"sspai", NewsSourceSspai}, Source{"ithome", NewsSourceIthome},
                            Source{"nowhere", NewsSourceBaiduHot}}) {
        writeWindowSetting("source", QString::fromLatin1(s.key), "DVNewsWindow");
        EXPECT_EQ(loadNewsSource(), s.id) << s.key;
    }
    saveNewsSource(NewsSourceIthome);
    EXPECT_EQ(windowSetting("source", "DVNewsWindow").toString(), QStringLiteral("ithome"));
}

TEST_F(WidgetManagersTest, AddingReplacesNearDuplicatesAndRespectsTheLimit)
{
    writeWindowSetting("cities", managerCitiesText(4));
    DVWeatherManager manager(hub());
    // C1 lies at 21, 100, so this city is 0.00005 degrees away on both axes and counts as the same
    // place. It takes over slot 1, the list stays at four, and it becomes the selected city.
    manager.addCity(managerCity("近邻", 21.00005, 100.00005)); // replaces C1
    ASSERT_EQ(manager.cityList().size(), 4);
    EXPECT_EQ(manager.cityList()[1].name, QString::fromUtf8("近邻"));
    EXPECT_EQ(manager.selectedIndex(), 1);
    EXPECT_EQ(windowSetting("city_name").toString(), QString::fromUtf8("近邻"));
    manager.addCity(managerCity("第五", 40));
    ASSERT_EQ(manager.cityList().size(), 5);
    // Kept to show that a refused addition leaves the stored list exactly as it was.
    const QString before = windowSetting("cities").toString();
    {
        // The refusal opens a modal dialog, which would block the test if nothing were there to
        // answer it. The answerer also records the text for the check below.
        dvtest::ModalAnswerer answer;
        manager.addCity(managerCity("第六", 41));
        EXPECT_EQ(answer.dialogTexts(), QStringList{QString::fromUtf8("最多只能添加 5 个城市")});
    }
    EXPECT_EQ(manager.cityList().size(), 5);
    EXPECT_EQ(windowSetting("cities").toString(), before);
    // Has the same coordinates as the fifth city, so it replaces slot 4. The duplicate check
    // therefore has to come before the limit check, or a full list could no longer be updated.
    manager.addCity(managerCity("第五改", 40)); // updating one of the five still works
    EXPECT_EQ(manager.cityList()[4].name, QString::fromUtf8("第五改"));
}

TEST_F(WidgetManagersTest, CitySearchGoesThroughTheGeocodingService)
{
    widgettest::RoutedServer server({{"/v1/search", {200, R"({"results":[{"id":1,"name":"温州","admin1":"浙江省",
        "latitude":28.0,"longitude":120.67,"timezone":"Asia/Shanghai"}]})"}}});
    // Replaces the closed port from SetUp for geocoding only; the forecast and other addresses
    // stay unreachable.
    env().setVar("DOVREL_OPENMETEO_GEOCODING_URL", server.url(""));
    DVWeatherManager manager(hub());
    manager.startCitySearch(QString::fromUtf8("温州"));
    // The search answers asynchronously. Two cities means the default one plus the hit; no
    // answerer is installed here, because a single result is added and selected without asking.
    ASSERT_TRUE(dvtest::waitWithEvents([&manager] { return manager.cityList().size() == 2; }));
    EXPECT_EQ(manager.currentCity().name, QString::fromUtf8("温州"));

    server.route("/v1/search", 200, R"({"results":[]})");
    {
        dvtest::ModalAnswerer answer;
        manager.startCitySearch(QStringLiteral("Atlantis"));
        ASSERT_TRUE(dvtest::waitWithEvents([&answer] { return answer.dialogCount() == 1; }));
        EXPECT_EQ(answer.dialogTexts().first(), QString::fromUtf8("没有找到「Atlantis」"));
    }
    // A server error must also reach the user as one dialog. Only a non-empty text is required, so
    // the wording may change freely.
    server.route("/v1/search", 500, "");
    {
        dvtest::ModalAnswerer answer;
        manager.startCitySearch(QStringLiteral("x"));
        ASSERT_TRUE(dvtest::waitWithEvents([&answer] { return answer.dialogCount() == 1; }));
        EXPECT_FALSE(answer.dialogTexts().first().isEmpty());
    }
    EXPECT_EQ(manager.cityList().size(), 2);
}

TEST_F(WidgetManagersTest, RemovalLabelsSelectionAndCacheFiles)
{
    // The first two cities share name and region but lie a full degree apart, so they are distinct
    // entries whose labels would look the same.
    writeWindowSetting("cities", QStringLiteral(R"([{"name":"同名","admin":"A","latitude":20,"longitude":100},)"
                                                R"({"name":"同名","admin":"A","latitude":21,"longitude":100},)"
                                                R"({"name":"独一","admin":"A","latitude":22,"longitude":100},)"
                                                R"({"name":"末尾","admin":"A","latitude":23,"longitude":100}])"));
    writeWindowSetting("city_index", 3);
    DVWeatherManager manager(hub());
    WeatherSnapshot cached = weathersample::snapshot(kMay1At1420);
    cached.city = manager.cityList()[3];
    ASSERT_TRUE(saveWeatherCache(cached));
    // The cache path is derived from the city, so it is taken now, while the city is still in the
    // list. The empty backup file next to it checks that removal deletes both.
    const QString cache = weatherCachePath(cached.city);
    ASSERT_TRUE(QFile(cache + QStringLiteral(".bak")).open(QIODevice::WriteOnly));
    QStringList offered;
    QString choice;
    // Answers both steps of a removal: it notes the labels offered and picks the one in choice,
    // then confirms with Yes. It captures by reference, so setting choice before each removal is
    // enough. A message box without a Yes button would give a null pointer here.
    const auto removeAnswer = [&offered, &choice](QWidget *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            offered = input->comboBoxItems();
            input->setTextValue(choice);
            input->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            box->button(QMessageBox::Yes)->click();
        }
    };
    choice = manager.cityList()[3].displayName();
    {
        dvtest::ModalAnswerer answer(removeAnswer, dvtest::ModalAnswerer::closeMenu());
        manager.removeCityDialog(); // the selected last city
    }
    const QString same = manager.cityList()[0].displayName();
    // Only the clashing labels get a number, counted from 1 in list order; the unique ones stay as
    // they are. The labels were recorded before the removal, so the removed city is still the
    // fourth.
    EXPECT_EQ(offered, (QStringList{same + QStringLiteral(" (1)"), same + QStringLiteral(" (2)"),
                                    manager.cityList()[2].displayName(), choice}));
    ASSERT_EQ(manager.cityList().size(), 3);
    // Index 3 no longer exists in a list of three, so the selection moves to 2.
    EXPECT_EQ(manager.selectedIndex(), 2); // the new last one
    EXPECT_EQ(manager.currentCity().name, QString::fromUtf8("独一"));
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral(".bak")));

    choice = same + QStringLiteral(" (1)");
    {
        dvtest::ModalAnswerer answer(removeAnswer, dvtest::ModalAnswerer::closeMenu());
        manager.removeCityDialog(); // before the selected one: the same city stays selected
    }
    ASSERT_EQ(manager.cityList().size(), 2);
    // Removing slot 0 shifts the selected city from 2 to 1. Keeping the old index would point past
    // the end of the two remaining cities.
    EXPECT_EQ(manager.selectedIndex(), 1);
    EXPECT_EQ(manager.cityList()[1].name, QString::fromUtf8("独一"));
    EXPECT_EQ(windowSetting("city_index").toInt(), 1);

    // Only one city of that name is left, so its label no longer carries a number.
    choice = manager.cityList()[0].displayName();
    {
        dvtest::ModalAnswerer answer(removeAnswer, dvtest::ModalAnswerer::closeMenu());
        manager.removeCityDialog();
    }
    ASSERT_EQ(manager.cityList().size(), 1);
    {
        // With one city left the call shows a notice instead of the selection list, so the plain
        // answerer is enough.
        dvtest::ModalAnswerer answer;
        manager.removeCityDialog();
        EXPECT_EQ(answer.dialogTexts(), QStringList{QString::fromUtf8("至少要保留一个城市")});
    }
    EXPECT_EQ(manager.cityList().size(), 1);
}

TEST_F(WidgetManagersTest, WeatherManagerShowsFlashesClosesAndAppliesThePin)
{
    writeWindowSetting("is_top", true);
    DVWeatherManager manager(hub());
    // Constructing the manager creates no window; the first showWindow does.
    EXPECT_EQ(manager.window(), nullptr);
    manager.showWindow();
    ASSERT_NE(manager.window(), nullptr);
    EXPECT_TRUE(manager.window()->isPinned()); // the stored pin, at the first show
    EXPECT_TRUE(manager.window()->isVisible());
    EXPECT_TRUE(manager.service()->refreshTimer()->isActive());
    EXPECT_TRUE(windowSetting("is_open").toBool());
    DVWeatherWindow *first = manager.window();
    manager.showWindow();
    EXPECT_EQ(manager.window(), first);
    manager.window()->setPinned(false);
    // Title button 2 closes the window. Going through a real click checks that the window's close
    // reaches the manager, which stores the closed state and stops the refresh timer.
    QTest::mouseClick(manager.window(), Qt::LeftButton, {}, manager.window()->titleButtonRect(2).center());
    EXPECT_FALSE(windowSetting("is_open").toBool());
    EXPECT_FALSE(manager.service()->refreshTimer()->isActive());
    manager.showWindow();
    // Closing keeps the window object, so showing it again reuses the same pointer and restarts
    // the timer.
    EXPECT_EQ(manager.window(), first);
    EXPECT_TRUE(manager.service()->refreshTimer()->isActive());
}

TEST_F(WidgetManagersTest, NewsManagerShowsFlashesAndClosesWithItsQueue)
{
    writeWindowSetting("source", QStringLiteral("sspai"), "DVNewsWindow");
    writeWindowSetting("is_top", true, "DVNewsWindow");
    DVNewsManager manager(hub());
    EXPECT_EQ(manager.currentSource(), NewsSourceSspai);
    manager.showWindow();
    ASSERT_NE(manager.window(), nullptr);
    EXPECT_EQ(manager.service()->currentSource(), NewsSourceSspai);
    EXPECT_TRUE(manager.window()->pinned());
    EXPECT_TRUE(manager.service()->refreshTimer()->isActive());
    DVNewsWindow *first = manager.window();
    // Forced to false so that the true value below can only come from the second showWindow call.
    writeWindowSetting("is_open", false, "DVNewsWindow");
    manager.showWindow();
    EXPECT_TRUE(manager.window()->isFlashing());
    EXPECT_TRUE(windowSetting("is_open", "DVNewsWindow").toBool());
    EXPECT_EQ(manager.window(), first);

    manager.service()->setSource(NewsSourceBaiduHot);
    manager.service()->enqueueBoard(NewsBoardSports, false);
    manager.service()->enqueueBoard(NewsBoardGame, false); // waits: two are in flight
    // Guards the check after closing: with nothing waiting here, an empty queue there would prove
    // nothing.
    ASSERT_FALSE(manager.service()->pendingBoards().empty());
    manager.onWindowClosed();
    EXPECT_TRUE(manager.service()->pendingBoards().empty());
    EXPECT_FALSE(manager.service()->refreshTimer()->isActive());
    EXPECT_FALSE(windowSetting("is_open", "DVNewsWindow").toBool());
    // A source change is saved even while the window is closed.
    manager.onSourceChanged(NewsSourceIthome);
    EXPECT_EQ(windowSetting("source", "DVNewsWindow").toString(), QStringLiteral("ithome"));
}

} // namespace
