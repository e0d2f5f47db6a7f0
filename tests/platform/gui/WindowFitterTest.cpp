// Every window of a program lies wholly on a screen when it is shown and after
// the screens change, with real windows on the test's X server and the
// monitors of a fake source.
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using platform::MonitorInfo;

MonitorInfo monitorOf(const QRect &geometry, const QRect &workArea, bool primary = true)
{
    MonitorInfo m;
    m.deviceName = QStringLiteral("TEST-%1x%2").arg(geometry.width()).arg(geometry.height());
    m.geometry = geometry;
    m.workArea = workArea;
    m.primary = primary;
    return m;
}

MonitorInfo screenOf(int w, int h)
{
    return monitorOf(QRect(0, 0, w, h), QRect(0, 0, w, h));
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A window as the programs make them: a title band with its close button at
// the top right, content below, shown where it was last left.
std::unique_ptr<QWidget> programWindow(const QRect &place, const QString &name)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setObjectName(name);
    window->setStyleSheet(QStringLiteral("QWidget#%1 { background: #dde6f0; }").arg(name));
    auto *layout = new QVBoxLayout(window.get());
    auto *title = new QLabel(name, window.get());
    auto *close = new QPushButton(QStringLiteral("×"), window.get());
    close->setObjectName(QStringLiteral("close"));
    layout->addWidget(title);
    layout->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addStretch(1);
    window->setGeometry(place);
    return window;
}

class WindowFitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_.setMonitors({screenOf(1920, 1080)}, false);
        platform::MonitorSource::setInstance(&source_);
        platform::installWindowFitter();
    }
    void TearDown() override
    {
        platform::uninstallWindowFitter();
        platform::MonitorSource::setInstance(nullptr);
    }
    // The screens change as RandR changes them; the windows settle after.
    void changeScreens(const QVector<MonitorInfo> &monitors) { source_.setMonitors(monitors, true); }

    platform::FakeMonitorSource source_;
};

} // namespace

TEST(WindowFitterRects, AFrameLiesWhollyInsideTheAreaItCoversMost)
{
    const QVector<QRect> twoScreens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 720)};
    const struct {
        const char *why;
        QRect frame;
        QVector<QRect> areas;
        QRect expected;
    } cases[] = {
        {"inside: unchanged", QRect(560, 240, 800, 600), {QRect(0, 0, 1920, 1080)}, QRect(560, 240, 800, 600)},
        {"1920 to 1024x768: moved in", QRect(560, 240, 800, 600), {QRect(0, 0, 1024, 768)},
         QRect(224, 168, 800, 600)},
        {"1920 to 1280x720: moved in", QRect(570, 190, 780, 700), {QRect(0, 0, 1280, 720)},
         QRect(500, 20, 780, 700)},
        {"taller than 1024x768: made its height", QRect(570, 190, 780, 800), {QRect(0, 0, 1024, 768)},
         QRect(244, 0, 780, 768)},
        {"larger than 800x600: made its size", QRect(560, 240, 900, 700), {QRect(0, 0, 800, 600)},
         QRect(0, 0, 800, 600)},
        {"over a bar at the bottom", QRect(100, 900, 400, 300), twoScreens, QRect(100, 740, 400, 300)},
        {"mostly on the second screen: inside it", QRect(1800, 100, 400, 300), twoScreens,
         QRect(1920, 100, 400, 300)},
        {"on no screen: the nearest one", QRect(2500, 900, 200, 100), twoScreens, QRect(2500, 620, 200, 100)},
        {"left of every screen: the first", QRect(-900, 100, 300, 200), twoScreens, QRect(0, 100, 300, 200)},
        {"no screens: unchanged", QRect(-900, 100, 300, 200), {}, QRect(-900, 100, 300, 200)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(platform::fitFrameInAreas(c.frame, c.areas)), text(c.expected)) << c.why;
    }
}

