// The desktop program on an X server of its own without a compositing manager
// or a window manager: the to-do, weather and news windows show only the
// wallpaper and their tint where the toolbox lies under them, and they first
// open beside the toolbox and the box, not over them; on a fresh profile, at
// 100 % and 150 %, they settle clear of the box, the icons and each other once
// the saved layout is back.
#include "RunningProgram.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/data/TodoStore.h"
#include "support/PrivateXServer.h"
#include "support/RootGrab.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QRect>
#include <QSettings>
#include <QRegularExpression>
#include <QVariant>
#include <QVector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using dvtest::RunningProgram;

const QRect kToolbox(200, 150, 520, 420);
// Every tint is half opaque, so whatever lies under a window would show.
const int kTintAlpha = 128;
const QColor kWallpaper(0x80, 0x80, 0x80);

// The gradient ends of the toolbox's tiles (note, to-do, weather, news, timed shutdown).
const QColor kTileEnds[][2] = {
    {QColor(0xf7, 0xc0, 0x4e), QColor(0xea, 0x9f, 0x1c)}, {QColor(0x36, 0xc2, 0x74), QColor(0x1f, 0x9a, 0x52)},
    {QColor(0x45, 0xb8, 0xe8), QColor(0x1e, 0x8c, 0xc4)}, {QColor(0xec, 0x6a, 0x55), QColor(0xcc, 0x3f, 0x2b)},
    {QColor(0x4a, 0x95, 0xff), QColor(0x1f, 0x6f, 0xe6)},
};

QColor underTint(const QColor &c, const QColor &tint)
{
    const auto mix = [](int under, int over) { return (under * (255 - kTintAlpha) + over * kTintAlpha) / 255; };
    return QColor(mix(c.red(), tint.red()), mix(c.green(), tint.green()), mix(c.blue(), tint.blue()));
}

// True when `p` is a tile colour seen through the tint: within 12 of the
// line between the tinted gradient ends of a tile.
bool looksLikeTile(const QColor &p, const QColor &tint)
{
    for (const auto &ends : kTileEnds) {
        const QColor a = underTint(ends[0], tint);
        const QColor b = underTint(ends[1], tint);
        for (int step = 0; step <= 16; ++step) {
            const auto at = [&](int x, int y) { return x + (y - x) * step / 16; };
            const int dr = std::abs(p.red() - at(a.red(), b.red()));
            const int dg = std::abs(p.green() - at(a.green(), b.green()));
            const int db = std::abs(p.blue() - at(a.blue(), b.blue()));
            if (std::max({dr, dg, db}) <= 12) {
                return true;
            }
        }
    }
    return false;
}

// The shots are for people to look at: the fastest compression will do for
// pictures of up to 2880 x 1620.
const char *const kShotFormat = "PNG";
const int kShotQuality = 80;

QString shotPath(const QString &name)
{
    return dvtest::qShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
}

class FloatingWindowsProgramTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        root = QString::fromStdString(env().dataHome()) + QStringLiteral("/Dovrel");
        ASSERT_TRUE(QDir().mkpath(root));
        // A plain grey wallpaper, named the way feh keeps it.
        const QString picture = QString::fromStdString(env().path("grey.png"));
        QImage grey(64, 64, QImage::Format_RGB32);
        grey.fill(kWallpaper);
        ASSERT_TRUE(grey.save(picture));
        ASSERT_TRUE(dvtest::writeFile(env().home() + "/.fehbg",
                                      "#!/bin/sh\nfeh --no-fehbg --bg-scale '" + picture.toStdString() + "'\n"));
        setSetting("toolbox/created", true);
        setSetting("toolbox/visible", true);
        setSetting("DVToolboxWindow/geometry", kToolbox);
        setSetting("settings/todo_window_alpha", kTintAlpha);
        setSetting("DVWeatherWindow/alpha", kTintAlpha);
        setSetting("DVNewsWindow/alpha", kTintAlpha);
    }
    void TearDown() override
    {
        giveStoreBack();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // The program's settings file, written or read between runs.
    void setSetting(const char *key, const QVariant &value) const
    {
        QSettings config(root + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat);
        if (value.isValid()) {
            config.setValue(QLatin1String(key), value);
        } else {
            config.remove(QLatin1String(key));
        }
    }
    QVariant setting(const char *key) const
    {
        return QSettings(root + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat).value(QLatin1String(key));
    }
    static void giveStoreBack()
    {
        closeTodoStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
    }
    // Opens `window` ("todo", "weather" or "news") at the start, at `place`
    // (none: its own first place).
    void openAtStart(const std::string &window, const QRect &place)
    {
        if (window == "todo") {
            JSTodoWindowState state;
            state.geometry = place.isValid() ? place : QRect(0, 0, 0, 0);
            state.is_open = true;
            ASSERT_TRUE(saveTodoWindow(state));
            giveStoreBack();
            return;
        }
        const bool weather = window == "weather";
        setSetting(weather ? "DVWeatherWindow/is_open" : "DVNewsWindow/is_open", true);
        if (place.isValid()) {
            setSetting(weather ? "DVWeatherWindow/geometry_global" : "DVNewsWindow/geometry_global", place);
        }
    }
    bool start(RunningProgram &program, const std::string &display, std::map<std::string, std::string> vars = {})
    {
        vars["QT_QPA_PLATFORM"] = "xcb";
        vars["DISPLAY"] = display;
        // The widgets fetch nothing: every address is a closed loopback port.
        for (const char *var : {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL", "DOVREL_QUAKE_FEED_URL",
                                "DOVREL_OPENMETEO_GEOCODING_URL", "DOVREL_CHINAWEATHER_SCRIPT_URL",
                                "DOVREL_CHINAWEATHER_DATA_URL", "DOVREL_CHINAWEATHER_PAGE_URL", "DOVREL_NEWS_HOT_URL",
                                "DOVREL_NEWS_ITHOME_URL", "DOVREL_NEWS_SSPAI_URL", "DOVREL_NEWS_SEARCH_URL"}) {
            vars[var] = "http://127.0.0.1:9/";
        }
        return program.start({}, env().path("program.out"), vars) &&
               program.waitReady();
    }

    // The windows that opened without a place of their own have settled
    // theirs, once the saved layout is back.
    static bool waitForFirstPlaces(RunningProgram &program)
    {
        return dvtest::waitSleeping(
            [&] {
                const auto phases = dvtest::tracePhases(dvtest::liveTrace(program.pid()));
                return std::any_of(phases.begin(), phases.end(),
                                   [](const std::string &p) { return p.rfind("desk.firstPlaces", 0) == 0; });
            },
            60000);
    }

    // The layout document of the data folder whose name starts with `prefix`.
    QJsonObject layoutDocument(const char *prefix) const
    {
        const QDir data(root + QStringLiteral("/data"));
        const QStringList names = data.entryList({QLatin1String(prefix) + QStringLiteral("*.json")}, QDir::Files);
        EXPECT_EQ(names.size(), 1) << prefix;
        QFile file(data.filePath(names.value(0)));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // The windows' and the boxes' entries of the layout documents.
    QJsonArray widgetEntries() const
    {
        return layoutDocument("userv1-widgets-").value(QStringLiteral("widgets")).toArray();
    }
    QJsonArray boxEntries() const
    {
        return layoutDocument("userv1-box-pos-")
            .value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("boxes"))
            .toArray();
    }
    // A fresh profile with 14 files on the desktop: two columns of icons.
    void freshProfileWithFourteenFiles()
    {
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root));
        const std::string desktop = env().home() + "/Desktop";
        dvtest::removeTree(desktop);
        for (int i = 0; i < 14; ++i) {
            ASSERT_TRUE(dvtest::writeFile(desktop + "/note " + std::to_string(i) + ".txt", "text"));
        }
    }
    // The "x,y,w,h" text of an entry's "geo".
    static QRect rectOf(const QJsonObject &entry)
    {
        const QStringList parts = entry.value(QStringLiteral("geo")).toString().split(QLatin1Char(','));
        return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
                                 : QRect();
    }

    QString root;
};

// The screen in `rect` once it has stopped changing for a second (at most 15 s).
QImage settledGrab(const std::string &display, const QRect &rect)
{
    QImage last;
    int same = 0;
    for (int i = 0; i < 60 && same < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const QImage now = dvtest::grabRootWindow(display, rect);
        same = (!now.isNull() && now == last) ? same + 1 : 0;
        last = now;
    }
    return last;
}

