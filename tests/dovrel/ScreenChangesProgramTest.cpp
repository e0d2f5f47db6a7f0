// The desktop program on an X server whose size RandR changes (Xvnc, as a
// person's `xrandr -s` changes it), without a window manager, worked by hand
// between the changes: titles dragged, windows folded, a box let go while the
// screen changes under it. Where each window stands, its title strip, whether
// it is folded and how they stack are read from the program's own widget
// trace (DOVREL_DIAG_WIDGETS=1).
#include "FitPassLog.h"
#include "RunningProgram.h"
#include "XUserInput.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/data/TodoStore.h"
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"
#include "support/QtTestPaths.h"
#include "support/RootGrab.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

namespace {

using dvtest::RunningProgram;

// A window of the desktop layer as the trace last wrote it.
struct Part {
    QString cls;
    QRect rect;
    QRect strip;
    bool folded = false;
    bool user = false;
    QRect want; // what it wants (global, unfolded)
};

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect rectField(const QString &value)
{
    const QStringList n = value.split(QLatin1Char(','));
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

// The windows on the desktop layer in the trace's last dump of it, lowest first.
QVector<Part> layerParts(const std::string &trace)
{
    static const QRegularExpression begin(QStringLiteral("^widgets\\.begin \\(win=(\\w+) DVBackgroundWindow "));
    static const QRegularExpression place(QStringLiteral(
        "^widgets\\.place \\(win=(\\w+) part=(\\S+) cls=(\\S+) rect=(\\S+) strip=(\\S+) folded=(\\d) user=(\\d) held=\\d want=([^\\s)]+)"));
    const std::vector<std::string> phases = dvtest::tracePhases(trace);
    QVector<Part> parts;
    QString win;
    for (const std::string &phase : phases) {
        const QString line = QString::fromStdString(phase);
        const QRegularExpressionMatch b = begin.match(line);
        if (b.hasMatch()) {
            win = b.captured(1);
            parts.clear();
            continue;
        }
        const QRegularExpressionMatch p = place.match(line);
        // The windows, not a box's shadow under it.
        if (p.hasMatch() && p.captured(1) == win && p.captured(2) != QLatin1String("window") &&
            p.captured(3) != QLatin1String("DVBoxShadow")) {
            parts.append({p.captured(3), rectField(p.captured(4)), rectField(p.captured(5)),
                          p.captured(6) == QLatin1String("1"), p.captured(7) == QLatin1String("1"),
                          rectField(p.captured(8))});
        }
    }
    return parts;
}

// The program's top-level windows the fitting places (the settings centre,
// the cleaning window, dialogs) as the trace last wrote them, lowest first as
// the window system stacks them.
QVector<Part> topLevelParts(const std::string &trace)
{
    static const QRegularExpression begin(QStringLiteral("^widgets\\.begin \\(win=(\\w+) (\\S+) "));
    static const QRegularExpression hidden(QStringLiteral("^widgets\\.hidden \\(win=(\\w+)"));
    static const QRegularExpression place(QStringLiteral(
        "^widgets\\.place \\(win=(\\w+) part=window cls=(\\S+) rect=(\\S+) strip=(\\S+) folded=(\\d) user=(\\d) held=\\d want=([^\\s)]+)"));
    static const QRegularExpression stack(QStringLiteral("^widgets\\.stack \\(wins=([\\w,]*)\\)"));
    QHash<QString, Part> places;
    QStringList order;
    for (const std::string &phase : dvtest::tracePhases(trace)) {
        const QString line = QString::fromStdString(phase);
        QRegularExpressionMatch m = begin.match(line);
        if (m.hasMatch() || (m = hidden.match(line)).hasMatch()) {
            places.remove(m.captured(1));
        } else if ((m = place.match(line)).hasMatch() && m.captured(2) != QLatin1String("DVBackgroundWindow")) {
            places[m.captured(1)] = {m.captured(2), rectField(m.captured(3)), rectField(m.captured(4)),
                                     m.captured(5) == QLatin1String("1"), m.captured(6) == QLatin1String("1"),
                                     rectField(m.captured(7))};
        } else if ((m = stack.match(line)).hasMatch()) {
            order = m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
    }
    QVector<Part> parts;
    for (const QString &win : qAsConst(order)) {
        if (places.contains(win)) {
            parts.append(places.value(win));
        }
    }
    return parts;
}

// The window of class `cls`; an empty one (no class, no place) where none is.
const Part *partOf(const QVector<Part> &parts, const char *cls)
{
    static const Part none;
    for (const Part &p : parts) {
        if (p.cls == QLatin1String(cls)) {
            return &p;
        }
    }
    return &none;
}

bool has(const QVector<Part> &parts, const char *cls)
{
    return !partOf(parts, cls)->cls.isEmpty();
}

// What hides a title strip: for each window, the windows above it that lie
// over its strip (all of it counts where the screen has room, else its right
// end with the buttons and a place to drag it by). A window standing where the
// user put it (what it wants, placed by the user) stands whatever lies under
// it: unless `evenUserPlaces`, what it hides is not counted.
QStringList coveredStrips(const QVector<Part> &parts, bool wholeStrips, bool evenUserPlaces = false)
{
    QStringList covered;
    for (int i = 0; i < parts.size(); ++i) {
        QRect strip = parts[i].strip;
        if (!wholeStrips) {
            const int end = std::min(strip.width() / 2, 4 * std::max(strip.height(), 24));
            strip.setLeft(strip.right() + 1 - end);
        }
        for (int j = i + 1; j < parts.size(); ++j) {
            const bool userPlace = parts[j].user && parts[j].rect.topLeft() == parts[j].want.topLeft();
            if (parts[j].rect.intersects(strip) && (evenUserPlaces || !userPlace)) {
                covered << parts[i].cls + QStringLiteral(" under ") + parts[j].cls + QStringLiteral(" at ") +
                               text(parts[j].rect);
            }
        }
    }
    return covered;
}

std::string placesText(const QVector<Part> &parts)
{
    QStringList out;
    for (const Part &p : parts) {
        out << p.cls + QLatin1Char(' ') + text(p.rect) + (p.folded ? QStringLiteral(" folded") : QString()) +
                   (p.user ? QStringLiteral(" user") : QString());
    }
    return out.join(QStringLiteral("; ")).toStdString();
}

QStringList classesOf(const QVector<Part> &parts)
{
    QStringList out;
    for (const Part &p : parts) {
        out << p.cls;
    }
    return out;
}

class ScreenChangesProgramTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        root = QString::fromStdString(env().dataHome()) + QStringLiteral("/Dovrel");
        ASSERT_TRUE(QDir().mkpath(root));
        // A fresh profile with a column of files on the desktop.
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(dvtest::writeFile(env().home() + "/Desktop/file " + std::to_string(i) + ".txt", "text"));
        }
        QSettings config(root + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat);
        config.setValue(QStringLiteral("toolbox/created"), true);
        config.setValue(QStringLiteral("toolbox/visible"), true);
        config.setValue(QStringLiteral("DVToolboxWindow/geometry"), QRect(1368, 284, 520, 420));
        config.setValue(QStringLiteral("DVWeatherWindow/is_open"), true);
        config.setValue(QStringLiteral("DVWeatherWindow/geometry_global"), QRect(1570, 524, 350, 556));
        config.setValue(QStringLiteral("DVNewsWindow/is_open"), true);
        config.setValue(QStringLiteral("DVNewsWindow/geometry_global"), QRect(1062, 598, 500, 482));
        config.sync();
        JSTodoWindowState todo;
        todo.geometry = QRect(132, 284, 420, 520);
        todo.is_open = true;
        ASSERT_TRUE(saveTodoWindow(todo));
        giveStoreBack();
    }
    void TearDown() override
    {
        giveStoreBack();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    static void giveStoreBack()
    {
        closeTodoStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
    }

    // The profile of a user who keeps only the box open: no toolbox, to-do,
    // weather or news window.
    void closeTheWidgets()
    {
        QSettings config(root + QStringLiteral("/dvconfig.dat"), QSettings::IniFormat);
        config.setValue(QStringLiteral("toolbox/visible"), false);
        config.setValue(QStringLiteral("DVWeatherWindow/is_open"), false);
        config.setValue(QStringLiteral("DVNewsWindow/is_open"), false);
        config.sync();
        JSTodoWindowState todo;
        todo.geometry = QRect(132, 284, 420, 520);
        todo.is_open = false;
        ASSERT_TRUE(saveTodoWindow(todo));
        giveStoreBack();
        layerWindows = 1;
    }

    bool start(const std::string &display, const std::vector<std::string> &args = {})
    {
        std::map<std::string, std::string> vars{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display},
                                                {"DOVREL_DIAG_WIDGETS", "1"}};
        for (const char *var : {"DOVREL_OPENMETEO_FORECAST_URL", "DOVREL_OPENMETEO_AIR_URL", "DOVREL_QUAKE_FEED_URL",
                                "DOVREL_OPENMETEO_GEOCODING_URL", "DOVREL_CHINAWEATHER_SCRIPT_URL",
                                "DOVREL_CHINAWEATHER_DATA_URL", "DOVREL_CHINAWEATHER_PAGE_URL", "DOVREL_NEWS_HOT_URL",
                                "DOVREL_NEWS_ITHOME_URL", "DOVREL_NEWS_SSPAI_URL", "DOVREL_NEWS_SEARCH_URL"}) {
            vars[var] = "http://127.0.0.1:9/";
        }
        return program.start(args, env().path("program.out"), vars) && program.waitReady();
    }