TEST_F(WindowFitterTest, OpenWindowsLieWhollyOnTheScreenAfterEveryChange)
{
    // The settings centre and the cleaning window where they stood at 1920x1080.
    auto settings = programWindow(QRect(560, 240, 800, 600), QStringLiteral("settings"));
    auto cleaning = programWindow(QRect(570, 190, 780, 700), QStringLiteral("cleaning"));
    settings->show();
    cleaning->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cleaning.get()));
    EXPECT_EQ(text(settings->geometry()), QStringLiteral("560,240 800x600"));
    const struct {
        int w, h;
    } sizes[] = {{1024, 768}, {800, 600}, {1280, 720}, {1920, 1080}, {800, 600}};
    for (const auto &size : sizes) {
        const QRect screen(0, 0, size.w, size.h);
        changeScreens({screenOf(size.w, size.h)});
        for (QWidget *w : {settings.get(), cleaning.get()}) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(w->frameGeometry()); }, 10000))
                << qPrintable(w->objectName()) << " at " << qPrintable(text(w->frameGeometry())) << " on "
                << size.w << "x" << size.h;
            // Its close button can be clicked.
            const QWidget *close = w->findChild<QWidget *>(QStringLiteral("close"));
            const QRect closeRect(close->mapToGlobal(QPoint(0, 0)), close->size());
            EXPECT_TRUE(screen.contains(closeRect)) << qPrintable(w->objectName()) << " " << size.w << "x" << size.h;
        }
        if (size.w == 800) {
            cleaning->grab().save(QString::fromStdString(dvtest::shotsDir()) + QStringLiteral("/window-fitter-800x600.png"));
        }
    }
}

TEST_F(WindowFitterTest, AWindowShownAgainAfterAChangeIsFittedWhenItShows)
{
    auto cleaning = programWindow(QRect(570, 190, 780, 700), QStringLiteral("cleaning"));
    cleaning->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cleaning.get()));
    cleaning->hide();
    // Changed while it is closed; it keeps the place it had, off the new screen.
    changeScreens({screenOf(1024, 768)});
    QTest::qWait(600);
    cleaning->move(570, 190);
    cleaning->show();
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(cleaning->frameGeometry())) << qPrintable(text(cleaning->geometry()));
    // Moved off the screen by its own code right after it showed: brought back too.
    cleaning->hide();
    cleaning->show();
    cleaning->move(900, 500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 1024, 768).contains(cleaning->frameGeometry()); }, 5000))
        << qPrintable(text(cleaning->geometry()));
}

TEST_F(WindowFitterTest, AWindowWhoseLeastSizeIsLargerThanTheScreenIsLetBeSmaller)
{
    auto dialog = programWindow(QRect(100, 100, 1000, 700), QStringLiteral("dialog"));
    dialog->setMinimumSize(1000, 700);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    changeScreens({screenOf(800, 600)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->frameGeometry() == QRect(0, 0, 800, 600); }, 10000))
        << qPrintable(text(dialog->frameGeometry()));
}

TEST_F(WindowFitterTest, WindowsThatPlaceThemselvesAreLeftAlone)
{
    auto desktop = programWindow(QRect(0, 0, 1920, 1080), QStringLiteral("desktop"));
    platform::leaveOutOfWindowFitting(desktop.get());
    auto hidden = programWindow(QRect(1500, 900, 300, 200), QStringLiteral("hidden"));
    auto probe = programWindow(QRect(600, 400, 300, 200), QStringLiteral("probe"));
    desktop->show();
    probe->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.get()));
    EXPECT_FALSE(platform::isFittedWindow(desktop.get()));
    changeScreens({screenOf(1024, 768)});
    // The fitted one is the sign that the change was looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 1024, 768).contains(probe->frameGeometry()); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(text(desktop->geometry()), QStringLiteral("0,0 1920x1080"));
    EXPECT_EQ(text(hidden->geometry()), QStringLiteral("1500,900 300x200"));
}

