// The weather and news windows after a small screen made them smaller: folded
// and unfolded, or grown for the longer names of another language, they keep
// what the screen left them and lie wholly on it, their buttons in reach.
#include "WidgetWindowTestEnv.h"

#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/widgets/newsview/DVNewsWindow.h"
#include "dovrel/widgets/news/NewsRecords.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

class WidgetFitTest : public widgetwindowtest::WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        registerNewsMetaTypes();
        useMonitors({monitor(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), 96, true)});
    }
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct FoldableWindow {
    std::unique_ptr<QWidget> window;
    std::function<void(bool)> fold;
};

} // namespace

// Each window stands where a 1024x768 screen fitted it (narrower, lower than
// it opens), or folded low on the screen: folded and unfolded, it is as the
// screen left it, or as tall as it was before it folded, wholly on the screen.
TEST_F(WidgetFitTest, FoldedAndUnfoldedAWindowKeepsTheSizeTheScreenLeftItAndStaysOnIt)
{
    const QRect screen(0, 0, 1024, 768);
    const struct {
        const char *why;
        bool news;
        QRect fitted;   // where it stands, unfolded
        QRect expected; // after a fold and an unfold
    } cases[] = {
        {"weather made narrower and lower", false, QRect(779, 379, 245, 389), QRect(779, 379, 245, 389)},
        {"news made lower", true, QRect(83, 479, 500, 289), QRect(83, 479, 500, 289)},
        {"news at its size near the bottom", true, QRect(300, 200, 500, 482), QRect(300, 200, 500, 482)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FoldableWindow f;
        if (c.news) {
            auto *news = new DVNewsWindow(hub(), nullptr);
            f.window.reset(news);
            f.fold = [news](bool on) { news->setCollapsed(on); };
        } else {
            auto *weather = new DVWeatherWindow(hub(), nullptr);
            f.window.reset(weather);
            f.fold = [weather](bool on) { weather->setCollapsed(on); };
        }
        f.window->show();
        f.window->setGeometry(c.fitted);
        f.fold(true);
        EXPECT_EQ(f.window->width(), c.fitted.width()) << "folded, it keeps its width";
        EXPECT_EQ(f.window->height(), 44);
        f.fold(false);
        EXPECT_EQ(rectText(f.window->geometry()), rectText(c.expected));
        // Folded low on the screen, it unfolds upwards as far as it must.
        f.fold(true);
        f.window->move(c.fitted.x(), 700);
        f.fold(false);
        EXPECT_TRUE(screen.contains(f.window->geometry())) << rectText(f.window->geometry()).toStdString();
        EXPECT_EQ(f.window->size(), c.expected.size());
        dvtest::saveTestShot(f.window->grab().toImage(), QStringLiteral("widget-fit-unfolded-%1").arg(&c - cases));
    }
}

// The user left the weather window at its full size on a large screen; a
// small one cuts it narrower and lower. Folded and unfolded on the small
// screen, or carried folded through the change, it is as large as the user
// had it once the large screen is back, where the user had it.
TEST_F(WidgetFitTest, AWindowCutBySmallScreenGetsItsSizeBackAfterAnUnfoldWhereTheScreenHasRoom)
{
    const QRect large(0, 0, 1920, 1080);
    const struct {
        const char *why;
        bool unfoldOnSmall; // else it unfolds on the large screen
    } cases[] = {
        {"folded and unfolded on the small screen", true},
        {"folded on the small screen, unfolded on the large one", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        useMonitors({monitor(large, large, 96, true)});
        auto weather = makeWindow();
        weather->setGeometry(1200, 300, 350, 556);
        const QRect given = weather->geometry();
        const auto changeTo = [&](const QRect &area) {
            holdPlacesForScreenChange({weather.get()});
            source.setMonitors({monitor(area, area, 96, true)}, false);
            ScreenList::instance().refresh();
            hub()->setGeometry(area);
            fitWindowsOnScreens(host.get(), {weather.get()});
        };
        changeTo(QRect(0, 0, 320, 480));
        ASSERT_LT(weather->width(), given.width()) << "the small screen cut it";
        ASSERT_LT(weather->height(), given.height());
        weather->setCollapsed(true);
        if (c.unfoldOnSmall) {
            weather->setCollapsed(false);
            EXPECT_TRUE(QRect(0, 0, 320, 480).contains(weather->geometry()))
                << rectText(weather->geometry()).toStdString();
        }
        changeTo(large);
        weather->setCollapsed(false);
        EXPECT_EQ(rectText(weather->geometry()).toStdString(), rectText(given).toStdString());
        render(*weather, QStringLiteral("widget-fit-size-back-%1").arg(&c - cases));
    }
}

// The news window stands against the right edge of the screen, as narrow as
// its Chinese names let it be: after a switch to English its longer names
// make it wider, and it moves left so that its buttons stay on the screen.
TEST_F(WidgetFitTest, TheNewsWindowGrownForEnglishNamesStaysWhollyOnTheScreen)
{
    auto news = std::make_unique<DVNewsWindow>(hub(), nullptr);
    news->show();
    news->resize(100, 385); // as narrow as the names let it be
    const int chinese = news->width();
    ASSERT_LT(chinese, 500);
    news->move(1024 - chinese, 383);
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents();
    const QRect after = news->geometry();
    QCoreApplication::removeTranslator(&english);
    EXPECT_GT(after.width(), chinese) << "the English names need more room";
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(after)) << rectText(after).toStdString();
    EXPECT_EQ(after.top(), 383);
}

// The weather window made narrower by a 1024x768 screen and standing low on
// it: the earthquake list hidden and shown again, it keeps its width, takes
// the height its rows need and lies wholly on the screen.
TEST_F(WidgetFitTest, TheWeatherWindowShowingItsEarthquakesAgainKeepsItsWidthAndStaysOnTheScreen)
{
    auto weather = std::make_unique<DVWeatherWindow>(hub(), nullptr);
    weather->show();
    weather->setQuakeVisible(true);
    const int tall = weather->height();
    weather->setGeometry(QRect(779, 379, 245, 389));
    weather->setQuakeVisible(false);
    EXPECT_EQ(weather->width(), 245);
    weather->move(779, 700 - weather->height() + 60);
    weather->setQuakeVisible(true);
    EXPECT_EQ(weather->width(), 245);
    EXPECT_EQ(weather->height(), tall);
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(weather->geometry())) << rectText(weather->geometry()).toStdString();
}