    // The windows on the desktop layer, lowest first, and after them (where
    // `withTopLevels`) the top-level windows as they stack.
    QVector<Part> parts() const
    {
        const std::string trace = dvtest::liveTrace(program.pid());
        QVector<Part> all = layerParts(trace);
        if (withTopLevels) {
            all += topLevelParts(trace);
        }
        return all;
    }

    // The parts once `done` holds for them; the last ones read when it never
    // does. They are written a moment after they move and are fitted in a few
    // steps: `done` must hold for the same places for a second.
    QVector<Part> partsOnce(const std::function<bool(const QVector<Part> &)> &done) const
    {
        QVector<Part> now;
        QString seen;
        auto since = std::chrono::steady_clock::now();
        dvtest::waitSleeping(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                now = parts();
                const QString places = QString::fromStdString(placesText(now));
                if (!done(now) || places != seen) {
                    seen = done(now) ? places : QString();
                    since = std::chrono::steady_clock::now();
                    return false;
                }
                return std::chrono::steady_clock::now() - since >= std::chrono::seconds(1);
            },
            dvtest::kWaitMs);
        return now;
    }

    dvtest::FitPassLog lastPass() const
    {
        return dvtest::lastFitPassLog(
            QString::fromStdString(dvtest::readFile((root + QStringLiteral("/diag/config.log")).toStdString())));
    }

    // After a change to `screen`: the program fitted its windows to it (its
    // last pass was for that screen) and every window lies wholly on it.
    QVector<Part> partsOn(const QRect &screen, const std::function<bool(const QVector<Part> &)> &more = {}) const
    {
        return partsOnce([&](const QVector<Part> &now) {
            const dvtest::FitPassLog pass = lastPass();
            return pass.areas.size() == 1 && pass.areas.front().work == screen && now.size() >= layerWindows &&
                   std::all_of(now.begin(), now.end(), [&](const Part &p) { return screen.contains(p.rect); }) &&
                   (!more || more(now));
        });
    }

    // What the layer shows is what the one fitting gives for what its windows
    // want: the program's last pass fitted again here gives what it gave, and
    // every window of the layer stands where that pass put it.
    void expectShownAsFitted(const QVector<Part> &now) const
    {
        const dvtest::FitPassLog pass = lastPass();
        ASSERT_FALSE(pass.windows.isEmpty()) << "no pass of the fitting in the log";
        const QVector<platform::FitShown> fresh = platform::fitWindows(pass.areas, pass.windows);
        for (int i = 0; i < pass.windows.size(); ++i) {
            EXPECT_EQ(text(fresh[i].rect).toStdString(), text(pass.shown[i]).toStdString()) << pass.classes[i].toStdString();
        }
        QHash<QString, int> seen;
        for (const Part &p : now) {
            const int k = seen[p.cls]++;
            int found = -1;
            for (int i = 0, n = 0; i < pass.classes.size() && found < 0; ++i) {
                if (pass.classes[i] == p.cls && n++ == k) {
                    found = i;
                }
            }
            ASSERT_GE(found, 0) << p.cls.toStdString() << " is not in the last pass";
            EXPECT_EQ(text(p.rect).toStdString(), text(pass.shown[found]).toStdString()) << p.cls.toStdString();
        }
    }

    void shoot(const std::string &display, const QSize &size, const QString &name) const
    {
        const QImage screen = dvtest::grabRootWindow(display, QRect(QPoint(0, 0), size));
        QDir().mkpath(dvtest::qShotsDir());
        screen.save(dvtest::qShotsDir() + QStringLiteral("/screen-changes-%1.png").arg(name));
    }

    // The weather's and the news' fold buttons (drawn in their title strips).
    static QPoint foldButton(const Part &p)
    {
        return p.cls == QLatin1String("DVWeatherWindow") ? QPoint(p.rect.right() - 50, p.rect.top() + 22)
                                                         : QPoint(p.rect.right() - 47, p.rect.top() + 20);
    }
    // A place to take a window by its title: left of its buttons, right of a
    // box's search field.
    static QPoint titleGrip(const Part &p)
    {
        if (p.cls == QLatin1String("DVBoxWindow")) {
            return QPoint(p.strip.center().x(), p.strip.center().y());
        }
        return QPoint(p.strip.left() + 30, p.strip.center().y());
    }

    // The program started on `display` (1920x1080) with the windows a new
    // user opens: the box, the toolbox, the to-do, weather and news windows
    // and a note (from the toolbox's tile); they as they stand then.
    QVector<Part> startWithANewUsersWindows(const std::string &display)
    {
        if (!start(display)) {
            ADD_FAILURE() << dvtest::readFile(env().path("program.out"));
            return {};
        }
        const QRect large(0, 0, 1920, 1080);
        QVector<Part> now = partsOn(large, [](const QVector<Part> &p) { return has(p, "DVToolboxWindow"); });
        const QRect toolbox = partOf(now, "DVToolboxWindow")->rect;
        // The tiles: timed shutdown, then the note (75 pixels apart, under a 30 pixel title).
        EXPECT_TRUE(dvtest::xDoubleClick(display, toolbox.topLeft() + QPoint(1 + 75 + 37, 31 + 30)));
        return partsOn(large, [](const QVector<Part> &p) { return has(p, "DVNoteWindow"); });
    }

    // The box's fold button, the right one of the buttons at its title's end.
    static QPoint boxFoldButton(const Part &p) { return QPoint(p.strip.right() - 14, p.strip.center().y()); }

    // How often the hub has fitted the windows to new screens, by the lines
    // its diagnostics keep of it (over every run of the profile).
    int screenChangesFitted() const
    {
        const std::string log = dvtest::readFile((root + QStringLiteral("/diag/config.log")).toStdString());
        int count = 0;
        for (std::size_t at = log.find("FitWindowsAfterScreenChange |"); at != std::string::npos;
             at = log.find("FitWindowsAfterScreenChange |", at + 1)) {
            ++count;
        }
        return count;
    }

    // The desk layout documents the program has saved, one per screen layout.
    QStringList deskLayouts() const
    {
        return QDir(root + QStringLiteral("/data")).entryList({QStringLiteral("userv1-desk-*.json")}, QDir::Files);
    }
    // The cell of every item the desk layout document `name` lists, by the
    // item's name ("x,y" of its cell).
    QMap<QString, QString> deskCells(const QString &name) const
    {
        QFile file(root + QStringLiteral("/data/") + name);
        QMap<QString, QString> cells;
        if (!file.open(QIODevice::ReadOnly)) {
            return cells;
        }
        const QJsonArray screens = QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("screens"))
                                       .toArray();
        for (const QJsonValue &screen : screens) {
            for (const QJsonValue &item : screen.toObject().value(QStringLiteral("items")).toArray()) {
                cells.insert(item.toObject().value(QStringLiteral("name")).toString(),
                             item.toObject().value(QStringLiteral("pos")).toString());
            }
        }
        return cells;
    }
    static std::string cellsText(const QMap<QString, QString> &cells)
    {
        QStringList out;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            out << it.key() + QLatin1Char('@') + it.value();
        }
        return out.join(QStringLiteral("; ")).toStdString();
    }

    // Ends the program as the session does, and gives its stores back.
    void end()
    {
        ASSERT_TRUE(program.signal(SIGTERM));
        ASSERT_EQ(program.waitExit(60000), 0);
        giveStoreBack();
    }

    QString root;
    RunningProgram program;
    // How many windows at least stand once the program stands (those of the
    // desktop layer, and the top-level ones where they are counted).
    int layerWindows = 5;
    bool withTopLevels = false;
};

} // namespace