// A window the small screen made smaller grows back to the size the user gave
// it, its least size too, when a screen has the room again; one the user
// resized on the small screen keeps the user's new size.
TEST_F(WindowFitterTest, AWindowMadeSmallerGrowsBackWhenAScreenHasRoomAgain)
{
    const struct {
        const char *why;
        QSize least;
        QSize resizedTo; // by the user on the small screen, when valid
        QSize at1280;
        QSize at1920;
    } cases[] = {
        {"a settings window", QSize(), QSize(), QSize(900, 700), QSize(900, 700)},
        {"one that cannot be smaller than it is", QSize(900, 700), QSize(), QSize(900, 700), QSize(900, 700)},
        {"one taller than 1280x720", QSize(), QSize(), QSize(900, 720), QSize(900, 760)},
        {"resized by the user on the small screen", QSize(), QSize(500, 400), QSize(500, 400), QSize(500, 400)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        changeScreens({screenOf(1920, 1080)});
        const QSize start = c.at1920;
        auto window = programWindow(QRect(QPoint(500, 200), start), QStringLiteral("settings"));
        if (c.least.isValid()) {
            window->setMinimumSize(c.least);
        }
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (c.resizedTo.isValid()) {
            window->resize(start); // the user's size on the large screen
        }
        changeScreens({screenOf(800, 600)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 800, 600).contains(window->frameGeometry()); }, 10000))
            << qPrintable(text(window->frameGeometry()));
        if (c.resizedTo.isValid()) {
            window->resize(c.resizedTo);
        }
        changeScreens({screenOf(1280, 720)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == c.at1280; }, 10000))
            << qPrintable(text(window->geometry()));
        EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(window->frameGeometry())) << qPrintable(text(window->geometry()));
        changeScreens({screenOf(1920, 1080)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == c.at1920; }, 10000))
            << qPrintable(text(window->geometry()));
        if (c.least.isValid()) {
            EXPECT_EQ(window->minimumSize(), c.least) << "its least size is its own again";
        }
        if (QLatin1String(c.why) == QLatin1String("a settings window")) {
            window->grab().save(QString::fromStdString(dvtest::shotsDir()) +
                                QStringLiteral("/window-fitter-grown-back.png"));
        }
    }
}

