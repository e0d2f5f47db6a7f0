// The bookkeeping of what windows want (WindowPlaces.h) with real widgets on
// fake monitors, where a pass could read a window otherwise than a fresh fit
// of the screens would: a pass while the user holds a window, a title band
// the screen cuts, a least size laid out at a new scale, a window its own
// least size grew. The seeded sequences of tests/dovrel/core/screens judge
// the same bookkeeping over random steps.
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "platform/gui/monitors/FakeMonitorSource.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace placestest {

using platform::MonitorInfo;
using platform::WantedPlace;

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

MonitorInfo monitorAt(const QRect &geometry, double dpi, bool primary)
{
    MonitorInfo m;
    m.deviceName = QStringLiteral("PLACES-%1-%2").arg(geometry.x()).arg(geometry.y());
    m.geometry = geometry;
    m.workArea = geometry;
    m.dpiX = m.dpiY = dpi;
    m.primary = primary;
    return m;
}

// A layer over the virtual desktop, its windows taking part in the fitting,
// on monitors the test sets; the fitting's lines kept.
class WindowPlacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::MonitorSource::setInstance(&source_);
        layer_.setAttribute(Qt::WA_DontShowOnScreen);
        layer_.setUpdatesEnabled(false);
        platform::leaveOutOfWindowFitting(&layer_);
        platform::setFitLogger([this](const QString &line) { lines_ << line; });
    }
    void TearDown() override
    {
        platform::setFitLogger({});
        platform::uninstallWindowFitter();
        platform::MonitorSource::setInstance(nullptr);
    }

    void setScreens(const QVector<MonitorInfo> &monitors)
    {
        source_.setMonitors(monitors, false);
        QRect all;
        for (const MonitorInfo &m : monitors) {
            all |= m.geometry;
        }
        layer_.setGeometry(all);
        layer_.show();
        platform::refitWindows();
    }

    // A window of the layer with a strip of `strip` pixels (none: the
    // default one), wanting `wanted`.
    QWidget *layerWindow(const WantedPlace &wanted, int strip, bool anchored = false)
    {
        auto *w = new QWidget(&layer_);
        platform::FitTraits traits;
        traits.anchored = anchored;
        if (strip > 0) {
            traits.stripHeight = [strip](const QWidget *) { return strip; };
        }
        platform::setFitTraits(w, traits);
        platform::setWantedPlace(w, wanted);
        w->show();
        platform::refitWindows();
        return w;
    }

    static QRect standsAt(const QWidget *w) { return platform::globalFromParent(w, w->geometry()); }

    static void turnTheLoop()
    {
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The strip the last pass saw for the highest window, as its line says.
    int lastStripSeen() const
    {
        const QRegularExpression strip(QStringLiteral(" strip=(\\d+) "));
        for (int i = lines_.size() - 1; i >= 0; --i) {
            const QRegularExpressionMatch m = strip.match(lines_[i]);
            if (m.hasMatch()) {
                return m.captured(1).toInt();
            }
        }
        return -1;
    }

    platform::FakeMonitorSource source_;
    QWidget layer_{nullptr, Qt::FramelessWindowHint};
    QStringList lines_;
};

// A folded window on a sliver of a screen at scale 2 above a screen at scale
// 1: where the user holds it, its unfolded height lies mostly on the lower
// screen, yet the pull the user gives it is at the scale it was shown at,
// whether or not a pass ran while the user held it.
TEST_F(WindowPlacesTest, APassWhileTheUserHoldsAWindowLeavesTheScaleItsPullIsGivenAt)
{
    for (const bool passWhileHeld : {false, true}) {
        SCOPED_TRACE(passWhileHeld ? "a pass while held" : "no pass while held");
        setScreens({monitorAt(QRect(0, 0, 1000, 100), 192, true), monitorAt(QRect(0, 100, 1000, 900), 96, false)});
        std::unique_ptr<QWidget> w(layerWindow({QRect(100, -2000, 400, 600), 2.0, false}, 40, true));
        platform::setWindowFolded(w.get(), true);
        ASSERT_EQ(text(standsAt(w.get())), "100,0 400x40");
        ASSERT_EQ(platform::fittedScale(w.get()), 2.0);
        platform::beginWindowGesture(w.get());
        if (passWhileHeld) {
            platform::refitWindows(); // as a press that raises a window runs one
        }
        w->setGeometry(QRect(100, 0, 500, 40)); // its right edge pulled 100 px
        platform::endWindowGesture(w.get(), false, true);
        const WantedPlace wanted = platform::wantedPlace(w.get());
        EXPECT_EQ(text(wanted.rect), "100,0 500x600");
        EXPECT_EQ(wanted.scale, 2.0);
    }
}