TEST_F(FloatingWindowsProgramTest, WindowsOverTheToolboxShowOnlyTheWallpaperUnderTheirTint)
{
    const struct {
        const char *window;
        QRect place;
        QColor tint;
    } rows[] = {
        // Each lies over the toolbox's tiles, opened after it and so above it.
        {"todo", QRect(230, 190, 420, 360), QColor(32, 32, 32)},
        {"weather", QRect(230, 190, 350, 556), QColor(30, 32, 38)},
        {"news", QRect(230, 190, 500, 482), QColor(30, 32, 38)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.window);
        dvtest::PrivateXServer server("1280x800x24");
        if (!server.ok()) {
            GTEST_SKIP() << "no Xvfb";
        }
        openAtStart(row.window, row.place);
        RunningProgram program;
        ASSERT_TRUE(start(program, server.display())) << dvtest::readFile(env().path("program.out"));
        const QImage screen = settledGrab(server.display(), QRect(0, 0, 1280, 800));
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(screen.save(shotPath(QStringLiteral("floating-%1-over-toolbox").arg(row.window)), kShotFormat, kShotQuality));
        // Inside the window, clear of its rounded corners and border.
        const QRect inner = row.place.adjusted(16, 16, -16, -16) & QRect(0, 0, 1280, 800);
        int tiles = 0;
        int wallpaper = 0;
        const QColor tinted = underTint(kWallpaper, row.tint);
        QHash<QRgb, bool> tileColours; // what each colour met so far is
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const QColor p = screen.pixelColor(x, y);
                auto known = tileColours.constFind(p.rgb());
                if (known == tileColours.constEnd()) {
                    known = tileColours.insert(p.rgb(), looksLikeTile(p, row.tint));
                }
                tiles += *known ? 1 : 0;
                const int off = std::max({std::abs(p.red() - tinted.red()), std::abs(p.green() - tinted.green()),
                                          std::abs(p.blue() - tinted.blue())});
                wallpaper += off <= 6 ? 1 : 0;
            }
        }
        EXPECT_EQ(tiles, 0) << "pixels of the toolbox's tiles inside the window";
        // The window's ground is the grey wallpaper under its tint.
        EXPECT_GT(wallpaper, inner.width() * inner.height() / 4);
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0);
        // The next row starts with only its own window open.
        setSetting("DVWeatherWindow/is_open", QVariant());
        setSetting("DVNewsWindow/is_open", QVariant());
        JSTodoWindowState closed;
        ASSERT_TRUE(saveTodoWindow(closed));
        giveStoreBack();
    }
}

