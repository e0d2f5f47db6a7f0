/*
 * Follows a wallpaper from settings to screen. A WallpaperManager is built for a set of monitors,
 * takes over from an optional earlier manager the entries whose signature still matches, renders
 * the rest and then draws them. WallpaperHost runs such builds on a worker and announces results
 * by signal, so its tests wait on the event loop before looking. System wallpaper settings come
 * from the platform store or, if no monitors are recorded there, from the registry. The clock, the
 * registry, the recorded monitors and the host log are shared state, so what a test sets must be
 * in place before it builds a manager.
 */
#include "WallpaperTestEnv.h"

#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/host/HostEvents.h"
#include "dovrel/desktop/host/HostWallpaper.h"
#include "dovrel/wallpaper/DesktopEnvWallpaper.h"
#include "dovrel/wallpaper/Screen.h"
#include "dovrel/wallpaper/WallpaperHost.h"
#include "dovrel/wallpaper/WallpaperImage.h"
#include "platform/DesktopWallpaper.h"
#include "platform/registry/Registry.h"
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace wallpapertest;

namespace {

// The helpers are static because they work on shared platform state or on their arguments and keep
// nothing in the fixture.
class WallpaperManagerTest : public WallpaperEnvTest {
protected:
    // A static monitor showing the given pictures.
    static MonitorWallpaper managerStatic(const QStringList &images, qint32 interval = 30)
    {
        // The default interval of 30 minutes is the 1800-second period that the slideshow test
        // counts in.
        MonitorWallpaper m;
        m.mode = MonitorWallpaper::Static;
        m.images = images;
        m.interval = interval;
        return m;
    }
    // Records the two test monitors with the system's wallpaper settings.
    static void recordSystemMonitors(const QString &fileA, const QString &fileB)
    {
        // Recording a monitor is what makes the system settings available, so tests of the
        // registry fallback leave this call out.
        for (const ScreenInfo &s : twoScreens()) {
            const QRect r = s.monitorRect;
            // MonitorRect takes exclusive right and bottom edges. QRect::right() is one less than
            // left plus width, so the edges are computed from the sizes.
            ASSERT_EQ(platform::DesktopWallpaper::setMonitor(
                          ("\\\\?\\DISPLAY#" + s.deviceId).toStdString(),
                          platform::MonitorRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}),
                      platform::kOk);
        }
        ASSERT_EQ(platform::DesktopWallpaper::setWallpaper("\\\\?\\DISPLAY#A", fileA.toStdString()), platform::kOk);
        ASSERT_EQ(platform::DesktopWallpaper::setWallpaper("\\\\?\\DISPLAY#B", fileB.toStdString()), platform::kOk);
    }
    static QImage managerPaint(WallpaperManager &manager, const std::vector<ScreenInfo> &screens)
    {
        // The canvas spans the virtual desktop, whose origin is 0,0 for the test monitors. Magenta
        // is in none of the test pictures and marks what stayed unpainted.
        QImage canvas(screens.front().virtualRect.size(), QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const ScreenInfo &s : screens) {
            manager.draw(p, s);
        }
        return canvas;
    }
    // Compares just the start of a line, so callers can leave out a trailing part such as a
    // sampled colour.
    static int managerLinesStartingWith(const QString &prefix)
    {
        int n = 0;
        for (const QString &line : hostLogSnapshot()) {
            n += line.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(WallpaperManagerTest, SecondBuildWithUnchangedInputsRendersNothing)
{
    WallpaperConfig config;
    config.blur = 6;
    config.monitors.insert("A", managerStatic({writePicture(tempPath("a.png"), QSize(64, 36), Qt::red, Qt::blue)}));
    config.monitors.insert("B", managerStatic({writePicture(tempPath("b.png"), QSize(36, 64), Qt::green, Qt::green)}));
    const std::vector<ScreenInfo> screens = twoScreens();
    WallpaperManager first(screens, config, nullptr);
    // Without an earlier manager there is nothing to reuse, so both monitors render.
    EXPECT_EQ(first.renderedCount(), 2);
    WallpaperManager second(screens, config, &first);
    EXPECT_EQ(second.renderedCount(), 0);
    for (const QString key : {"A", "B"}) {
        ASSERT_NE(second.entry(key), nullptr);
        // Equal cache keys mean that both entries share one image, not merely that the pixels are
        // alike. A second rendering would get a new key.
        EXPECT_EQ(second.entry(key)->image.cacheKey(), first.entry(key)->image.cacheKey()) << key.toStdString();
        EXPECT_EQ(second.entry(key)->signature, first.entry(key)->signature);
    }
    // A changed input (dim) renders every monitor again.
    config.dim = 0.3;
    // The signature includes the dim value, so a change matches neither old entry, although the
    // files are the same.
    WallpaperManager third(screens, config, &second);
    EXPECT_EQ(third.renderedCount(), 2);
}

TEST_F(WallpaperManagerTest, AfterASlideshowPeriodOnlyMultiImageMonitorsRebuild)
{
    std::int64_t now = 1800 * 10;
    // The lambda reads the local variable by reference, so changing `now` below moves the clock.
    // It must not be called once this test has returned.
    setWallpaperClockForTest([&now] { return now; });
    const QStringList three = {writePicture(tempPath("s1.png"), QSize(32, 18), Qt::red, Qt::red),
                               writePicture(tempPath("s2.png"), QSize(32, 18), Qt::green, Qt::green),
                               writePicture(tempPath("s3.png"), QSize(32, 18), Qt::blue, Qt::blue)};
    WallpaperConfig config;
    config.monitors.insert("A", managerStatic(three));
    config.monitors.insert("B", managerStatic({three[0]}));
    const std::vector<ScreenInfo> screens = twoScreens();
    // At 18000 seconds, 18000 / 1800 = 10 and 10 mod 3 = 1, which is the second picture, green.
    WallpaperManager first(screens, config, nullptr);
    EXPECT_EQ(first.entry("A")->source, three[1]); // slot 10 mod 3
    EXPECT_EQ(first.entry("A")->image.pixel(5, 5) & 0xFFFFFF, 0x00FF00u);
    // Second 19799 is still in slot 10, so the signature is unchanged and nothing renders.
    now += 1799;
    WallpaperManager same(screens, config, &first);
    EXPECT_EQ(same.renderedCount(), 0);
    // Second 19800 begins slot 11, and 11 mod 3 = 2 gives the third picture. Monitor B has a
    // single picture, so no period changes its signature.
    now += 1;
    WallpaperManager next(screens, config, &same);
    EXPECT_EQ(next.renderedCount(), 1);
    EXPECT_EQ(next.entry("A")->source, three[2]);
    EXPECT_EQ(next.entry("B")->image.cacheKey(), first.entry("B")->image.cacheKey());
}

TEST_F(WallpaperManagerTest, SignatureNamesEveryInput)
{
    MonitorWallpaper video;
    video.mode = MonitorWallpaper::Video;
    video.video = "/v/clip.mp4";
    // Dim enters as a whole percentage, so 0.254 becomes 25 and a smaller change than that does
    // not trigger a rendering.
    EXPECT_EQ(wallpaperSignature(video, 30, true, 0.254, 6), "mode=video|dim=25|blur=6|int=30|shuffle=1|video=/v/clip.mp4");
    MonitorWallpaper gradient;
    gradient.mode = MonitorWallpaper::LegacyGradient;
    EXPECT_EQ(wallpaperSignature(gradient, 5, false, 0, 0),
              "mode=legacy-gradient|dim=0|blur=0|int=5|shuffle=0|gradient=#1b2735-#090a0f");
    MonitorWallpaper odd;
    // A mode number without a meaning is treated as off, both in the name and in the part that
    // follows.
    odd.mode = 17;
    EXPECT_EQ(wallpaperSignature(odd, 30, false, 0, 0), "mode=off|dim=0|blur=0|int=30|shuffle=0|off=1");
    // With the clock at 0 the slot is 0, so the "now" part names the first picture. That part
    // makes the signature change when a slideshow moves on.
    setWallpaperClockForTest([] { return std::int64_t(0); });
    EXPECT_EQ(wallpaperSignature(managerStatic({"/p/a.png", "/p/b.png"}), 30, false, 1, 40),
              "mode=static|dim=100|blur=40|int=30|shuffle=0|images=/p/a.png;/p/b.png|now=/p/a.png");
}

TEST_F(WallpaperManagerTest, WithoutSystemSettingsTheClassicValuesApplyAndTheLineIsWritten)
{
    // No monitors are recorded in this test, so the manager has to take picture, style and
    // background from the registry values set here.
    const QString classic = writePicture(tempPath("classic.png"), QSize(48, 48), Qt::yellow, Qt::yellow);
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Control Panel\\Desktop", "WallPaper",
                                            classic.toStdString()),
              platform::kOk);
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Control Panel\\Desktop", "WallpaperStyle",
                                            "2"),
              platform::kOk);
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Control Panel\\Colors", "Background",
                                            "0 128 255"),
              platform::kOk);
    WallpaperConfig config; // every monitor follows the system
    // The file does not exist. Monitor B must then show the system wallpaper and not stay empty.
    config.monitors.insert("B", managerStatic({tempPath("missing.png").c_str()}));
    WallpaperManager manager(twoScreens(), config, nullptr);
    EXPECT_EQ(hostLogSnapshot().filter("wallpaper: com unavailable").value(0), "wallpaper: com unavailable, screens=2");
    for (const QString key : {"A", "B"}) {
        const WallpaperEntry *e = manager.entry(key);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->source, classic) << "a picture that does not load falls back to the system wallpaper";
        EXPECT_EQ(e->position, PosStretch);
        EXPECT_EQ(e->backgroundColor, QColor(0, 128, 255));
        EXPECT_EQ(e->image.pixel(3, 3) & 0xFFFFFF, 0xFFFF00u);
        // Monitor A follows the system, so the system picture is part of its signature. B's is
        // made from its own settings, even though it ends up showing the same file.
        EXPECT_EQ(e->signature.contains("|sys=" + classic + "|-1|geo="), key == "A") << e->signature.toStdString();
    }
}