// The settings centre and the cleaning window (opened after it, so above it)
// through a round trip of screen sizes: on each, the cleaning window lies
// clear of the settings centre's title band where the screen has room for
// both, and leaves at least the band's right end (its close button) in sight
// where it has none; opened over the settings' title, the cleaning window
// goes clear of it at once; back on 1920x1080 both stand where they opened,
// at the sizes they opened with.
TEST_F(WindowFitterTest, ThroughARoundTripTheUpperWindowKeepsClearOfTheTitleBelowAndBothComeBack)
{
    const struct {
        const char *why;
        std::vector<QSize> sizes;
    } sequences[] = {
        {"down and back up", {{1024, 768}, {800, 600}, {1280, 720}, {1920, 1080}}},
        {"straight to the smallest and back", {{800, 600}, {1920, 1080}}},
        {"to 1280x720 and back", {{1280, 720}, {1920, 1080}}},
    };
    for (const auto &sequence : sequences) {
        SCOPED_TRACE(sequence.why);
        changeScreens({screenOf(1920, 1080)});
        QTest::qWait(400);
        auto settings = programWindow(QRect(560, 240, 800, 600), QStringLiteral("settings"));
        auto *band = new QWidget(settings.get());
        band->setGeometry(0, 0, 800, 46);
        platform::setWindowTitleBand(settings.get(), band);
        settings->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
        auto cleaning = programWindow(QRect(570, 190, 780, 700), QStringLiteral("cleaning"));
        platform::setWindowTitleBandHeight(cleaning.get(), 46);
        cleaning->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cleaning.get()));
        // It opened over the settings' title: it goes clear of it, at its size.
        const QRect settingsBand(QPoint(560, 240), QSize(800, 46));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cleaning->frameGeometry().intersects(settingsBand); }, 10000))
            << qPrintable(text(cleaning->frameGeometry()));
        const QRect opened = cleaning->geometry();
        EXPECT_EQ(opened.size(), QSize(780, 700));
        for (const QSize &size : sequence.sizes) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            const QRect screen(QPoint(0, 0), size);
            changeScreens({screenOf(size.width(), size.height())});
            const auto titleBand = [&] { return QRect(band->mapToGlobal(QPoint(0, 0)), band->size()); };
            const auto closeEnd = [&] {
                return QRect(titleBand().right() + 1 - 4 * 46, titleBand().top(), 4 * 46, 46);
            };
            // The windows are fitted once the burst of changes is over.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const bool inside =
                        screen.contains(settings->frameGeometry()) && screen.contains(cleaning->frameGeometry());
                    const bool clear = size == QSize(1920, 1080) ||
                                       !cleaning->frameGeometry().intersects(size.width() >= 1024 ? titleBand()
                                                                                                  : closeEnd());
                    const bool back = size != QSize(1920, 1080) || (settings->geometry() == QRect(560, 240, 800, 600) &&
                                                                    cleaning->geometry() == opened);
                    return inside && clear && back;
                },
                10000))
                << size.width() << "x" << size.height();
            EXPECT_TRUE(screen.contains(settings->frameGeometry()) && screen.contains(cleaning->frameGeometry()));
            if (size == QSize(1920, 1080)) {
                // Where they opened, as they opened.
                EXPECT_EQ(text(settings->geometry()), QStringLiteral("560,240 800x600"));
                EXPECT_EQ(text(cleaning->geometry()), text(opened));
                continue;
            }
            EXPECT_FALSE(cleaning->frameGeometry().intersects(closeEnd()))
                << "over the close button of the settings at " << qPrintable(text(settings->frameGeometry()))
                << ": " << qPrintable(text(cleaning->frameGeometry()));
            if (size.width() >= 1024) {
                EXPECT_FALSE(cleaning->frameGeometry().intersects(titleBand()))
                    << "over the title of the settings at " << qPrintable(text(settings->frameGeometry())) << ": "
                    << qPrintable(text(cleaning->frameGeometry()));
            }
            if (size == QSize(1024, 768) && &sequence == sequences) {
                QPixmap shot(screen.size());
                shot.fill(Qt::white);
                QPainter p(&shot);
                p.drawPixmap(settings->pos(), settings->grab());
                p.drawPixmap(cleaning->pos(), cleaning->grab());
                p.end();
                shot.save(QString::fromStdString(dvtest::shotsDir()) + QStringLiteral("/window-fitter-stacked-1024x768.png"));
            }
        }
        // Moved by the user on the small screen, a window keeps the user's new place.
        changeScreens({screenOf(800, 600)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 800, 600).contains(settings->frameGeometry()); }, 10000));
        QTest::qWait(600);
        settings->move(10, 20);
        changeScreens({screenOf(1920, 1080)});
        // The cleaning window's return is the sign that the change was looked at.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cleaning->geometry() == opened; }, 10000));
        EXPECT_EQ(settings->pos(), QPoint(10, 20)) << "the user's own place on the small screen stands";
    }
}

namespace {

// A window that, moved, closes and deletes another one at once (as a window
// does that takes its pop-ups or helpers away when it moves).
class DeletesOnMove : public QWidget {
public:
    DeletesOnMove() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}
    QWidget *victim = nullptr;

protected:
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        delete victim;
        victim = nullptr;
    }
};

} // namespace

// The screens shrink while the lower of two windows, moved to fit, deletes
// the upper one: the fitting goes on with the windows that are left, and the
// lower one lies wholly on the screen.
TEST_F(WindowFitterTest, AWindowDeletedWhileTheOthersAreFittedIsLeftOut)
{
    DeletesOnMove lower;
    lower.setGeometry(QRect(1200, 600, 400, 300));
    lower.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lower));
    QPointer<QWidget> upper = programWindow(QRect(1300, 700, 400, 300), QStringLiteral("upper")).release();
    upper->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(upper.data()));
    lower.victim = upper.data();
    changeScreens({screenOf(1024, 768)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 1024, 768).contains(lower.frameGeometry()); }, 10000))
        << qPrintable(text(lower.frameGeometry()));
    EXPECT_TRUE(upper.isNull());
    delete upper.data();
}