TEST_F(FloatingWindowsProgramTest, FirstOpeningsLieBesideTheToolboxAndTheBox)
{
    dvtest::PrivateXServer server("1920x1080x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    // The toolbox where the windows would first open: top right.
    const QRect toolbox(1380, 40, 520, 420);
    setSetting("DVToolboxWindow/geometry", toolbox);
    for (const char *window : {"todo", "weather", "news"}) {
        openAtStart(window, QRect());
    }
    RunningProgram program;
    ASSERT_TRUE(start(program, server.display())) << dvtest::readFile(env().path("program.out"));
    ASSERT_TRUE(waitForFirstPlaces(program));
    const QImage screen = settledGrab(server.display(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(screen.save(shotPath(QStringLiteral("floating-first-places-beside-toolbox")), kShotFormat, kShotQuality));
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_EQ(program.waitExit(60000), 0);

    // Where each window and the first start's box were, read back as the
    // program left them.
    const QJsonArray widgets = layoutDocument("userv1-widgets-").value(QStringLiteral("widgets")).toArray();
    const QJsonArray boxes =
        layoutDocument("userv1-box-pos-").value(QStringLiteral("data")).toObject().value(QStringLiteral("boxes")).toArray();
    ASSERT_EQ(boxes.size(), 1);
    const QRect box = rectOf(boxes.at(0).toObject());
    const auto placeOf = [&](const char *cls) {
        for (const QJsonValue &w : widgets) {
            if (w.toObject().value(QStringLiteral("cls")).toString() == QLatin1String(cls)) {
                return rectOf(w.toObject());
            }
        }
        return QRect();
    };
    EXPECT_EQ(placeOf("DVToolboxWindow"), toolbox);
    for (const char *cls : {"DVTodoWindow", "DVWeatherWindow", "DVNewsWindow"}) {
        const QRect place = placeOf(cls);
        ASSERT_TRUE(place.isValid()) << cls;
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        EXPECT_FALSE(place.intersects(toolbox)) << cls << " at " << text(place);
        EXPECT_FALSE(place.intersects(box)) << cls << " at " << text(place) << ", the box at " << text(box);
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(place)) << cls << " at " << text(place);
    }
}

// Where the item cells of the desk layout document lie: each item's "pos"
// and its screen's cell size.
QVector<QRect> itemCells(const QJsonObject &desk)
{
    QVector<QRect> cells;
    const QJsonArray screens = desk.value(QStringLiteral("data")).toObject().value(QStringLiteral("screens")).toArray();
    for (const QJsonValue &screen : screens) {
        const QStringList size =
            screen.toObject().value(QStringLiteral("item_size")).toString().split(QLatin1Char(','));
        for (const QJsonValue &item : screen.toObject().value(QStringLiteral("items")).toArray()) {
            const QStringList pos = item.toObject().value(QStringLiteral("pos")).toString().split(QLatin1Char(','));
            if (size.size() == 2 && pos.size() == 2) {
                cells.append(QRect(pos[0].toInt(), pos[1].toInt(), size[0].toInt(), size[1].toInt()));
            }
        }
    }
    return cells;
}

TEST_F(FloatingWindowsProgramTest, FirstPlacesOnAFreshProfileAreClearOfEverythingAtEveryScale)
{
    const struct {
        const char *name;
        const char *fontDpi;
        int width, height;
    } rows[] = {
        {"1x", "96", 1920, 1080},
        // The same desktop at 150 %: 1920 x 1080 logical.
        {"1.5x", "144", 2880, 1620},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh profile each time (the toolbox not shown yet): two columns
        // of icons and the three windows opened at the start without a place
        // of their own.
        ASSERT_NO_FATAL_FAILURE(freshProfileWithFourteenFiles());
        for (const char *window : {"todo", "weather", "news"}) {
            openAtStart(window, QRect());
        }
        dvtest::PrivateXServer server(std::to_string(row.width) + "x" + std::to_string(row.height) + "x24");
        if (!server.ok()) {
            GTEST_SKIP() << "no Xvfb";
        }
        RunningProgram program;
        std::map<std::string, std::string> vars = {{"QT_FONT_DPI", row.fontDpi}};
        ASSERT_TRUE(start(program, server.display(), vars)) << dvtest::readFile(env().path("program.out"));
        ASSERT_TRUE(waitForFirstPlaces(program));
        const QImage screen = settledGrab(server.display(), QRect(0, 0, row.width, row.height));
        EXPECT_TRUE(screen.save(shotPath(QStringLiteral("floating-first-places-fresh-%1").arg(QLatin1String(row.name))), kShotFormat, kShotQuality));
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(60000), 0);

        const QJsonArray widgets = widgetEntries();
        const QJsonArray boxes = boxEntries();
        const QVector<QRect> icons = itemCells(layoutDocument("userv1-desk-"));
        EXPECT_GE(icons.size(), 1) << "icons on the desktop";
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        std::vector<std::pair<std::string, QRect>> taken;
        for (const QJsonValue &box : boxes) {
            taken.emplace_back("the box", rectOf(box.toObject()));
        }
        for (const QRect &icon : icons) {
            taken.emplace_back("an icon", icon);
        }
        const auto placeOf = [&](const char *cls) {
            for (const QJsonValue &w : widgets) {
                if (w.toObject().value(QStringLiteral("cls")).toString() == QLatin1String(cls)) {
                    return rectOf(w.toObject());
                }
            }
            return QRect();
        };
        EXPECT_FALSE(placeOf("DVToolboxWindow").isValid()) << "a fresh profile shows no toolbox at the start";
        for (const char *cls : {"DVTodoWindow", "DVWeatherWindow", "DVNewsWindow"}) {
            const QRect place = placeOf(cls);
            ASSERT_TRUE(place.isValid()) << cls;
            EXPECT_TRUE(QRect(0, 0, row.width, row.height).contains(place)) << cls << " at " << text(place);
            for (const auto &other : taken) {
                EXPECT_FALSE(place.intersects(other.second))
                    << cls << " at " << text(place) << " over " << other.first << " at " << text(other.second);
            }
            taken.emplace_back(cls, place);
        }
        // The next row starts afresh.
        giveStoreBack();
        resetDataRootCacheForTest();
    }
}

// Whether a window of `size` fits somewhere inside `screen` clear of every
// one of `open` by the gap windows keep (8 pixels), tried at every pixel.
bool roomFor(const QSize &size, const QRect &screen, const std::vector<std::pair<std::string, QRect>> &open)
{
    std::vector<QRect> grown;
    for (const auto &o : open) {
        grown.push_back(o.second.adjusted(-8, -8, 8, 8));
    }
    for (int y = screen.top(); y + size.height() - 1 <= screen.bottom(); ++y) {
        for (int x = screen.left(); x + size.width() - 1 <= screen.right();) {
            const QRect r(QPoint(x, y), size);
            const auto hit = std::find_if(grown.begin(), grown.end(), [&](const QRect &g) { return r.intersects(g); });
            if (hit == grown.end()) {
                return true;
            }
            x = hit->right() + 1; // nothing left of the obstacle's right edge fits at this row
        }
    }
    return false;
}

// A person's double click at `at` on the X server `display`.
bool doubleClickOn(const std::string &display, const QPoint &at)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto sync = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(at.x()), std::int16_t(at.y()), 0);
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 2; ++i) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    xcb_disconnect(c);
    return true;
}

