/*
 * Checks how the picture and fit of the surrounding desktop are found and then used as wallpaper.
 * The first three tests call the reader directly with a probe, a temporary home plus scripted
 * command answers, so the result depends on neither the machine's desktop nor its installed tools.
 * The fourth goes through the wallpaper manager and looks at the pixels it produces. The last
 * counts how often the cached question reaches the reader while a test clock is moved. These last
 * two replace process-wide hooks (the reader, the clock), which must be set before the code that
 * asks.
 */
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/DesktopEnvWallpaper.h"
#include "dovrel/wallpaper/WallpaperImage.h"

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wallpapertest;

namespace {

class DesktopEnvWallpaperTest : public WallpaperEnvTest {
protected:
    // A probe whose helper programs answer from `answers` ("program arg arg"
    // -> output); anything else fails as a missing program would.
    DesktopEnvProbe probe(const QString &desktop, const QMap<QString, QString> &answers)
    {
        DesktopEnvProbe p;
        p.desktop = desktop;
        // The same folder for each probe of a test: files written through one probe are seen by
        // the next, which the Plasma and feh test relies on.
        p.home = QString::fromStdString(tempPath("home"));
        p.configHome = QString::fromStdString(tempPath("home/.config"));
        QDir().mkpath(p.configHome);
        // The answers are captured by copy, because the probe is used after the caller's map may
        // be gone.
        p.run = [answers, this](const QString &program, const QStringList &args) {
            // Noted before the lookup, so commands without an answer are recorded as well.
            asked_ << (QStringList{program} + args).join(QLatin1Char(' '));
            // The key must match the joined command exactly, single blanks included; a missing key
            // gives a null string, not an error.
            return answers.value((QStringList{program} + args).join(QLatin1Char(' ')));
        };
        return p;
    }
    // Replaces the whole file, making its folders first. The file is closed on return, so a reader
    // called next sees the full text. A failed open ends only this helper, not the calling test.
    void writeFile(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Collects the commands of all probes in one test; googletest makes a new fixture for each
    // test, so it starts empty.
    QStringList asked_;
};

} // namespace

TEST_F(DesktopEnvWallpaperTest, EachDesktopEnvironmentIsReadItsOwnWay)
{
    // The pictures are real files because a setting that names a missing one yields nothing, as a
    // case below shows. Each has its own path, so an answer taken from the wrong key is noticed.
    const QString spaced = writePicture(tempPath("pics/my sky.png"), QSize(8, 8), Qt::blue, Qt::blue);
    const QString dark = writePicture(tempPath("pics/dark.png"), QSize(8, 8), Qt::black, Qt::black);
    const QString xfce = writePicture(tempPath("pics/xfce.jpg"), QSize(8, 8), Qt::green, Qt::green);
    const QString mate = writePicture(tempPath("pics/mate.png"), QSize(8, 8), Qt::red, Qt::red);
    // Full encoding turns the blank into %20, so the reader has to decode the URI to arrive at the
    // plain path expected.
    const QString uri = QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded);
    // Ends in a blank because the cases append the key name to it.
    const QString bg = QStringLiteral("gsettings get org.gnome.desktop.background ");
    const QString scheme = QStringLiteral("gsettings get org.gnome.desktop.interface color-scheme");
    const QString xfList = QStringLiteral("xfconf-query -c xfce4-desktop -l");
    const QString xfProp = QStringLiteral("xfconf-query -c xfce4-desktop -p ");
    const struct {
        const char *what;
        QString desktop;
        QMap<QString, QString> answers;
        QString file;
        // Cases that script no option expect PosFill, which is thus the value when the desktop
        // says nothing about the fit.
        int position;
    } cases[] = {
        {"GNOME, a file URI with a blank", "ubuntu:GNOME",
         {{bg + "picture-uri", "'" + uri + "'\n"}, {bg + "picture-options", "'zoom'\n"}}, spaced, PosFill},
        {"GNOME in the dark scheme", "GNOME",
         {{bg + "picture-uri", "'" + uri + "'\n"},
          {scheme, "'prefer-dark'\n"},
          {bg + "picture-uri-dark", "'file://" + dark + "'\n"},
          {bg + "picture-options", "'scaled'\n"}},
         dark, PosFit},
        {"Budgie reads GNOME's keys", "Budgie:GNOME", {{bg + "picture-uri", "'" + uri + "'"}}, spaced, PosFill},
        {"Cinnamon", "X-Cinnamon",
         {{"gsettings get org.cinnamon.desktop.background picture-uri", "'" + uri + "'\n"},
          {"gsettings get org.cinnamon.desktop.background picture-options", "'centered'\n"}},
         spaced, PosCenter},
        {"MATE, a plain path", "MATE",
         {{"gsettings get org.mate.background picture-filename", "'" + mate + "'\n"},
          {"gsettings get org.mate.background picture-options", "'stretched'\n"}},
         mate, PosStretch},
        {"Xfce: the first screen's first workspace", "XFCE",
         {{xfList, "/backdrop/screen0/monitorVGA-1/workspace1/last-image\n"
                   "/backdrop/screen0/monitorVGA-1/workspace0/last-image\n"
                   "/backdrop/screen0/monitorVGA-1/workspace0/image-style\n"},
          {xfProp + "/backdrop/screen0/monitorVGA-1/workspace0/last-image", xfce + "\n"},
          {xfProp + "/backdrop/screen0/monitorVGA-1/workspace1/last-image", mate + "\n"},
          // Xfce's own answer comes before GNOME's.
          {bg + "picture-uri", "'" + uri + "'"}},
         xfce, PosFill},
        {"GNOME's key names a missing file: nothing", "GNOME",
         {{bg + "picture-uri", "'file:///nowhere/at/all.jpg'"}}, QString(), PosFill},
        {"no desktop environment at all", "", {}, QString(), PosFill},
    };
    for (const auto &c : cases) {
        // This test writes no setting files, so the commands are the only source scripted for a
        // case.
        const DesktopEnvWallpaper found = readDesktopEnvWallpaper(probe(c.desktop, c.answers));
        EXPECT_EQ(found.file, c.file) << c.what;
        EXPECT_EQ(found.position, c.position) << c.what;
    }
    // Programs are run with arguments, never through a shell.
    for (const QString &line : asked_) {
        // The blank in each prefix pins the whole program name; a command run through a shell
        // would start with the shell's name instead.
        EXPECT_TRUE(line.startsWith("gsettings ") || line.startsWith("xfconf-query ")) << line.toStdString();
    }
}