// The reproductions one after another, with the windows a new user
// opens: the box, the toolbox, the to-do, weather and news windows and a note.
TEST_F(ScreenChangesProgramTest, WhatTheUserDidBetweenChangesStandsAndEveryTitleAnswers)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    const QRect large(0, 0, 1920, 1080);
    QVector<Part> now = startWithANewUsersWindows(display);
    ASSERT_EQ(now.size(), 6) << placesText(now);
    const QVector<Part> opened = now;
    const QStringList order = classesOf(opened);

    // 2a: the to-do dragged 20 px by its title, then 1024x768: no title
    // strip lies under a window above it, and they stack as they did.
    const Part *todo = partOf(now, "DVTodoWindow");
    ASSERT_TRUE(dvtest::xDrag(display, titleGrip(*todo), titleGrip(*todo) + QPoint(20, 0)));
    ASSERT_TRUE(server.resize(1024, 768));
    now = partsOn(QRect(0, 0, 1024, 768));
    shoot(display, QSize(1024, 768), QStringLiteral("1024x768"));
    // The to-do the user dragged came to the top and stands where the user put
    // it: the windows the change moved keep clear of the title strips under
    // them, and of its where there is room; the buttons of every title stay
    // in sight.
    QStringList raised = order;
    raised.removeOne(QStringLiteral("DVTodoWindow"));
    raised.append(QStringLiteral("DVTodoWindow"));
    EXPECT_EQ(classesOf(now).join(QLatin1Char(' ')).toStdString(), raised.join(QLatin1Char(' ')).toStdString())
        << "the stacking as it was painted";
    EXPECT_EQ(coveredStrips(now, false).join(QStringLiteral("; ")).toStdString(), "") << placesText(now);
    expectShownAsFitted(now);

    // 3: weather and news folded on the small screen.
    for (const char *cls : {"DVWeatherWindow", "DVNewsWindow"}) {
        ASSERT_TRUE(dvtest::xClick(display, foldButton(*partOf(now, cls))));
    }
    now = partsOnce([](const QVector<Part> &p) {
        return partOf(p, "DVWeatherWindow")->folded && partOf(p, "DVNewsWindow")->folded;
    });
    const int weatherTitle = partOf(now, "DVWeatherWindow")->rect.height();
    const int newsTitle = partOf(now, "DVNewsWindow")->rect.height();
    EXPECT_LT(weatherTitle, 80);
    EXPECT_LT(newsTitle, 80);

    // 1: at 800x600 the to-do moved a few pixels by its title and the box
    // dropped partly off the right edge.
    ASSERT_TRUE(server.resize(800, 600));
    const QRect small(0, 0, 800, 600);
    now = partsOn(small);
    shoot(display, QSize(800, 600), QStringLiteral("800x600"));
    EXPECT_EQ(coveredStrips(now, false).join(QStringLiteral("; ")).toStdString(), "")
        << "the buttons of every title stay in sight: " << placesText(now);
    expectShownAsFitted(now);
    todo = partOf(now, "DVTodoWindow");
    ASSERT_TRUE(dvtest::xDrag(display, titleGrip(*todo), titleGrip(*todo) + QPoint(-40, 24)));
    now = partsOnce([](const QVector<Part> &p) { return partOf(p, "DVTodoWindow")->user; });
    const QPoint todoSet = partOf(now, "DVTodoWindow")->rect.topLeft();
    const Part *box = partOf(now, "DVBoxWindow");
    ASSERT_TRUE(dvtest::xDrag(display, titleGrip(*box), titleGrip(*box) + QPoint(150, 4)));
    now = partsOnce([](const QVector<Part> &p) { return partOf(p, "DVBoxWindow")->user; });
    const QRect boxSet = partOf(now, "DVBoxWindow")->rect;
    EXPECT_TRUE(small.contains(boxSet)) << "the box let go partly off the screen lies on it: " << text(boxSet).toStdString();

    // Back to 1920x1080: where the user put them stands, at the sizes they
    // opened with; the folded windows stay folded; the others are back.
    ASSERT_TRUE(server.resize(1920, 1080));
    now = partsOn(large, [&](const QVector<Part> &p) {
        return partOf(p, "DVTodoWindow")->rect.size() == partOf(opened, "DVTodoWindow")->rect.size();
    });
    shoot(display, QSize(1920, 1080), QStringLiteral("1920x1080-back"));
    EXPECT_EQ(text(partOf(now, "DVTodoWindow")->rect),
              text(QRect(todoSet, partOf(opened, "DVTodoWindow")->rect.size())));
    EXPECT_EQ(text(partOf(now, "DVBoxWindow")->rect), text(QRect(boxSet.topLeft(), partOf(opened, "DVBoxWindow")->rect.size())));
    for (const char *cls : {"DVWeatherWindow", "DVNewsWindow"}) {
        const Part *p = partOf(now, cls);
        EXPECT_TRUE(p->folded) << cls;
        EXPECT_LT(p->rect.height(), 80) << cls << " folded at " << text(p->rect).toStdString();
    }
    EXPECT_EQ(coveredStrips(now, true).join(QStringLiteral("; ")).toStdString(), "") << placesText(now);
    expectShownAsFitted(now);

    // Unfolded, each takes back its own height, not the small screen's.
    for (const char *cls : {"DVWeatherWindow", "DVNewsWindow"}) {
        ASSERT_TRUE(dvtest::xClick(display, foldButton(*partOf(now, cls))));
    }
    now = partsOnce([](const QVector<Part> &p) {
        return !partOf(p, "DVWeatherWindow")->folded && !partOf(p, "DVNewsWindow")->folded;
    });
    for (const char *cls : {"DVWeatherWindow", "DVNewsWindow"}) {
        EXPECT_EQ(partOf(now, cls)->rect.height(), partOf(opened, cls)->rect.height()) << cls;
    }

    // 4: the box taken by its title, moved down, the screen changed to
    // 1280x720 under the held button, moved on and let go: it lies on the new
    // screen, its title clear of the windows above it.
    box = partOf(now, "DVBoxWindow");
    const QPoint grip = titleGrip(*box);
    ASSERT_TRUE(dvtest::xPress(display, grip));
    ASSERT_TRUE(dvtest::xMoveTo(display, grip, grip + QPoint(300, 430)));
    ASSERT_TRUE(server.resize(1280, 720));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(dvtest::xMoveTo(display, grip + QPoint(300, 430), grip + QPoint(340, 470)));
    ASSERT_TRUE(dvtest::xRelease(display));
    const QRect middle(0, 0, 1280, 720);
    now = partsOn(middle, [](const QVector<Part> &p) { return partOf(p, "DVBoxWindow")->user; });
    shoot(display, QSize(1280, 720), QStringLiteral("1280x720-box-let-go"));
    EXPECT_TRUE(middle.contains(partOf(now, "DVBoxWindow")->rect)) << text(partOf(now, "DVBoxWindow")->rect).toStdString();
    EXPECT_EQ(coveredStrips(now, true).join(QStringLiteral("; ")).toStdString(), "") << placesText(now);
    expectShownAsFitted(now);

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}