TEST_F(WallpaperManagerTest, SystemSettingsGivePictureCentreAndColourPerMonitor)
{
    const QString fileA = writePicture(tempPath("sysA.png"), QSize(20, 20), Qt::red, Qt::red);
    const QString fileB = writePicture(tempPath("sysB.png"), QSize(20, 20), Qt::blue, Qt::blue);
    // Comes before the manager is built, because that is when the system settings are read.
    recordSystemMonitors(fileA, fileB);
    ASSERT_EQ(platform::DesktopWallpaper::setPosition(PosCenter), platform::kOk);
    // Blue is in the high byte: 0x00FF8000 means blue FF, green 80, red 00, which is QColor(0x00,
    // 0x80, 0xFF) below.
    ASSERT_EQ(platform::DesktopWallpaper::setBackgroundColor(0x00FF8000u), platform::kOk); // 0x00BBGGRR
    WallpaperConfig config;
    MonitorWallpaper video;
    video.mode = MonitorWallpaper::Video;
    video.video = "/v/x.mp4";
    config.monitors.insert("B", video); // video keeps the system wallpaper on the CPU layer
    WallpaperManager manager(twoScreens(), config, nullptr);
    EXPECT_TRUE(hostLogSnapshot().filter("com unavailable").isEmpty());
    const WallpaperEntry *a = manager.entry("A");
    const WallpaperEntry *b = manager.entry("B");
    // Stops here if an entry is missing, since the following lines dereference both pointers.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->monitorPath, "\\\\?\\DISPLAY#A");
    EXPECT_EQ(a->source, fileA);
    EXPECT_EQ(b->source, fileB);
    EXPECT_EQ(a->position, PosCenter);
    EXPECT_EQ(a->backgroundColor, QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(QColor(a->image.pixel(0, 0)), QColor(0x00, 0x80, 0xFF));
    // The 20 x 20 picture is centred unscaled on 320 x 180 and covers columns 150 to 169 and rows
    // 80 to 99. So (160, 90) is picture and (0, 0) is background.
    EXPECT_EQ(a->image.pixel(160, 90) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(a->image.format(), QImage::Format_RGB888); // the kept form of an opaque picture
    EXPECT_TRUE(a->signature.endsWith("|sys=" + fileA + "|0|geo=320x180")) << a->signature.toStdString();

    // With the slideshow state off the per-monitor picture is not asked for:
    // the built-in picture shows.
    ASSERT_EQ(platform::DesktopWallpaper::setStatus(0), platform::kOk);
    // Starts without an earlier manager, so no entry built under the old state can be reused.
    WallpaperManager off(twoScreens(), WallpaperConfig(), nullptr);
    EXPECT_EQ(off.entry("A")->source, QLatin1String(kDefaultWallpaperSource));
    EXPECT_NE(off.entry("A")->image.pixel(160, 90) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(WallpaperManagerTest, DrawPaintsEachMonitorDimmedAndLogsOnce)
{
    WallpaperConfig config;
    config.dim = 0.5;
    config.monitors.insert("A", managerStatic({writePicture(tempPath("da.png"), QSize(320, 180), Qt::white,
                                                            QColor(0, 200, 0))}));
    MonitorWallpaper solid;
    solid.mode = MonitorWallpaper::LegacySolid;
    solid.solid = QColor(200, 0, 0);
    config.monitors.insert("B", solid);
    const std::vector<ScreenInfo> screens = twoScreens();
    WallpaperManager manager(screens, config, nullptr);
    // A's picture has exactly the monitor's size, so its white half ends at x = 160 and the
    // samples at 10 and 300 fall on either side.
    QImage canvas = managerPaint(manager, screens);
    canvas.save(testShotPath("wallpaper-two-monitors"), "PNG");
    // Half dim takes 255 to 127 and 200 to 100.
    EXPECT_EQ(canvas.pixel(10, 90) & 0xFFFFFF, qRgb(127, 127, 127) & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(300, 90) & 0xFFFFFF, qRgb(0, 100, 0) & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(400, 200) & 0xFFFFFF, qRgb(100, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(400, 10) & 0xFFFFFF, qRgb(100, 0, 0) & 0xFFFFFF);

    // Paints a second time so that the counts of 1 below show that a repeated draw adds no line.
    managerPaint(manager, screens);
    EXPECT_EQ(managerLinesStartingWith("draw: device=A found=1 count=2 pix=320x180 brush=1 src=static mode=static "
                                       "img=da.png center=#"),
              1);
    // The centre colour #c80000 is red 200, as configured, while the canvas shows 100. The log
    // reports the colour before dimming.
    EXPECT_EQ(managerLinesStartingWith("draw: device=B found=1 count=2 pix=160x240 brush=1 src=legacy-solid "
                                       "mode=legacy-solid img=solid center=#c80000"),
              1);

    // A monitor without an entry: nothing painted, one line with found=0.
    const ScreenInfo stranger = screenInfo("C", QRect(0, 0, 50, 50), QRect(0, 0, 480, 240));
    QImage blank(60, 60, QImage::Format_RGB32);
    blank.fill(Qt::magenta);
    QPainter p(&blank);
    // Draws twice here too: an unknown monitor must not fill the log with a line per paint.
    manager.draw(p, stranger);
    manager.draw(p, stranger);
    p.end();
    EXPECT_EQ(blank.pixel(10, 10) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(managerLinesStartingWith("draw: device=C found=0 count=2 pix=-1x-1 brush=-1 src=off mode=off img=- "
                                       "center=-"),
              1);
}

// The largest difference of one colour channel between two pictures of one
// size (the gradients' rounding may differ by one where a paint starts).
namespace {

// Right and bottom are inclusive in a QRect, hence the <= in the loops. The area must lie inside
// both pictures, and an empty area gives 0, which counts as no difference.
int channelDifference(const QImage &a, const QImage &b, const QRect &area)
{
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

} // namespace

// The built-in picture keeps no full-screen image: it is painted where it
// shows, with the pixels of the whole picture, in a paint of the whole
// monitor or of a few small parts, and a part asked for is that part of it.
TEST_F(WallpaperManagerTest, BuiltInPictureIsPaintedWhereItShowsWithTheWholePicturesPixels)
{
    // With the slideshow state off no system picture is asked for, and an empty configuration
    // names none, so both monitors get the built-in one.
    ASSERT_EQ(platform::DesktopWallpaper::setStatus(0), platform::kOk);
    const std::vector<ScreenInfo> screens = twoScreens();
    WallpaperManager manager(screens, WallpaperConfig(), nullptr);
    const WallpaperEntry *a = manager.entry("A");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->source, QLatin1String(kDefaultWallpaperSource));
    EXPECT_TRUE(a->drawn);
    // The entry keeps just the size and the drawn mark. Code that needs pixels must go through
    // draw(), imagePart() or imageFor(), not through this image.
    EXPECT_TRUE(a->image.isNull());
    EXPECT_EQ(a->drawnSize, QSize(320, 180));

    const QImage wholeA = renderDefaultWallpaper(QSize(320, 180));
    // The built-in picture depends on the size it is made for, so B's expectation is rendered at
    // B's size and not cut out of A's.
    const QImage wholeB = renderDefaultWallpaper(QSize(160, 240));
    QImage expected(screens.front().virtualRect.size(), QImage::Format_RGB32);
    expected.fill(Qt::magenta);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, wholeA);
        p.drawImage(320, 0, wholeB);
    }
    const QImage painted = managerPaint(manager, screens);
    painted.save(testShotPath("wallpaper-built-in-drawn"), "PNG");
    EXPECT_LE(channelDifference(painted, expected, expected.rect()), 1);

    // A repaint of small parts (a hovered cell, the strip under a box)
    // touches only them, and with the same pixels.
    const QVector<QRect> parts = {QRect(5, 7, 30, 40), QRect(300, 150, 50, 60), QRect(400, 200, 80, 40)};
    QImage partial(expected.size(), QImage::Format_RGB32);
    partial.fill(Qt::magenta);
    {
        QPainter p(&partial);
        QRegion region;
        for (const QRect &r : parts) {
            region += r;
        }
        // The clip is the sole hint about which parts are wanted; draw() gets the same arguments
        // as for a full paint.
        p.setClipRegion(region);
        for (const ScreenInfo &s : screens) {
            manager.draw(p, s);
        }
    }
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            bool inside = false;
            for (const QRect &r : parts) {
                inside = inside || r.contains(x, y);
            }
            if (!inside) {
                // Ends the test at the first wrong pixel, since the loop visits 115200 of them and
                // a failure would repeat many times.
                ASSERT_EQ(partial.pixel(x, y), qRgb(255, 0, 255)) << x << "," << y;
            }
        }
    }
    for (const QRect &r : parts) {
        EXPECT_LE(channelDifference(partial, expected, r & expected.rect()), 1) << r.x() << "," << r.y();
    }

    // Parts of the picture: clipped to the monitor, null outside it.
    const struct {
        QRect asked;
        // An empty rectangle stands for a null image.
        QRect got;
    } cases[] = {
        {QRect(10, 20, 40, 30), QRect(10, 20, 40, 30)},
        {QRect(300, 170, 50, 50), QRect(300, 170, 20, 10)},
        {QRect(-5, -5, 10, 10), QRect(0, 0, 5, 5)},
        {QRect(400, 10, 10, 10), QRect()},
    };
    for (const auto &c : cases) {
        // A is 320 x 180, so a request at (300, 170) for 50 x 50 comes back as 20 x 10. The part's
        // own origin is 0,0, which is why part.rect() is the area compared below.
        const QImage part = manager.imagePart("A", c.asked);
        if (c.got.isEmpty()) {
            EXPECT_TRUE(part.isNull());
            continue;
        }
        ASSERT_EQ(part.size(), c.got.size()) << c.asked.x() << "," << c.asked.y();
        EXPECT_LE(channelDifference(part, wholeA.copy(c.got), part.rect()), 1) << c.asked.x() << "," << c.asked.y();
    }
    // A device without an entry gives a null image, just like a request outside the monitor.
    EXPECT_TRUE(manager.imagePart("C", QRect(0, 0, 10, 10)).isNull());

    // Who wants the whole picture gets it.
    EXPECT_EQ(manager.imageFor("A").convertToFormat(QImage::Format_RGB32), wholeA);

    // A blurred built-in picture is a picture of its own, kept.
    WallpaperConfig blurred;
    blurred.blur = 30;
    // Blurring needs a whole picture to work on, so this entry holds an image of the monitor's
    // size and is not marked as drawn.
    WallpaperManager soft(screens, blurred, nullptr);
    EXPECT_FALSE(soft.entry("A")->drawn);
    EXPECT_EQ(soft.entry("A")->image.size(), QSize(320, 180));
}

TEST_F(WallpaperManagerTest, DrawRerendersForANewSizeWithoutTouchingTheBuiltEntry)
{
    const QString file = writePicture(tempPath("resize.png"), QSize(40, 40), Qt::cyan, Qt::cyan);
    // A real file as system wallpaper gives entries with an image; the built-in picture would keep
    // none.
    ASSERT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Control Panel\\Desktop", "WallPaper",
                                            file.toStdString()),
              platform::kOk);
    const std::vector<ScreenInfo> screens = twoScreens();
    WallpaperManager manager(screens, WallpaperConfig(), nullptr);
    ASSERT_EQ(manager.entry("A")->image.size(), QSize(320, 180));

    std::vector<ScreenInfo> grown = screens;
    // A grows to 400 x 200. B keeps its size of 160 x 240 and just moves to the right.
    grown[0] = screenInfo("A", QRect(0, 0, 400, 200), QRect(0, 0, 560, 240));
    grown[1] = screenInfo("B", QRect(400, 0, 160, 240), QRect(0, 0, 560, 240));
    // Draws with sizes the manager was not built for, as happens between a change of resolution
    // and the next build.
    managerPaint(manager, grown);
    EXPECT_EQ(manager.imageFor("A").size(), QSize(400, 200));
    EXPECT_EQ(manager.entry("A")->image.size(), QSize(320, 180)) << "the built entry stays as it was";

    // A build from it copies the entry as built (its signature no longer matches the new size).
    WallpaperManager next(grown, WallpaperConfig(), &manager);
    // A's signature holds the old size and no longer matches. B's still does, because the size
    // counts and the position on the desktop does not, so one monitor renders.
    EXPECT_EQ(next.renderedCount(), 1);
    EXPECT_EQ(next.entry("A")->image.size(), QSize(400, 200));
}