TEST_F(DesktopEnvWallpaperTest, PlasmaAndFehAreReadFromTheirFiles)
{
    const QString plasma = writePicture(tempPath("pics/plasma.png"), QSize(8, 8), Qt::cyan, Qt::cyan);
    // No command has an answer here, so whatever is found comes from a file.
    const DesktopEnvProbe p = probe(QStringLiteral("KDE"), {});
    // Two groups carry an Image key. Only the one under Wallpaper and org.kde.image counts; taking
    // the first Image in the file would give /not/this.png.
    writeFile(p.configHome + "/plasma-org.kde.plasma.desktop-appletsrc",
              "[Containments][1][General]\nImage=file:///not/this.png\n\n"
              "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://" +
                  plasma.toUtf8() + "\nSlidePaths=/usr/share/wallpapers\n");
    EXPECT_EQ(readDesktopEnvWallpaper(p).file, plasma);

    // A wallpaper package: its largest picture.
    const QString package = QString::fromStdString(tempPath("pkg/Next"));
    // All three pictures are really 4 x 4, so the largest can only be told by the file name.
    // Sorting the names as text would not do either: 800x600 comes last that way, yet 3840x2160 is
    // expected.
    writePicture((package + "/contents/images/1280x800.png").toStdString(), QSize(4, 4), Qt::red, Qt::red);
    writePicture((package + "/contents/images/3840x2160.png").toStdString(), QSize(4, 4), Qt::red, Qt::red);
    writePicture((package + "/contents/images/800x600.png").toStdString(), QSize(4, 4), Qt::red, Qt::red);
    // Overwrites the earlier setting, this time with a plain path to a folder instead of a file
    // URI.
    writeFile(p.configHome + "/plasma-org.kde.plasma.desktop-appletsrc",
              "[Containments][7][Wallpaper][org.kde.image][General]\nImage=" + package.toUtf8() + "\n");
    EXPECT_EQ(readDesktopEnvWallpaper(p).file, package + "/contents/images/3840x2160.png");

    // No desktop environment answers: a window manager's ~/.fehbg.
    QFile::remove(p.configHome + "/plasma-org.kde.plasma.desktop-appletsrc");
    // The apostrophe and the blank are there for the quoting: inside the double quotes of the feh
    // line both belong to the name.
    const QString feh = writePicture(tempPath("pics/it's here.png"), QSize(8, 8), Qt::gray, Qt::gray);
    writeFile(p.home + "/.fehbg", "#!/bin/sh\nfeh --no-fehbg --bg-max \"" + feh.toUtf8() + "\" \n");
    // A new probe with another desktop name but the same home, so it finds the file just written.
    // The --bg-max option is what becomes PosFit.
    const DesktopEnvWallpaper fromFeh = readDesktopEnvWallpaper(probe(QStringLiteral("i3"), {}));
    EXPECT_EQ(fromFeh.file, feh);
    EXPECT_EQ(fromFeh.position, PosFit);
}