// What the user did between the changes stands: the cleaning window (or the
// settings centre) dragged a few pixels on the small screen stays where it
// was put when the screen grows back, at the size it had before the small
// screen cut it; the other comes back to its place, and where the one the
// user put there later lies over its title it moves clear of it.
TEST_F(WindowFitterTest, APlaceTheUserSetOnASmallScreenStandsAndTheCutSizeComesBack)
{
    for (const bool dragCleaning : {true, false}) {
        SCOPED_TRACE(dragCleaning ? "the cleaning window dragged" : "the settings centre dragged");
        changeScreens({screenOf(1920, 1080)});
        QTest::qWait(400);
        auto settings = programWindow(QRect(560, 240, 800, 600), QStringLiteral("settings"));
        platform::setWindowTitleBandHeight(settings.get(), 46);
        settings->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
        auto cleaning = programWindow(QRect(570, 300, 780, 700), QStringLiteral("cleaning"));
        platform::setWindowTitleBandHeight(cleaning.get(), 46);
        cleaning->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cleaning.get()));
        const QRect settingsOpened = settings->geometry();
        const QRect cleaningOpened = cleaning->geometry();
        changeScreens({screenOf(800, 600)});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return cleaning->height() < 700 && QRect(0, 0, 800, 600).contains(cleaning->frameGeometry()); },
            10000))
            << qPrintable(text(cleaning->geometry()));
        QTest::qWait(400);
        QWidget *dragged = dragCleaning ? cleaning.get() : settings.get();
        QWidget *other = dragCleaning ? settings.get() : cleaning.get();
        const QRect otherOpened = dragCleaning ? settingsOpened : cleaningOpened;
        const QSize draggedOpened = dragCleaning ? cleaningOpened.size() : settingsOpened.size();
        // The drag: the window taken by its title, moved, let go.
        platform::beginWindowGesture(dragged);
        dragged->move(dragged->x() + 10, std::max(0, dragged->y() - 6));
        platform::endWindowGesture(dragged, true, false);
        const QPoint set = dragged->pos();
        EXPECT_TRUE(platform::windowPlacedByUser(dragged));
        changeScreens({screenOf(1920, 1080)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return dragged->size() == draggedOpened; }, 10000))
            << qPrintable(text(dragged->geometry()));
        QTest::qWait(400);
        EXPECT_EQ(text(dragged->geometry()), text(QRect(set, draggedOpened))) << "where the user put it, as large as it was";
        EXPECT_EQ(other->size(), otherOpened.size());
        const QRect settingsBand(settings->pos(), QSize(settings->width(), 46));
        EXPECT_FALSE(cleaning->frameGeometry().intersects(settingsBand))
            << "the cleaning window at " << qPrintable(text(cleaning->geometry())) << " over the settings' title at "
            << qPrintable(text(settingsBand));
        if (!dragCleaning) {
            EXPECT_EQ(text(cleaning->geometry()), text(cleaningOpened)) << "back where it opened";
        }
        QPixmap shot(1920, 1080);
        shot.fill(Qt::white);
        QPainter p(&shot);
        p.drawPixmap(settings->pos(), settings->grab());
        p.drawPixmap(cleaning->pos(), cleaning->grab());
        p.end();
        shot.save(QString::fromStdString(dvtest::shotsDir()) +
                  QStringLiteral("/window-fitter-user-place-%1.png").arg(dragCleaning ? "cleaning" : "settings"));
    }
}