// 2b: after a restart the windows come back, stacked as the start made them
// (which is how they are painted now, not how they were before the end); the
// fitting to 800x600 follows that stacking: the buttons of every title stay
// in sight and answer, and no window is brought in front of another.
TEST_F(ScreenChangesProgramTest, AfterARestartTheFittingFollowsTheStackingAsPaintedNow)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    const QRect large(0, 0, 1920, 1080);
    QVector<Part> now = startWithANewUsersWindows(display);
    ASSERT_EQ(now.size(), 6) << placesText(now);
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_EQ(program.waitExit(60000), 0);
    giveStoreBack();

    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    now = partsOn(large, [](const QVector<Part> &p) { return p.size() == 6; });
    ASSERT_EQ(now.size(), 6) << placesText(now);
    const QStringList painted = classesOf(now);
    ASSERT_TRUE(server.resize(800, 600));
    now = partsOn(QRect(0, 0, 800, 600));
    shoot(display, QSize(800, 600), QStringLiteral("800x600-after-restart"));
    EXPECT_EQ(classesOf(now).join(QLatin1Char(' ')).toStdString(), painted.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(coveredStrips(now, false).join(QStringLiteral("; ")).toStdString(), "")
        << "the buttons of every title stay in sight: " << placesText(now);
    expectShownAsFitted(now);
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}