// The two setting files are the user's, but any program of the user may put
// something else there: a named pipe is never waited on, and a file larger
// than any real setting is not read at all.
TEST_F(DesktopEnvWallpaperTest, SettingFilesAreReadOnlyAsSmallRegularFiles)
{
    const QString picture = writePicture(tempPath("pics/fit.png"), QSize(8, 8), Qt::gray, Qt::gray);
    const DesktopEnvProbe p = probe(QStringLiteral("KDE"), {});
    const QString applets = p.configHome + "/plasma-org.kde.plasma.desktop-appletsrc";
    const QByteArray fehLine = "feh --bg-max '" + picture.toUtf8() + "'\n";
    const QByteArray appletsText = "[Containments][1][Wallpaper][org.kde.image][General]\nImage=" + picture.toUtf8() + "\n";
    // The padding fills feh's file to exactly 64 * 1024 = 65536 bytes, which is still read; the
    // next case is longer by the length of the feh line. The padding comes after the line's end,
    // so the setting itself stays intact. An "x" makes a regular file that names no picture, since
    // an empty text would mean a pipe.
    const struct {
        const char *what;
        QByteArray feh;     // empty: a named pipe
        QByteArray applets; // empty: a named pipe
        QString file;
    } cases[] = {
        {"both small files: Plasma's wins", fehLine, appletsText, picture},
        {"feh's file just under its limit", fehLine + QByteArray(64 * 1024 - fehLine.size(), '#'), "x", picture},
        {"feh's file over its limit", fehLine + QByteArray(64 * 1024, '#'), "x", QString()},
        {"Plasma's file over its limit",  "x", appletsText + QByteArray(4 * 1024 * 1024, '#'), QString()},
        {"pipes in both places", QByteArray(), QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        // Both paths must be free before each case: mkfifo fails on an existing path, and opening
        // a leftover pipe for writing could block.
        QFile::remove(p.home + "/.fehbg");
        QFile::remove(applets);
        for (const auto &file : {std::make_pair(p.home + "/.fehbg", c.feh), std::make_pair(applets, c.applets)}) {
            if (file.second.isEmpty()) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(file.first).constData(), 0600), 0) << c.what;
            } else {
                writeFile(file.first, file.second);
            }
        }
        // A reader that waited on a pipe would never come back here.
        EXPECT_EQ(readDesktopEnvWallpaper(p).file, c.file) << c.what;
    }
}