TEST_F(WallpaperManagerTest, HostRebuildsOnItsWorkerAndChecksForChanges)
{
    WallpaperConfig config;
    config.monitors.insert("A", managerStatic({writePicture(tempPath("h.png"), QSize(32, 18), Qt::red, Qt::red)}));
    // Saving also makes this the process-wide configuration, which is what the host builds from.
    ASSERT_TRUE(config.save());
    WallpaperHost host;
    QSignalSpy spy(&host, &WallpaperHost::imagesChanged);
    const std::vector<ScreenInfo> screens = twoScreens();
    ScreenInfo a = screens[0];
    EXPECT_FALSE(host.playsVideo(a));

    host.rebuild(screens, false);
    // The build runs on another thread and its result arrives through the event loop, so the
    // entries may not be read before this signal.
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_EQ(host.generation(), 1);
    EXPECT_EQ(host.imageFor("A").pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    // The host window serves boxes the wallpaper under a rectangle from it.
    EXPECT_EQ(host.imagesGeneration(), 1u);
    // Starts at A's corner plus 4,4, well inside the monitor, so the pixmap needs no clipping and
    // has the full size asked for.
    const QRect onA(screens[0].monitorRect.topLeft() + QPoint(4, 4), QSize(20, 10));
    const QPixmap under = DVBackgroundWindow::wallpaperPixmapFor(screens, host, onA);
    ASSERT_EQ(under.size(), QSize(20, 10));
    EXPECT_EQ(under.toImage().pixel(3, 3) & 0xFFFFFF, 0xFF0000u);
    QImage canvas(480, 240, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // Ends the painter before the canvas is read.
        QPainter p(&canvas);
        host.paint(p, screens);
    }
    EXPECT_EQ(canvas.pixel(100, 100) & 0xFFFFFF, 0xFF0000u);

    // Unchanged inputs: a check builds nothing. A rebuild for three monitors
    // posted after it shows when the check has been handled.
    host.check(screens);
    std::vector<ScreenInfo> three = screens;
    three.push_back(screenInfo("C", QRect(480, 0, 10, 10), QRect(0, 0, 490, 240)));
    host.rebuild(three, false);
    dvtest::waitWithEvents([&] { return host.manager()->entryCount() == 3; });
    // Checked again because the wait reports nothing here when its time runs out.
    ASSERT_EQ(host.manager()->entryCount(), 3);
    // Had the check started a build of its own, the count would have gone past 2.
    EXPECT_EQ(host.generation(), 2);

    // A saved change is seen by the next check; only the changed monitor renders.
    MonitorWallpaper video;
    video.mode = MonitorWallpaper::Video;
    video.video = "/v/a.mp4";
    // Works on a copy, because the instance changes through save() and a change to the copy alone
    // would reach nobody.
    WallpaperConfig changed = currentWallpaperConfig();
    changed.monitors.insert("A", video);
    ASSERT_TRUE(changed.save());
    // True before any rebuild: the answer follows the saved configuration and not the manager's
    // entries.
    EXPECT_TRUE(host.playsVideo(a));
    host.refresh(three);
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_EQ(host.generation(), 3);
    // Monitors B and C are taken over from the manager before, so the count names just A.
    EXPECT_EQ(host.manager()->renderedCount(), 1);
}

// A host window that counts the wallpaper events it receives.
class ManagerTestHost : public QWidget, public IHostWindow {
public:
    QWidget *widget() override { return this; }
    IDesktopWindow *desktopWindow() override { return nullptr; }
    void RequestReattach() override {}
    int wallpaperEvents = 0;

protected:
    // Counts the event and reports it as handled. Anything else goes to QWidget, which the widget
    // still needs for its normal work.
    bool event(QEvent *e) override
    {
        if (e->type() == hostevent::kWallPaper) {
            ++wallpaperEvents;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(WallpaperManagerTest, InstalledEngineServesTheHostAndAnnouncesNewPictures)
{
    ManagerTestHost host;
    // The host window is registered before the engine starts, so that the announcement of the
    // first pictures has a receiver.
    setHostWindow(&host);
    // The caller owns the engine and deletes it below, while hostWallpaper() just lends it out.
    WallpaperHost *engine = installWallpaperEngine();
    EXPECT_EQ(hostWallpaper(), engine);
    hostWallpaper()->rebuild(twoScreens(), false);
    // The event is posted after work on another thread, so the loop must run until it arrives, at
    // most a minute.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.wallpaperEvents == 1; }, 60000));
    delete engine;
    EXPECT_NE(hostWallpaper(), engine) << "the stand-in is back";
    // The window is a local variable, so the global pointer to it is cleared before it goes out of
    // scope.
    setHostWindow(nullptr);
}

TEST_F(WallpaperManagerTest, ScreenCallsFailUntilInitialisedAndOnlyOnce)
{
    dovrel::Screen screen;
    int position = 0;
    EXPECT_EQ(screen.GetPosition(position), dovrel::kScreenEFail);
    // No monitors are recorded yet, so initialising fails. That failure must not use up the one
    // allowed start, since the same object succeeds below.
    EXPECT_EQ(screen.Initialize(), dovrel::kScreenClassNotRegistered);
    recordSystemMonitors(QString(), QString());
    EXPECT_EQ(screen.Initialize(), 0);
    // A second start after a successful one is refused, and the object stays usable for the calls
    // that follow.
    EXPECT_EQ(screen.Initialize(), dovrel::kScreenEFail);
    std::string path;
    EXPECT_EQ(screen.GetMonitorID(path, QRect(320, 0, 160, 240)), 0);
    EXPECT_EQ(path, "\\\\?\\DISPLAY#B");
    // The rectangle must match exactly; one row more finds no monitor. The path still holds the
    // earlier answer, so the next line shows that a failure clears it.
    EXPECT_EQ(screen.GetMonitorID(path, QRect(320, 0, 160, 241)), dovrel::kScreenEFail);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(screen.GetPosition(position), 0);
    // No position was set in this test, so this is the default.
    EXPECT_EQ(position, PosFill);
}

} // namespace