// What a window the user never placed wants is where it first opened: no
// screen it passed through, no screen layout's record and no restart on a
// screen too small for it gives it another place to want.
TEST_F(ScreenChangesProgramTest, AWindowNobodyPlacedWantsWhereItFirstOpenedWhateverScreensAndRestartsCame)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    const QVector<Part> opened = startWithANewUsersWindows(display);
    ASSERT_EQ(opened.size(), 6) << placesText(opened);
    const auto expectWantsAsOpened = [&](const QVector<Part> &now, const char *when) {
        ASSERT_EQ(now.size(), opened.size()) << when << ": " << placesText(now);
        for (const Part &first : opened) {
            EXPECT_EQ(text(partOf(now, first.cls.toLatin1().constData())->want).toStdString(), text(first.want).toStdString())
                << first.cls.toStdString() << " " << when;
        }
    };
    for (const QSize &size : {QSize(1024, 768), QSize(800, 600), QSize(1920, 1080)}) {
        ASSERT_TRUE(server.resize(size.width(), size.height()));
        const QVector<Part> now = partsOn(QRect(QPoint(0, 0), size));
        expectWantsAsOpened(now, qPrintable(QStringLiteral("at %1x%2").arg(size.width()).arg(size.height())));
        expectShownAsFitted(now);
    }

    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_EQ(program.waitExit(60000), 0);
    giveStoreBack();
    ASSERT_TRUE(server.resize(800, 600));
    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    QVector<Part> now = partsOn(QRect(0, 0, 800, 600), [](const QVector<Part> &p) { return p.size() == 6; });
    expectWantsAsOpened(now, "after a restart at 800x600");
    ASSERT_TRUE(server.resize(1920, 1080));
    now = partsOn(QRect(0, 0, 1920, 1080), [](const QVector<Part> &p) { return p.size() == 6; });
    expectWantsAsOpened(now, "back at 1920x1080");
    expectShownAsFitted(now);
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0);
}