// The tile (index into kTileEnds) whose gradient `p` lies on, -1 for none:
// the nearest within 12 of a tile's gradient line.
int tileOf(const QColor &p)
{
    int best = -1;
    int bestOff = 13;
    for (int tile = 0; tile < int(sizeof kTileEnds / sizeof kTileEnds[0]); ++tile) {
        const QColor &a = kTileEnds[tile][0];
        const QColor &b = kTileEnds[tile][1];
        for (int step = 0; step <= 16; ++step) {
            const auto at = [&](int x, int y) { return x + (y - x) * step / 16; };
            const int off = std::max({std::abs(p.red() - at(a.red(), b.red())),
                                      std::abs(p.green() - at(a.green(), b.green())),
                                      std::abs(p.blue() - at(a.blue(), b.blue()))});
            if (off < bestOff) {
                bestOff = off;
                best = tile;
            }
        }
    }
    return best;
}

// Where each tile's picture shows inside `area` of `screen`: the bounding
// rectangle of its pixels (empty for a tile not seen) and how many there are.
struct TileSight {
    QRect bounds;
    int pixels = 0;
};
std::vector<TileSight> tilesSeen(const QImage &screen, const QRect &area)
{
    std::vector<TileSight> seen(sizeof kTileEnds / sizeof kTileEnds[0]);
    const QRect inside = area & screen.rect();
    QHash<QRgb, int> tileColours; // the tile of each colour met so far
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor p = screen.pixelColor(x, y);
            auto known = tileColours.constFind(p.rgb());
            if (known == tileColours.constEnd()) {
                known = tileColours.insert(p.rgb(), tileOf(p));
            }
            const int tile = *known;
            if (tile >= 0) {
                seen[std::size_t(tile)].bounds |= QRect(x, y, 1, 1);
                ++seen[std::size_t(tile)].pixels;
            }
        }
    }
    return seen;
}