// What the pass keeps clear of a window's strip is its whole title strip,
// whatever height a small screen cut the window to.
TEST_F(WindowPlacesTest, AStripIsItsWholeHeightWhereAScreenCutsTheWindowShorter)
{
    platform::installWindowFitter();
    setScreens({monitorAt(QRect(0, 0, 1000, 20), 96, true)});
    // A window of its own naming its title band's height, and a window of
    // the layer with the default strip, each cut to 20 px.
    QWidget top(nullptr, Qt::Window | Qt::FramelessWindowHint);
    top.setUpdatesEnabled(false);
    platform::setWindowTitleBandHeight(&top, 40);
    top.setGeometry(100, 0, 300, 200);
    top.show();
    turnTheLoop();
    ASSERT_EQ(top.frameGeometry().height(), 20);
    EXPECT_EQ(platform::windowTitleBandHeight(&top), 40);
    EXPECT_EQ(platform::windowTitleBand(&top).height(), 20);
    platform::refitWindows();
    EXPECT_EQ(lastStripSeen(), 40) << lines_.join(QLatin1Char('\n')).toStdString();
    top.hide();
    std::unique_ptr<QWidget> w(layerWindow({QRect(100, 0, 300, 200), 0.0, false}, 0));
    ASSERT_EQ(standsAt(w.get()).height(), 20);
    platform::refitWindows();
    EXPECT_EQ(lastStripSeen(), 36) << lines_.join(QLatin1Char('\n')).toStdString();
}

// A window wanting 742x534 at scale 2, its least size as large, shown at
// scale 1 where the pass lowers that least size to the 371x267 the window
// lays itself out at there: on a larger screen at scale 1 it still wants to
// be no smaller than 371x267.
TEST_F(WindowPlacesTest, AWindowsLeastSizeFollowsTheScaleItLaysItselfOutAt)
{
    setScreens({monitorAt(QRect(0, 0, 1600, 1200), 192, true)});
    std::unique_ptr<QWidget> w(layerWindow({QRect(0, 0, 742, 534), 2.0, false}, 40));
    w->setMinimumSize(742, 534);
    setScreens({monitorAt(QRect(0, 0, 371, 300), 96, true)});
    ASSERT_EQ(text(standsAt(w.get())), "0,0 371x267");
    w->setMinimumSize(371, 267); // laid out at scale 1
    setScreens({monitorAt(QRect(0, 0, 1600, 1200), 96, true)});
    EXPECT_EQ(text(standsAt(w.get())), "0,0 371x267");
    EXPECT_EQ(text(QRect(QPoint(0, 0), w->minimumSize())), "0,0 371x267");
}

// A window of the layer on a screen smaller than it that sets a larger
// least size of its own (laid out anew) grows past the screen for a moment:
// the pass puts it back.
TEST_F(WindowPlacesTest, AWindowGrownByItsOwnLeastSizeIsPlacedAgain)
{
    platform::installWindowFitter();
    setScreens({monitorAt(QRect(0, 0, 300, 200), 96, true)});
    std::unique_ptr<QWidget> w(layerWindow({QRect(0, 0, 400, 300), 0.0, false}, 30));
    turnTheLoop(); // no pass left to come
    ASSERT_EQ(text(standsAt(w.get())), "0,0 300x200");
    w->setMinimumSize(350, 250);
    turnTheLoop();
    EXPECT_EQ(text(standsAt(w.get())), "0,0 300x200");
}

} // namespace placestest