// The user pulls the box's corner out over the empty middle of a 1920x1080
// screen; a trip to 800x600 (where the box stands over the items' column for
// a while) and back moves no item of the large screen's layout: its document
// keeps every cell, also after the end's save and a restart.
TEST_F(ScreenChangesProgramTest, DesktopItemsKeepTheirCellsThroughARoundTripAfterTheBoxWasPulledLarger)
{
    ASSERT_NO_FATAL_FAILURE(closeTheWidgets());
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    const QRect large(0, 0, 1920, 1080);
    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    QVector<Part> now = partsOn(large, [](const QVector<Part> &p) { return has(p, "DVBoxWindow"); });
    const QRect opened = partOf(now, "DVBoxWindow")->rect;
    // Its bottom-right corner, pulled 400 right and 240 down.
    const QPoint corner = opened.bottomRight() - QPoint(1, 1);
    ASSERT_TRUE(dvtest::xDrag(display, corner, corner + QPoint(400, 240)));
    now = partsOnce([](const QVector<Part> &p) { return partOf(p, "DVBoxWindow")->user; });
    const QRect pulled = partOf(now, "DVBoxWindow")->rect;
    EXPECT_GE(pulled.width(), opened.width() + 390) << text(pulled).toStdString();
    EXPECT_GE(pulled.height(), opened.height() + 230) << text(pulled).toStdString();

    // The large screen's layout document with every file in it.
    QString layout;
    QMap<QString, QString> before;
    ASSERT_TRUE(dvtest::waitSleeping([&] {
        const QStringList names = deskLayouts();
        layout = names.value(0);
        before = deskCells(layout);
        return names.size() == 1 && std::count_if(before.keyBegin(), before.keyEnd(), [](const QString &n) {
                   return n.startsWith(QLatin1String("file "));
               }) == 6;
    })) << deskLayouts().join(QLatin1Char(' ')).toStdString() << ": " << cellsText(before);
    shoot(display, large.size(), QStringLiteral("items-1920-box-pulled"));

    int fitted = screenChangesFitted();
    ASSERT_TRUE(server.resize(800, 600));
    now = partsOn(QRect(0, 0, 800, 600), [&](const QVector<Part> &) { return screenChangesFitted() > fitted; });
    shoot(display, QSize(800, 600), QStringLiteral("items-800x600"));
    fitted = screenChangesFitted();
    ASSERT_TRUE(server.resize(1920, 1080));
    now = partsOn(large, [&](const QVector<Part> &p) {
        return screenChangesFitted() > fitted && partOf(p, "DVBoxWindow")->rect == pulled;
    });
    shoot(display, large.size(), QStringLiteral("items-1920-back"));
    expectShownAsFitted(now);
    // What the program holds is saved at its end.
    ASSERT_NO_FATAL_FAILURE(end());
    EXPECT_EQ(cellsText(deskCells(layout)), cellsText(before)) << "after the round trip";

    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    now = partsOn(large, [&](const QVector<Part> &p) { return partOf(p, "DVBoxWindow")->rect == pulled; });
    shoot(display, large.size(), QStringLiteral("items-1920-restarted"));
    ASSERT_NO_FATAL_FAILURE(end());
    EXPECT_EQ(cellsText(deskCells(layout)), cellsText(before)) << "after a restart";
}

