// The weather and news windows as the one fitting places them: folded they
// show their title strip, unfolded they hang down from it (cut where the
// screen ends below it, never moved up from under the pointer), a size a
// small screen cut comes back where a larger one has room, and a window that
// grows by its own rule (more rows, longer names) wants its new size.
#include "WidgetWindowTestEnv.h"

#include "dovrel/widgets/newsview/DVNewsWindow.h"
#include "dovrel/widgets/news/NewsRecords.h"
#include "platform/gui/fit/WindowPlaces.h"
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
    // The screen becomes `area` (all of it work area), and the windows are
    // placed for it.
    void changeTo(const QRect &area)
    {
        source.setMonitors({monitor(area, area, 96, true)}, false);
        ScreenList::instance().refresh();
        hub()->setGeometry(area);
        platform::refitWindows();
    }
    // `window` wants its top-left corner at `at` (as a drag there would give it).
    static void wantAt(QWidget *window, const QPoint &at)
    {
        platform::WantedPlace wanted = platform::wantedPlace(window);
        wanted.rect.moveTopLeft(at);
        platform::setWantedPlace(window, wanted);
        platform::refitWindows();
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

FoldableWindow makeFoldable(bool news, QWidget *hub)
{
    FoldableWindow f;
    if (news) {
        auto *window = new DVNewsWindow(hub, nullptr);
        f.window.reset(window);
        f.fold = [window](bool on) { window->setCollapsed(on); };
    } else {
        auto *window = new DVWeatherWindow(hub, nullptr);
        f.window.reset(window);
        f.fold = [window](bool on) { window->setCollapsed(on); };
    }
    f.window->show();
    platform::refitWindows();
    return f;
}

} // namespace

// Folded, a window is its 44-pixel title at its place and width; unfolded it
// hangs down from the title: as tall as it opens where the screen has room
// below, else cut where the screen ends, its title where it was; only where
// less than twice its title's height is left below does it rise that far.
// Each fold and unfold answers.
TEST_F(WidgetFitTest, FoldedAWindowShowsItsTitleAndUnfoldedItHangsDownFromIt)
{
    const QRect screen(0, 0, 1024, 768);
    const struct {
        const char *why;
        bool news;
        QPoint at;    // where its title stands
        int unfolded; // the height it shows unfolded there
        int rises;    // how far it rises to show that
    } cases[] = {
        {"weather with room below", false, QPoint(600, 100), 556, 0},
        {"news with room below", true, QPoint(300, 200), 482, 0},
        {"weather low on the screen", false, QPoint(600, 600), 168, 0},
        {"news with a title's height below it", true, QPoint(300, 700), 88, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FoldableWindow f = makeFoldable(c.news, hub());
        wantAt(f.window.get(), c.at);
        const int width = f.window->width();
        for (int round = 0; round < 2; ++round) {
            f.fold(true);
            EXPECT_EQ(rectText(f.window->geometry()).toStdString(), rectText(QRect(c.at, QSize(width, 44))).toStdString());
            f.fold(false);
            const QRect unfolded(c.at - QPoint(0, c.rises), QSize(width, c.unfolded));
            EXPECT_EQ(rectText(f.window->geometry()).toStdString(), rectText(unfolded).toStdString());
            EXPECT_TRUE(screen.contains(f.window->geometry()));
        }
        render(*f.window, QStringLiteral("widget-fit-unfolded-%1").arg(&c - cases));
    }
}

// The user left the weather window at its full size on a large screen; a
// small one cuts it. Folded and unfolded on the small screen, or carried
// folded through the change, it is as large as it opens, where the user had
// it, once the large screen is back.
TEST_F(WidgetFitTest, ASizeASmallScreenCutComesBackWhereTheScreenHasRoom)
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
        changeTo(large);
        auto weather = makeWindow();
        platform::refitWindows();
        wantAt(weather.get(), QPoint(1200, 300));
        const QRect given = weather->geometry();
        ASSERT_EQ(given.size(), QSize(350, 556));
        changeTo(QRect(0, 0, 320, 480));
        EXPECT_LT(weather->width(), given.width()) << "the small screen cut it";
        EXPECT_TRUE(QRect(0, 0, 320, 480).contains(weather->geometry()));
        weather->setCollapsed(true);
        if (c.unfoldOnSmall) {
            weather->setCollapsed(false);
            EXPECT_TRUE(QRect(0, 0, 320, 480).contains(weather->geometry())) << rectText(weather->geometry()).toStdString();
        }
        changeTo(large);
        weather->setCollapsed(false);
        EXPECT_EQ(rectText(weather->geometry()).toStdString(), rectText(given).toStdString());
        render(*weather, QStringLiteral("widget-fit-size-back-%1").arg(&c - cases));
    }
}

// The news window cut narrow by a small screen, at its right edge: after a
// switch to English its longer names need more room, and it stays wholly on
// the screen, its buttons in reach.
TEST_F(WidgetFitTest, TheNewsWindowGrownForEnglishNamesStaysWhollyOnTheScreen)
{
    changeTo(QRect(0, 0, 480, 768));
    auto news = std::make_unique<DVNewsWindow>(hub(), nullptr);
    news->show();
    wantAt(news.get(), QPoint(0, 200));
    const QRect chinese = news->geometry();
    ASSERT_EQ(chinese.width(), 480) << "cut to the screen";
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents();
    platform::refitWindows();
    const QRect after = news->geometry();
    QCoreApplication::removeTranslator(&english);
    EXPECT_TRUE(QRect(0, 0, 480, 768).contains(after)) << rectText(after).toStdString();
    EXPECT_EQ(after.top(), 200);
}

// The earthquake list hidden and shown again: the weather window wants the
// height its rows need, at its place, and shows it where the screen has room.
TEST_F(WidgetFitTest, TheWeatherWindowShowingItsEarthquakesAgainTakesTheHeightItsRowsNeed)
{
    auto weather = makeWindow();
    weather->setQuakeVisible(true);
    platform::refitWindows();
    wantAt(weather.get(), QPoint(600, 100));
    const int tall = weather->height();
    weather->setQuakeVisible(false);
    platform::refitWindows();
    EXPECT_LT(weather->height(), tall);
    EXPECT_EQ(weather->pos(), QPoint(600, 100));
    weather->setQuakeVisible(true);
    platform::refitWindows();
    EXPECT_EQ(weather->height(), tall);
    EXPECT_EQ(weather->pos(), QPoint(600, 100));
    EXPECT_EQ(platform::wantedPlace(weather.get()).rect.height(), tall) << "what it wants";
}