// The user dragged the settings centre; a smaller screen moves it, and then
// the desktop layer's windows come to their places for that screen, under it:
// the place the fitting chose is the program's, so the next fitting takes it
// clear of their strips where the screen has room.
TEST_F(WindowFitterTest, APlaceTheFittingChoseForAWindowTheUserDraggedKeepsClearOfStripsThatCameLater)
{
    QVector<QRect> strips;
    platform::setUnderlyingTitleBands([&strips] { return strips; });
    changeScreens({screenOf(1920, 1080)});
    QTest::qWait(400);
    auto settings = programWindow(QRect(560, 240, 546, 490), QStringLiteral("settings"));
    platform::setWindowTitleBandHeight(settings.get(), 46);
    settings->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
    platform::beginWindowGesture(settings.get());
    settings->move(1200, 500);
    platform::endWindowGesture(settings.get(), true, false);
    ASSERT_TRUE(platform::windowPlacedByUser(settings.get()));
    changeScreens({screenOf(1024, 768)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 1024, 768).contains(settings->frameGeometry()); }, 10000))
        << qPrintable(text(settings->geometry()));
    QTest::qWait(400);
    // Two windows of the layer now lie under its left part, their strips under it.
    const QRect frame = settings->frameGeometry();
    strips = {QRect(frame.left() - 100, frame.top() + 60, 368, 30), QRect(frame.left() - 100, frame.top() + 270, 368, 30)};
    platform::fitAllWindowsOnScreens();
    const auto clear = [&] {
        for (const QRect &strip : qAsConst(strips)) {
            if (settings->frameGeometry().intersects(strip)) {
                return false;
            }
        }
        return QRect(0, 0, 1024, 768).contains(settings->frameGeometry());
    };
    EXPECT_TRUE(QTest::qWaitFor(clear, 10000)) << qPrintable(text(settings->geometry()));
    platform::setUnderlyingTitleBands(nullptr);
}

// A window folded to its title on a small screen stays that high through
// the changes that follow and remembers the height the user gave it; one a
// gesture holds is left where the gesture has it until let go, and then lies
// wholly on the screen.
TEST_F(WindowFitterTest, AFoldedWindowKeepsItsTitleHeightAndAHeldOneIsLeftAlone)
{
    auto weather = programWindow(QRect(1500, 100, 350, 700), QStringLiteral("weather"));
    weather->setMinimumSize(0, 0);
    weather->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(weather.get()));
    changeScreens({screenOf(800, 600)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return weather->height() < 700; }, 10000));
    QTest::qWait(400);
    const QRect before = weather->geometry();
    weather->resize(weather->width(), 44); // as low as its layout lets it be
    const int title = weather->height();
    ASSERT_LT(title, 200);
    platform::setWindowFolded(weather.get(), true, before);
    EXPECT_EQ(platform::windowSizeGivenByUser(weather.get()).height(), 700);
    changeScreens({screenOf(1920, 1080)});
    QTest::qWait(1000);
    EXPECT_EQ(weather->height(), title) << "folded, as high as its title";
    EXPECT_EQ(platform::windowSizeGivenByUser(weather.get()).height(), 700);

    platform::beginWindowGesture(weather.get());
    weather->move(1700, 900);
    changeScreens({screenOf(1280, 720)});
    QTest::qWait(1000);
    EXPECT_EQ(weather->pos(), QPoint(1700, 900)) << "held by the gesture";
    weather->move(1720, 950);
    platform::endWindowGesture(weather.get(), true, false);
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(weather->frameGeometry())) << qPrintable(text(weather->geometry()));
}

// The desktop layer's windows lie under every one of the program's own: a
// window opening over their title strips goes clear of them, and after a
// change of the screens one that has to move keeps clear of them where the
// screen has room.
TEST_F(WindowFitterTest, TheProgramsWindowsKeepClearOfTheDesktopLayersTitleStrips)
{
    // A box's title strip across the middle of the screen and a note's at the top left.
    QVector<QRect> strips{QRect(400, 300, 800, 31), QRect(0, 0, 340, 26)};
    platform::setUnderlyingTitleBands([&strips] { return strips; });
    auto settings = programWindow(QRect(560, 240, 800, 600), QStringLiteral("settings"));
    settings->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.get()));
    const auto clear = [&] {
        for (const QRect &strip : strips) {
            if (settings->frameGeometry().intersects(strip)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(clear, 10000)) << qPrintable(text(settings->geometry()));
    EXPECT_EQ(settings->size(), QSize(800, 600));
    // On 1280x720 the strips are where the desktop put them for it.
    strips = {QRect(200, 100, 700, 31), QRect(0, 0, 340, 26)};
    changeScreens({screenOf(1280, 720)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 1280, 720).contains(settings->frameGeometry()) && clear(); },
                                10000))
        << qPrintable(text(settings->geometry()));
    platform::setUnderlyingTitleBands(nullptr);
}