// The cleaning window opened with the program and the settings centre from a
// second start over it, at 1920x1080 with the box on the desktop; then
// 1024x768 and 800x600. Each of the two is cut only as far as the screen
// needs; at 1024x768 the settings centre stands clear of the cleaning
// window's title strip and the buttons of every title are in sight. At
// 800x600 the settings centre is as large as the screen: no place keeps a
// strip under it in sight, and it stands where the fitting puts it.
TEST_F(ScreenChangesProgramTest, TheSettingsCentreOverTheCleaningWindowLeavesItsTitleInSight)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    ASSERT_NO_FATAL_FAILURE(closeTheWidgets());
    withTopLevels = true;
    ASSERT_TRUE(start(display, {"--open-clean"})) << dvtest::readFile(env().path("program.out"));
    const QRect large(0, 0, 1920, 1080);
    partsOn(large, [](const QVector<Part> &p) { return has(p, "CleanWindow"); });
    dvtest::ChildOptions second;
    second.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}};
    const dvtest::ChildResult asked = dvtest::runChild(dvtest::builtProgram("dovrel64"), {"--open-settings"}, second);
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    QVector<Part> now = partsOn(large, [](const QVector<Part> &p) {
        return has(p, "BoxSettingsDlg") && p.last().cls == QLatin1String("BoxSettingsDlg");
    });
    shoot(display, large.size(), QStringLiteral("clean-settings-1920x1080"));
    EXPECT_EQ(coveredStrips(now, true).join(QStringLiteral("; ")).toStdString(), "") << placesText(now);

    const struct {
        int width, height;
        bool room; // the settings centre can stand clear of the cleaning window's title
    } screens[] = {{1024, 768, true}, {800, 600, false}};
    for (const auto &screen : screens) {
        const QRect area(0, 0, screen.width, screen.height);
        SCOPED_TRACE(text(area).toStdString());
        ASSERT_TRUE(server.resize(screen.width, screen.height));
        now = partsOn(area, [](const QVector<Part> &p) { return has(p, "CleanWindow") && has(p, "BoxSettingsDlg"); });
        shoot(display, area.size(), QStringLiteral("clean-settings-%1x%2").arg(screen.width).arg(screen.height));
        const Part *clean = partOf(now, "CleanWindow");
        const Part *settings = partOf(now, "BoxSettingsDlg");
        for (const Part *p : {clean, settings}) {
            EXPECT_EQ(text(p->rect), text(QRect(p->rect.topLeft(), p->want.size().boundedTo(area.size()))))
                << p->cls.toStdString() << " at " << text(p->rect).toStdString() << " is cut further than the screen needs";
        }
        EXPECT_EQ(classesOf(now).mid(now.size() - 2).join(QLatin1Char(' ')).toStdString(), "CleanWindow BoxSettingsDlg");
        if (screen.room) {
            EXPECT_FALSE(settings->rect.intersects(clean->strip))
                << "settings " << text(settings->rect).toStdString() << " over the cleaning window's title "
                << text(clean->strip).toStdString();
            EXPECT_EQ(coveredStrips(now, false).join(QStringLiteral("; ")).toStdString(), "")
                << "the buttons of every title stay in sight: " << placesText(now);
        }
        expectShownAsFitted(now);
    }
    ASSERT_NO_FATAL_FAILURE(end());
}

// The weather window folded at 1920x1080, unfolded at 800x600: back at
// 1920x1080 it shows its whole height, and its fold button folds it and
// unfolds it again.
TEST_F(ScreenChangesProgramTest, AWeatherWindowUnfoldedOnASmallScreenIsWholeOnTheLargeOneAndFoldsAgain)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    const QRect large(0, 0, 1920, 1080);
    const QRect small(0, 0, 800, 600);
    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    QVector<Part> now = partsOn(large, [](const QVector<Part> &p) { return has(p, "DVWeatherWindow"); });
    const QRect opened = partOf(now, "DVWeatherWindow")->rect;
    const auto weather = [](const QVector<Part> &p) { return partOf(p, "DVWeatherWindow"); };
    const auto foldWeather = [&](bool folded) {
        EXPECT_TRUE(dvtest::xClick(display, foldButton(*weather(now))));
        now = partsOnce([&](const QVector<Part> &p) { return weather(p)->folded == folded; });
        EXPECT_EQ(weather(now)->folded, folded) << placesText(now);
    };
    foldWeather(true);
    EXPECT_LT(weather(now)->rect.height(), 80);

    ASSERT_TRUE(server.resize(800, 600));
    now = partsOn(small);
    foldWeather(false);
    shoot(display, small.size(), QStringLiteral("weather-unfolded-800x600"));
    EXPECT_TRUE(small.contains(weather(now)->rect));
    expectShownAsFitted(now);

    ASSERT_TRUE(server.resize(1920, 1080));
    now = partsOn(large, [&](const QVector<Part> &p) { return weather(p)->rect.height() == opened.height(); });
    shoot(display, large.size(), QStringLiteral("weather-back-1920x1080"));
    EXPECT_EQ(text(weather(now)->rect), text(opened)) << "unfolded at its whole height where it opened";
    EXPECT_FALSE(weather(now)->folded);
    expectShownAsFitted(now);
    foldWeather(true);
    EXPECT_LT(weather(now)->rect.height(), 80);
    foldWeather(false);
    EXPECT_EQ(text(weather(now)->rect), text(opened));
    ASSERT_NO_FATAL_FAILURE(end());
}

