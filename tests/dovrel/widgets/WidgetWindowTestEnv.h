#pragma once
// The weather and news windows on fake monitors inside a small desktop layer
// of their own (a host widget holding the hub, the parent of an unpinned
// widget), with a fresh data folder and the widgets' clock fixed.
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowGestures.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "support/StubDesktopWindow.h"
#include "dovrel/widgets/weatherview/DVWeatherWindow.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "dovrel/desktop/TestShots.h"
#include "WidgetTestClock.h"
#include "weather/WeatherSnapshotSamples.h"

#include <QImage>
#include <QPixmap>

#include <memory>

namespace widgetwindowtest {

class WidgetTestHost : public dvtest::StubHostWithDesktop {
public:
    explicit WidgetTestHost(const QRect &virtualRect)
    {
        host_.setGeometry(virtualRect);
        hub_->setGeometry(0, 0, virtualRect.width(), virtualRect.height());
        host_.show();
    }
    // The desktop's wallpaper: one plain colour, what a window on the hub
    // shows under its translucent panel.
    QPixmap WallpaperPixmapForRect(const QRect &globalRect) override
    {
        QPixmap picture(globalRect.size());
        picture.fill(QColor(70, 90, 120));
        return picture;
    }
};

class WidgetWindowTest : public widgettest::ClockedTest {
protected:
    void SetUp() override
    {
        ClockedTest::SetUp();
        resetDataRootCacheForTest();
        registerWeatherMetaTypes();
        // The settings store lives for the whole program: start from its defaults.
        dataConfig()->remove(QStringLiteral("DVWeatherWindow"));
        dataConfig()->remove(QStringLiteral("DVNewsWindow"));
        dataConfig()->remove(QStringLiteral("settings/display_lan"));
        useMonitors({monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
        // The user's drags are what the windows want from then on.
        installWindowGestureWatch();
    }
    void TearDown() override
    {
        uninstallWindowGestureWatch();
        setHostWindow(nullptr);
        host.reset();
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        ClockedTest::TearDown();
    }

    static platform::MonitorInfo monitor(const QRect &geometry, const QRect &work, double dpi, bool primary)
    {
        platform::MonitorInfo m = platform::FakeMonitorSource::standardMonitor();
        m.deviceName = QStringLiteral("FAKE-%1-%2").arg(geometry.x()).arg(geometry.y());
        m.deviceId = m.deviceName;
        m.geometry = geometry;
        m.workArea = work;
        m.dpiX = m.dpiY = dpi;
        m.primary = primary;
        return m;
    }
    void useMonitors(const QVector<platform::MonitorInfo> &monitors)
    {
        setHostWindow(nullptr);
        host.reset();
        source.setMonitors(monitors, false);
        platform::MonitorSource::setInstance(&source);
        ScreenList::instance().refresh();
        QRect all;
        for (const platform::MonitorInfo &m : monitors) {
            all |= m.geometry;
        }
        host = std::make_unique<WidgetTestHost>(all);
        setHostWindow(host.get());
    }
    QWidget *hub() const { return host->widget(); }
    // The user drags `window` to `at` (its parent's coordinates): what it wants.
    static void moveAsUser(QWidget *window, const QPoint &at)
    {
        platform::setWantedPlace(window, platform::movedByUser(platform::wantedPlace(window),
                                                               platform::globalFromParent(window, QRect(at, window->size()))));
    }

    static void writeWindowSetting(const char *key, const QVariant &value, const char *group = "DVWeatherWindow")
    {
        dataConfig()->beginGroup(QLatin1String(group));
        dataConfig()->setValue(QLatin1String(key), value);
        dataConfig()->endGroup();
        dataConfig()->sync();
    }
    static QVariant windowSetting(const char *key, const char *group = "DVWeatherWindow")
    {
        dataConfig()->beginGroup(QLatin1String(group));
        const QVariant v = dataConfig()->value(QLatin1String(key));
        dataConfig()->endGroup();
        return v;
    }

    // A shown weather window on the hub, fed with `snapshot` when it has a fetch time.
    std::unique_ptr<DVWeatherWindow> makeWindow(const WeatherSnapshot &snapshot = WeatherSnapshot())
    {
        auto window = std::make_unique<DVWeatherWindow>(hub(), nullptr);
        if (snapshot.fetched_time > 0) {
            window->onSnapshotUpdated(snapshot);
        }
        window->show();
        return window;
    }

    static QImage render(QWidget &w, const QString &shot)
    {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(70, 90, 120)); // a desktop behind the translucent panel
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        dvtest::saveTestShot(image, shot);
        return image;
    }

    platform::FakeMonitorSource source;
    std::unique_ptr<WidgetTestHost> host;
};

} // namespace widgetwindowtest