// A first start with nothing configured anywhere shows the built-in picture,
// never one flat colour; a desktop environment's picture wins over it.
TEST_F(DesktopEnvWallpaperTest, FirstStartShowsThePictureOfTheDesktopOrTheBuiltInOne)
{
    const ScreenInfo screen = screenInfo(QStringLiteral("A"), QRect(0, 0, 640, 360), QRect(0, 0, 640, 360));
    WallpaperConfig config; // follows the system wallpaper
    {
        // Lives in its own block, so this manager is gone before the reader is replaced below.
        WallpaperManager manager({screen}, config, nullptr);
        const WallpaperEntry *e = manager.entry(QStringLiteral("A"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->source, QLatin1String(kDefaultWallpaperSource));
        // The picture shown (the built-in one is painted where it shows; the
        // whole of it is made on asking).
        const QImage image = manager.imageFor(QStringLiteral("A"));
        // An assertion that stops the test, because the pixels read next must lie inside the
        // image.
        ASSERT_EQ(image.size(), QSize(640, 360));
        // The loops take 30 rows of 16 points, 480 samples; the set keeps only the distinct
        // colours among them.
        QSet<QRgb> colours;
        for (int y = 0; y < 360; y += 12) {
            for (int x = 0; x < 640; x += 40) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 40) << "one flat colour";
        const QColor top = image.pixelColor(320, 4);
        const QColor low = image.pixelColor(320, 350);
        EXPECT_NE(top, low);
        EXPECT_GT(top.blue(), top.red()) << "a blue sky above";
        EXPECT_TRUE(e->signature.contains(QStringLiteral("|sys=default|"))) << e->signature.toStdString();

        QImage shot(640, 360, QImage::Format_RGB32);
        QPainter p(&shot);
        manager.draw(p, screen);
        p.end();
        EXPECT_TRUE(shot.save(testShotPath(QStringLiteral("wallpaper-first-start-built-in"))));
        // A new monitor size draws the picture anew at that size.
        ScreenInfo wider = screen;
        // Both rectangles are changed together so that the screen description stays consistent.
        wider.monitorRect = QRect(0, 0, 800, 360);
        wider.relMonitorRect = wider.monitorRect;
        QImage second(800, 360, QImage::Format_RGB32);
        QPainter q(&second);
        // Drawing alone has to bring the new size in: the manager was built for 640 x 360 and is
        // told of 800 x 360 only here.
        manager.draw(q, wider);
        q.end();
        EXPECT_EQ(manager.imageFor(QStringLiteral("A")).size(), QSize(800, 360));
    }
    const QString picture = writePicture(tempPath("pics/desktop.png"), QSize(64, 36), QColor(200, 120, 40),
                                         QColor(40, 120, 200));
    // Installed before the manager is built, since the entry is examined straight after
    // construction.
    setDesktopEnvWallpaperReader([picture] { return DesktopEnvWallpaper{picture, PosStretch}; });
    WallpaperManager manager({screen}, config, nullptr);
    const WallpaperEntry *e = manager.entry(QStringLiteral("A"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->source, picture);
    EXPECT_EQ(e->position, PosStretch);
    // The 64 x 36 picture is stretched tenfold, so x = 10 falls in source column 1 and x = 630 in
    // column 63. Both are far from where the two colours meet, so blending there cannot disturb
    // the exact comparison.
    EXPECT_EQ(QColor(e->image.pixel(10, 180)), QColor(200, 120, 40));
    EXPECT_EQ(QColor(e->image.pixel(630, 180)), QColor(40, 120, 200));
    EXPECT_TRUE(e->signature.contains("|sys=" + picture + "|2|")) << e->signature.toStdString();
}

// The periodic wallpaper check asks every few seconds; the desktop's setting
// is read again (helper programs started) only when something it comes from
// changed, and after ten minutes in any case.
TEST_F(DesktopEnvWallpaperTest, TheAnswerIsReadAgainOnlyWhenASettingFileOrThePictureChanged)
{
    std::int64_t now = 1000000;
    // The clock reads the local variable by reference, so moving it is a plain addition; the hook
    // has to be cleared before the variable goes away.
    setWallpaperClockForTest([&now] { return now; });
    const QString picture = writePicture(tempPath("pics/desk.png"), QSize(8, 8), Qt::red, Qt::blue);
    int reads = 0;
    setDesktopEnvWallpaperReader([&reads, picture] {
        ++reads;
        return DesktopEnvWallpaper{picture, PosFill};
    });
    const QString config = QString::fromStdString(env().configHome());
    // The read count is the running total after the step, and an empty change means only time
    // passes. The ten minutes run from the last read, not the first: the picture is replaced at 83
    // seconds, so at 673 only 590 have passed and nothing is read, while at 693 it is 610 and the
    // sixth read comes. The two dconf texts differ in length, so the change shows in the file's
    // size too, however quickly the real writes follow each other.
    const struct {
        std::int64_t advance;
        std::function<void()> change;
        int reads;
        const char *why;
    } steps[] = {
        {0, {}, 1, "first ask"},
        {3, {}, 1, "within five seconds"},
        {30, {}, 1, "nothing changed"},
        {10, [&] { writeFile(config + "/dconf/user", "GVariant one"); }, 2, "GSettings' database appeared"},
        {10, {}, 2, "and stayed"},
        {10, [&] { writeFile(config + "/dconf/user", "GVariant second"); }, 3, "GSettings' database changed"},
        {10, [&] { writeFile(QString::fromStdString(env().home()) + "/.fehbg", "feh --bg-fill 'x'"); }, 4,
         "~/.fehbg written"},
        {10, [&] { writePicture(picture.toStdString(), QSize(16, 16), Qt::green, Qt::blue); }, 5, "the picture was replaced"},
        {590, {}, 5, "ten minutes not yet over"},
        {20, {}, 6, "ten minutes over"},
    };
    for (const auto &step : steps) {
        // Time moves and the file changes before the question is asked, so each step sees both at
        // once.
        now += step.advance;
        if (step.change) {
            step.change();
        }
        EXPECT_EQ(desktopEnvWallpaper().file, picture);
        EXPECT_EQ(reads, step.reads) << step.why;
    }
    // Replaces the reader that holds a reference to the local counter, which would dangle after
    // the test. The checks above do not return early, so this and the clock's reset are reached
    // even when one fails.
    setDesktopEnvWallpaperReader([] { return DesktopEnvWallpaper(); });
    setWallpaperClockForTest({});
}