// The windows a new user opens, the program ended and started again, then
// 800x600, 1920x1080, 800x600: the toolbox's title buttons stay in sight (it
// never lies under the to-do), and each screen shows what it showed the first
// time.
TEST_F(ScreenChangesProgramTest, AfterARestartTheToolboxStaysInSightThroughScreenChanges)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    QVector<Part> now = startWithANewUsersWindows(display);
    ASSERT_EQ(now.size(), 6) << placesText(now);
    ASSERT_NO_FATAL_FAILURE(end());
    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    const QRect large(0, 0, 1920, 1080);
    now = partsOn(large, [](const QVector<Part> &p) { return p.size() == 6; });
    QHash<int, std::string> shownBefore{{1920, placesText(now)}};
    int step = 0;
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
        const QRect area(QPoint(0, 0), size);
        SCOPED_TRACE(text(area).toStdString());
        const int fitted = screenChangesFitted();
        ASSERT_TRUE(server.resize(size.width(), size.height()));
        now = partsOn(area, [&](const QVector<Part> &) { return screenChangesFitted() > fitted; });
        ++step;
        shoot(display, size, QStringLiteral("toolbox-after-restart-%1-%2x%3").arg(step).arg(size.width()).arg(size.height()));
        const Part *toolbox = partOf(now, "DVToolboxWindow");
        const Part *todo = partOf(now, "DVTodoWindow");
        ASSERT_TRUE(has(now, "DVToolboxWindow")) << placesText(now);
        EXPECT_FALSE(todo->rect.contains(toolbox->rect))
            << "toolbox " << text(toolbox->rect).toStdString() << " under the to-do " << text(todo->rect).toStdString();
        EXPECT_EQ(coveredStrips(now, false).join(QStringLiteral("; ")).toStdString(), "")
            << "the buttons of every title stay in sight: " << placesText(now);
        expectShownAsFitted(now);
        // No history: a screen shows what it showed before.
        if (shownBefore.contains(size.width())) {
            EXPECT_EQ(placesText(now), shownBefore.value(size.width()));
        }
        shownBefore.insert(size.width(), placesText(now));
    }
    ASSERT_NO_FATAL_FAILURE(end());
}

// A box folded at 1920x1080 and unfolded at 800x600, the program ended and
// started again on the small screen: back at 1920x1080 the box stands where
// it stood there, unfolded at its whole height.
TEST_F(ScreenChangesProgramTest, ABoxUnfoldedOnASmallScreenAndRestartedThereComesBackWholeToItsPlace)
{
    dvtest::ResizableXServer server("1920x1080");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvnc";
    }
    const std::string &display = server.display();
    const QRect large(0, 0, 1920, 1080);
    const QRect small(0, 0, 800, 600);
    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    QVector<Part> now = partsOn(large);
    const QRect opened = partOf(now, "DVBoxWindow")->rect;
    const auto box = [](const QVector<Part> &p) { return partOf(p, "DVBoxWindow"); };
    ASSERT_TRUE(dvtest::xClick(display, boxFoldButton(*box(now))));
    now = partsOnce([&](const QVector<Part> &p) { return box(p)->folded; });
    ASSERT_TRUE(box(now)->folded) << placesText(now);

    ASSERT_TRUE(server.resize(800, 600));
    now = partsOn(small);
    ASSERT_TRUE(dvtest::xClick(display, boxFoldButton(*box(now))));
    now = partsOnce([&](const QVector<Part> &p) { return !box(p)->folded; });
    ASSERT_FALSE(box(now)->folded) << placesText(now);
    shoot(display, small.size(), QStringLiteral("box-unfolded-800x600"));
    ASSERT_NO_FATAL_FAILURE(end());

    ASSERT_TRUE(start(display)) << dvtest::readFile(env().path("program.out"));
    now = partsOn(small);
    EXPECT_FALSE(box(now)->folded) << placesText(now);
    const int fitted = screenChangesFitted();
    ASSERT_TRUE(server.resize(1920, 1080));
    now = partsOn(large, [&](const QVector<Part> &) { return screenChangesFitted() > fitted; });
    shoot(display, large.size(), QStringLiteral("box-back-1920x1080"));
    EXPECT_EQ(text(box(now)->rect), text(opened)) << placesText(now);
    EXPECT_FALSE(box(now)->folded);
    expectShownAsFitted(now);
    ASSERT_NO_FATAL_FAILURE(end());
}