std::string rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST_F(FloatingWindowsProgramTest, WindowsOpenedFromTheToolboxHideNoTitleNoTileAndNoIcon)
{
    const struct {
        const char *name;
        const char *fontDpi;
        int width, height;
        double scale;
    } scales[] = {
        {"1x", "96", 1920, 1080, 1.0},
        {"1.5x", "144", 2880, 1620, 1.5},
    };
    // The tiles double-clicked (indexes into kTileEnds) and the windows they open.
    const struct {
        const char *name;
        std::vector<int> tiles;
    } orders[] = {
        {"todo-weather-news", {1, 2, 3}},
        {"news-weather-todo", {3, 2, 1}},
    };
    const char *const windowOfTile[] = {"", "DVTodoWindow", "DVWeatherWindow", "DVNewsWindow", ""};
    for (const auto &scale : scales) {
        for (const auto &order : orders) {
            const std::string row = std::string(scale.name) + " " + order.name;
            SCOPED_TRACE(row);
            // A fresh profile with the toolbox shown at its first place, and
            // two columns of icons.
            ASSERT_NO_FATAL_FAILURE(freshProfileWithFourteenFiles());
            setSetting("toolbox/created", true);
            setSetting("toolbox/visible", true);
            dvtest::PrivateXServer server(std::to_string(scale.width) + "x" + std::to_string(scale.height) + "x24");
            if (!server.ok()) {
                GTEST_SKIP() << "no Xvfb";
            }
            RunningProgram program;
            ASSERT_TRUE(start(program, server.display(), {{"QT_FONT_DPI", scale.fontDpi}}))
                << dvtest::readFile(env().path("program.out"));
            ASSERT_TRUE(waitForFirstPlaces(program));
            // The toolbox where it settled, as the trace says.
            QRect toolbox;
            const QRegularExpression placed(QStringLiteral("DVToolboxWindow=(\\d+),(\\d+) (\\d+)x(\\d+)"));
            for (const std::string &phase : dvtest::tracePhases(dvtest::liveTrace(program.pid()))) {
                const QRegularExpressionMatch m = placed.match(QString::fromStdString(phase));
                if (phase.rfind("desk.firstPlaces", 0) == 0 && m.hasMatch()) {
                    toolbox = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                    m.captured(4).toInt());
                }
            }
            ASSERT_TRUE(toolbox.isValid()) << "the toolbox settled its first place";
            // It settled once the start had made the program's launcher.
            const std::vector<std::string> phases = dvtest::tracePhases(dvtest::liveTrace(program.pid()));
            const auto phaseAt = [&](const char *prefix) {
                const auto it = std::find_if(phases.begin(), phases.end(), [&](const std::string &p) {
                    return p.rfind(prefix, 0) == 0;
                });
                return std::distance(phases.begin(), it);
            };
            EXPECT_LT(phaseAt("desktop-shortcut: ok"), phaseAt("desk.firstPlaces"));
            const QImage before = settledGrab(server.display(), QRect(0, 0, scale.width, scale.height));
            ASSERT_FALSE(before.isNull());
            const std::vector<TileSight> tiles = tilesSeen(before, toolbox);
            for (const int tile : order.tiles) {
                ASSERT_GT(tiles[std::size_t(tile)].pixels, 50) << "tile " << tile << " in the toolbox at " << rectText(toolbox);
            }
            for (const int tile : order.tiles) {
                ASSERT_TRUE(doubleClickOn(server.display(), tiles[std::size_t(tile)].bounds.center()));
                settledGrab(server.display(), QRect(0, 0, scale.width, scale.height));
            }
            const QImage after = settledGrab(server.display(), QRect(0, 0, scale.width, scale.height));
            EXPECT_TRUE(after.save(shotPath(QStringLiteral("floating-opened-from-toolbox-%1-%2")
                                                .arg(QLatin1String(scale.name), QLatin1String(order.name))), kShotFormat, kShotQuality));
            // The tiles show as much as before: no window lies over them.
            const std::vector<TileSight> still = tilesSeen(after, toolbox);
            for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
                EXPECT_GE(still[tile].pixels, tiles[tile].pixels * 95 / 100) << "tile " << tile << " hidden";
            }
            ASSERT_TRUE(program.signal(SIGTERM));
            ASSERT_EQ(program.waitExit(60000), 0);

            // Where every window stood, as the program left them.
            const QJsonArray widgets = widgetEntries();
            const QJsonArray boxes = boxEntries();
            const QVector<QRect> icons = itemCells(layoutDocument("userv1-desk-"));
            EXPECT_GE(icons.size(), 15) << "the 14 files and the program's launcher";
            const int strip = int(30 * scale.scale);
            // What must stay in sight: the icons and every window's title strip.
            std::vector<std::pair<std::string, QRect>> keep;
            for (const QRect &icon : icons) {
                keep.emplace_back("an icon at " + rectText(icon), icon);
            }
            for (const QJsonValue &box : boxes) {
                const QRect r = rectOf(box.toObject());
                keep.emplace_back("the box's title at " + rectText(r), QRect(r.topLeft(), QSize(r.width(), strip)));
            }
            keep.emplace_back("the toolbox's title at " + rectText(toolbox),
                              QRect(toolbox.topLeft(), QSize(toolbox.width(), strip)));
            for (const int tile : order.tiles) {
                // The tile's picture and its name under it.
                const QRect picture = tiles[std::size_t(tile)].bounds;
                keep.emplace_back("a tile at " + rectText(picture), picture.adjusted(0, 0, 0, int(26 * scale.scale)));
            }
            std::map<std::string, QRect> opened;
            for (const QJsonValue &w : widgets) {
                opened[w.toObject().value(QStringLiteral("cls")).toString().toStdString()] = rectOf(w.toObject());
            }
            EXPECT_EQ(opened["DVToolboxWindow"], toolbox) << "the toolbox stayed where it settled";
            for (const QRect &icon : icons) {
                EXPECT_FALSE(toolbox.intersects(icon)) << "the toolbox at " << rectText(toolbox) << " over an icon at "
                                                       << rectText(icon);
            }
            // Where the screen has room, what opens later lies clear of the
            // icons and of every window open before it, not only of their titles.
            std::vector<std::pair<std::string, QRect>> open;
            for (const QRect &icon : icons) {
                open.emplace_back("an icon at " + rectText(icon), icon);
            }
            open.emplace_back("the toolbox at " + rectText(toolbox), toolbox);
            for (const QJsonValue &box : boxes) {
                open.emplace_back("the box at " + rectText(rectOf(box.toObject())), rectOf(box.toObject()));
            }
            for (const int tile : order.tiles) {
                const std::string cls = windowOfTile[tile];
                const QRect place = opened[cls];
                ASSERT_TRUE(place.isValid()) << cls << " opened";
                EXPECT_TRUE(QRect(0, 0, scale.width, scale.height).contains(place)) << cls << " at " << rectText(place);
                for (const auto &other : keep) {
                    EXPECT_FALSE(place.intersects(other.second)) << cls << " at " << rectText(place) << " over " << other.first;
                }
                if (roomFor(place.size(), QRect(0, 0, scale.width, scale.height), open)) {
                    for (const auto &other : open) {
                        EXPECT_FALSE(place.intersects(other.second))
                            << cls << " at " << rectText(place) << " over " << other.first;
                    }
                }
                keep.emplace_back(cls + "'s title at " + rectText(place), QRect(place.topLeft(), QSize(place.width(), strip)));
                open.emplace_back(cls + " at " + rectText(place), place);
            }
            // The next row starts afresh.
            giveStoreBack();
            resetDataRootCacheForTest();
        }
    }
}

// A person's drag with the left button from `from` to `to` on the X server
// `display`, in small steps.
bool dragOn(const std::string &display, const QPoint &from, const QPoint &to)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto sync = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    const auto moveTo = [&](const QPoint &p) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(p.x()), std::int16_t(p.y()), 0);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    moveTo(from);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    const int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        moveTo(from + (to - from) * i / steps);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    xcb_disconnect(c);
    return true;
}

// Where the shown top-level window whose name contains `name` lies on the X
// server `display` (no window manager: the program's windows are the root's
// children); invalid when there is none.
QRect shownWindowNamed(const std::string &display, const QString &name)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return QRect();
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto atom = [c](const char *text) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(text)), text), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    QRect found;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found.isValid(); ++i) {
            xcb_get_window_attributes_reply_t *attrs =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            if (!viewable) {
                continue;
            }
            xcb_get_property_reply_t *prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
            const QString title = prop ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(prop)),
                                                           xcb_get_property_value_length(prop))
                                       : QString();
            std::free(prop);
            if (!title.contains(name, Qt::CaseInsensitive)) {
                continue;
            }
            xcb_get_geometry_reply_t *geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (geo) {
                found = QRect(geo->x, geo->y, geo->width, geo->height);
            }
            std::free(geo);
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return found;
}

// Next session: the to-do window is closed, the user drags the news window by
// its title onto the to-do window's old place and opens the to-do window
// again from the toolbox: on top, it stands clear of the news window's title
// and the titles under it (still wanting its old place), and no tile of the
// toolbox is hidden. The news window stays where the user dropped it. The
// timed-shutdown window then opens clear of the titles too.
TEST_F(FloatingWindowsProgramTest, AWindowOpenedAgainAfterTheUserMovedAnotherLiesBesideIt)
{
    const struct {
        const char *name;
        const char *fontDpi;
        int width, height;
        double scale;
    } scales[] = {
        {"1x", "96", 1920, 1080, 1.0},
        {"1.5x", "144", 2880, 1620, 1.5},
    };
    for (const auto &scale : scales) {
        SCOPED_TRACE(scale.name);
        const auto px = [&](int v) { return qRound(v * scale.scale); };
        ASSERT_NO_FATAL_FAILURE(freshProfileWithFourteenFiles());
        const QRect toolbox(px(240), px(560), px(520), px(420));
        setSetting("toolbox/created", true);
        setSetting("toolbox/visible", true);
        setSetting("DVToolboxWindow/geometry", toolbox);
        // The to-do window was closed at its place; the news window is open.
        const QRect todoPlace(px(900), px(160), px(420), px(520));
        JSTodoWindowState closed;
        closed.geometry = todoPlace;
        closed.is_open = false;
        ASSERT_TRUE(saveTodoWindow(closed));
        giveStoreBack();
        const QRect newsPlace(px(1380), px(420), px(500), px(482));
        setSetting("DVNewsWindow/is_open", true);
        setSetting("DVNewsWindow/geometry_global", newsPlace);

        dvtest::PrivateXServer server(std::to_string(scale.width) + "x" + std::to_string(scale.height) + "x24");
        if (!server.ok()) {
            GTEST_SKIP() << "no Xvfb";
        }
        const QRect screenRect(0, 0, scale.width, scale.height);
        RunningProgram program;
        ASSERT_TRUE(start(program, server.display(), {{"QT_FONT_DPI", scale.fontDpi}}))
            << dvtest::readFile(env().path("program.out"));
        ASSERT_TRUE(waitForFirstPlaces(program));
        const QImage before = settledGrab(server.display(), screenRect);
        ASSERT_FALSE(before.isNull());
        const std::vector<TileSight> tiles = tilesSeen(before, toolbox);
        ASSERT_GT(tiles[1].pixels, 50) << "the to-do tile in the toolbox at " << rectText(toolbox);
        ASSERT_GT(tiles[4].pixels, 50) << "the timed-shutdown tile";

        // The news window dragged by its title onto the to-do window's place.
        const QPoint grip(px(100), px(14));
        ASSERT_TRUE(dragOn(server.display(), newsPlace.topLeft() + grip, todoPlace.topLeft() + grip));
        settledGrab(server.display(), screenRect);
        // The to-do window opened again from its tile.
        ASSERT_TRUE(doubleClickOn(server.display(), tiles[1].bounds.center()));
        const QImage after = settledGrab(server.display(), screenRect);
        EXPECT_TRUE(after.save(shotPath(QStringLiteral("floating-reopened-beside-moved-window-%1")
                                            .arg(QLatin1String(scale.name))), kShotFormat, kShotQuality));
        // Every tile shows as much as before.
        const std::vector<TileSight> still = tilesSeen(after, toolbox);
        for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
            EXPECT_GE(still[tile].pixels, tiles[tile].pixels * 95 / 100) << "tile " << tile << " hidden";
        }
        // The timed-shutdown window, opened from its tile, hides no title either.
        // (The cleaning tile further right is blue too: the leftmost blue is the clock.)
        ASSERT_TRUE(doubleClickOn(server.display(), tiles[4].bounds.topLeft() + QPoint(px(16), px(16))));
        QRect shutoff;
        ASSERT_TRUE(dvtest::waitSleeping(
            [&] {
                // Its title in the program's language.
                shutoff = shownWindowNamed(server.display(), QStringLiteral("定时关机"));
                if (!shutoff.isValid()) {
                    shutoff = shownWindowNamed(server.display(), QStringLiteral("timed shutdown"));
                }
                return shutoff.isValid();
            },
            15000));
        const QImage withTool = settledGrab(server.display(), screenRect);
        EXPECT_TRUE(withTool.save(shotPath(QStringLiteral("floating-tool-window-beside-titles-%1")
                                               .arg(QLatin1String(scale.name))), kShotFormat, kShotQuality));
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(15000), 0);

        // What the windows want (the layout document), and where they
        // stood (the fitting's last pass, in the diagnostics log).
        std::map<std::string, QRect> wanted;
        for (const QJsonValue &w : widgetEntries()) {
            wanted[w.toObject().value(QStringLiteral("cls")).toString().toStdString()] = rectOf(w.toObject());
        }
        std::map<std::string, QRect> shown;
        for (const dvtest::FitPassWindow &w :
             dvtest::lastFitPass(dvtest::readFile((root + QStringLiteral("/diag/config.log")).toStdString()))) {
            shown[w.cls] = QRect(w.x, w.y, w.width, w.height);
        }
        const QRect news = shown["DVNewsWindow"];
        const QRect todo = shown["DVTodoWindow"];
        ASSERT_TRUE(news.isValid());
        ASSERT_TRUE(todo.isValid());
        EXPECT_LE((wanted["DVNewsWindow"].topLeft() - todoPlace.topLeft()).manhattanLength(), px(40))
            << "the news window stays where it was dropped: " << rectText(wanted["DVNewsWindow"]);
        EXPECT_EQ(wanted["DVTodoWindow"], todoPlace) << "the to-do window wants its place as it was";
        const int strip = px(30);
        std::vector<std::pair<std::string, QRect>> keep;
        keep.emplace_back("the news window's title at " + rectText(news), QRect(news.topLeft(), QSize(news.width(), strip)));
        keep.emplace_back("the toolbox's title at " + rectText(toolbox),
                          QRect(toolbox.topLeft(), QSize(toolbox.width(), strip)));
        for (const QJsonValue &box : boxEntries()) {
            const QRect r = rectOf(box.toObject());
            keep.emplace_back("the box's title at " + rectText(r), QRect(r.topLeft(), QSize(r.width(), strip)));
        }
        // Opened again, it is on top: it stands clear of the titles under it.
        EXPECT_EQ(todo.size(), todoPlace.size());
        EXPECT_TRUE(screenRect.contains(todo)) << rectText(todo);
        for (const auto &other : keep) {
            EXPECT_FALSE(todo.intersects(other.second)) << "the to-do window at " << rectText(todo) << " over " << other.first;
        }
        keep.emplace_back("the to-do window's title at " + rectText(todo), QRect(todo.topLeft(), QSize(todo.width(), strip)));
        ASSERT_TRUE(shutoff.isValid());
        EXPECT_EQ(shutoff.size(), QSize(px(378), px(270))) << "the timed-shutdown window at the screen's scale";
        for (const auto &other : keep) {
            EXPECT_FALSE(shutoff.intersects(other.second))
                << "the timed-shutdown window at " << rectText(shutoff) << " over " << other.first;
        }
        giveStoreBack();
        resetDataRootCacheForTest();
    }
}

} // namespace
