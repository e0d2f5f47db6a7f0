/*
 * Runs the wallpaper settings through their life: JSON text becomes a WallpaperConfig, a save
 * writes it back in normal form, and a load without a usable document builds one from the older
 * settings store. The fixture supplies that store and reads the written document back, so memory
 * and disk can be compared. A successful save also replaces the process-wide instance, which is
 * why several tests look at currentWallpaperConfig() after touching the file. The last two tests
 * cover what the settings feed: the list of pictures and the choice of one by the clock.
 */
#include "WallpaperTestEnv.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/wallpaper/WallpaperConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace wallpapertest;

namespace {

// Owns the older settings store and the theme manager it needs. Tests borrow the store as a raw
// pointer, which stays valid until legacy_ is reset or replaced.
class WallpaperConfigTest : public WallpaperEnvTest {
protected:
    void TearDown() override
    {
        // The store was given a raw pointer to the theme manager, so it goes first. Both go before
        // the base class tears its environment down.
        legacy_.reset();
        theme_.reset();
        WallpaperEnvTest::TearDown();
    }
    // A settings store on its own file holding the given older keys.
    CDataConfig *legacyStore(const QVariantMap &values)
    {
        // The path is the same on each call, so keys written earlier stay in the file unless the
        // caller removes the "legacy" folder in between.
        const QString path = QString::fromStdString(tempPath("legacy/dvconfig.dat"));
        {
            // The inner scope destroys this QSettings, which writes its pending values to the
            // file, before CDataConfig is constructed on the same path.
            QSettings s(path, QSettings::IniFormat);
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                s.setValue(it.key(), it.value());
            }
        }
        // This replaces the theme manager an earlier store still points to, so a test that asks
        // for a second store resets legacy_ first.
        theme_ = std::make_unique<ThemeManager>();
        legacy_ = std::make_unique<CDataConfig>(path, theme_.get());
        return legacy_.get();
    }
    // Reads the file itself, not the process-wide instance. Text that does not parse gives an
    // empty object, so a missing key fails an expectation instead of stopping the program.
    QJsonObject documentOnDisk()
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(dvtest::readFile(wallpaperConfigPath().toStdString())))
            .object();
    }

    // Declared before legacy_ because members are destroyed in reverse order: the store that
    // points here goes first even without TearDown.
    std::unique_ptr<ThemeManager> theme_;
    std::unique_ptr<CDataConfig> legacy_;
};

// One document and the one value to look at. The expected value is a double so that integers,
// fractions and booleans fit in one table.
struct ConfigReadCase {
    const char *json;
    const char *field;
    double expected;
};

// Turns a field name into a comparable number, with booleans as 1 and 0. An unknown name gives
// -999, which no case expects, so a misspelt name fails the test.
double configFieldValue(const WallpaperConfig &c, const std::string &field)
{
    if (field == "fps") return c.fps;
    if (field == "dim") return c.dim;
    if (field == "blur") return c.blur;
    if (field == "interval") return c.defaultWallpaper.interval;
    if (field == "mode") return c.defaultWallpaper.mode;
    if (field == "pause") return c.pauseFullscreen ? 1 : 0;
    return -999;
}

TEST_F(WallpaperConfigTest, ReadingClampsAndDefaultsEachValue)
{
    // A number out of range moves to the nearest bound, while a value of the wrong kind gives the
    // default. So blur 50 becomes 40, but blur 12.5 is no whole number and becomes 0; dim does
    // take fractions. An interval of 1e300 must clamp to 1440 and not overflow on the way to an
    // integer. Mode names are case-sensitive, and 0 does not count as false for
    // "pause-fullscreen".
    const ConfigReadCase cases[] = {
        {R"({"fps":10})", "fps", 15},
        {R"({"fps":100})", "fps", 60},
        {R"({"fps":"30"})", "fps", 24},
        {R"({"dim":2})", "dim", 1},
        {R"({"dim":-1})", "dim", 0},
        {R"({"dim":0.25})", "dim", 0.25},
        {R"({"blur":50})", "blur", 40},
        {R"({"blur":12.5})", "blur", 0},
        {R"({"default":{"interval":0}})", "interval", 1},
        {R"({"default":{"interval":5000}})", "interval", 1440},
        {R"({"default":{"interval":7.5}})", "interval", 30},
        {R"({"default":{"interval":1e300}})", "interval", 1440},
        {R"({"default":{"mode":"Static"}})", "mode", 0},
        {R"({"default":{"mode":"legacy-gradient"}})", "mode", 4},
        {R"({"default":{"mode":3}})", "mode", 0},
        {R"({"pause-fullscreen":false})", "pause", 0},
        {R"({"pause-fullscreen":0})", "pause", 1},
    };
    for (const ConfigReadCase &c : cases) {
        const WallpaperConfig config = WallpaperConfig::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_DOUBLE_EQ(configFieldValue(config, c.field), c.expected) << c.json;
    }
}

TEST_F(WallpaperConfigTest, MonitorObjectReadsPathsAndColours)
{
    // The list mixes good and bad entries on purpose: the empty string and the number 5 are
    // dropped, and the other paths are cleaned, so "//x//y/" becomes "/x/y" and "/p/../q" becomes
    // "/q".
    const WallpaperConfig c = WallpaperConfig::fromJson(QJsonDocument::fromJson(R"({
        "monitors": {
            "m1": {"mode":"static","images":["/a/./b.jpg","",5,"//x//y/"],"folders":["/p/../q"],
                   "solid":"#ff0000","gradient-from":"not a colour","video":"/v//clip.mp4"},
            "m2": 7
        },
        "labels": {"m1":"  Left  ","m2":"   "}
    })").object());
    ASSERT_TRUE(c.monitors.contains("m1"));
    const MonitorWallpaper &m1 = c.monitors["m1"];
    EXPECT_EQ(m1.mode, MonitorWallpaper::Static);
    EXPECT_EQ(m1.images, QStringList({"/a/b.jpg", "/x/y"}));
    EXPECT_EQ(m1.folders, QStringList({"/q"}));
    EXPECT_EQ(m1.video, "/v/clip.mp4");
    EXPECT_EQ(m1.solid, QColor("#ff0000")) << "colours are read in any mode";
    EXPECT_EQ(m1.gradientFrom, QColor(0x1b, 0x27, 0x35)) << "a rejected colour keeps its default";
    // A monitor whose value is not an object still gets an entry, with the mode off, rather than
    // vanishing from the map.
    ASSERT_TRUE(c.monitors.contains("m2"));
    EXPECT_EQ(c.monitors["m2"].mode, MonitorWallpaper::Off);
    // Labels are trimmed, and one that is blank after trimming is left out.
    EXPECT_EQ(c.labels, (QHash<QString, QString>{{"m1", "Left"}}));
}

TEST_F(WallpaperConfigTest, SavedDocumentHasItsShape)
{
    WallpaperConfig c;
    // The object may hold values out of range; they are clamped on the way to disk. Here dim 1.5
    // is written as 1 and fps 5 as 15.
    c.dim = 1.5;
    c.fps = 5;
    c.defaultWallpaper.mode = MonitorWallpaper::Static;
    c.defaultWallpaper.images = QStringList{"/pics//one.png"};
    MonitorWallpaper solid;
    solid.mode = MonitorWallpaper::LegacySolid;
    solid.solid = QColor(1, 2, 3);
    c.monitors.insert("right", solid);
    c.labels.insert("right", "  Left  ");
    c.labels.insert("other", "   ");
    // Starts non-empty so that the test can tell whether a successful save clears the message.
    QString error = "stale";
    ASSERT_TRUE(c.save(&error));
    EXPECT_TRUE(error.isEmpty());

    const std::string text = dvtest::readFile(wallpaperConfigPath().toStdString());
    // Checks the raw text for the four-space indentation and for the sorted keys, which put "blur"
    // directly before "default".
    EXPECT_NE(text.find("\n    \"blur\": 0,\n    \"default\": {"), std::string::npos) << text;
    const QJsonObject root = documentOnDisk();
    EXPECT_EQ(root.value("schema").toInt(), 1);
    EXPECT_EQ(root.value("dim").toDouble(), 1.0);
    EXPECT_EQ(root.value("fps").toInt(), 15);
    const QJsonObject def = root.value("default").toObject();
    EXPECT_EQ(def.value("mode").toString(), "static");
    EXPECT_EQ(def.value("images").toArray().at(0).toString(), "/pics/one.png");
    // Colour keys are left out for a static monitor. The legacy-solid one below writes its colour
    // and both gradient ends, although the gradient was never set.
    EXPECT_FALSE(def.contains("solid"));
    EXPECT_FALSE(def.contains("gradient-to"));
    const QJsonObject right = root.value("monitors").toObject().value("right").toObject();
    EXPECT_EQ(right.value("mode").toString(), "legacy-solid");
    EXPECT_EQ(right.value("solid").toString(), "#010203");
    EXPECT_EQ(right.value("gradient-from").toString(), "#1b2735");
    EXPECT_EQ(right.value("gradient-to").toString(), "#090a0f");
    EXPECT_EQ(root.value("labels").toObject(), (QJsonObject{{"right", "Left"}}));

    // The save replaced the process-wide instance.
    EXPECT_EQ(currentWallpaperConfig().monitors.value("right").solid, QColor(1, 2, 3));
}

TEST_F(WallpaperConfigTest, MissingDocumentIsMigratedFromOlderSettingsAndWritten)
{
    // No document exists yet, so load() has to turn to this store. Its values need converting:
    // interval 0 rises to 1, dim is a percentage and 40 becomes 0.4, blur 99 falls to 40, and the
    // folder loses its trailing slash.
    CDataConfig *store = legacyStore({{"wallpaper/source", "slideshow"},
                                      {"wallpaper/slideshow-dir", "/home/me/Pics/"},
                                      {"wallpaper/slideshow-interval", 0},
                                      {"wallpaper/dim", 40},
                                      {"wallpaper/blur", 99}});
    const WallpaperConfig c = WallpaperConfig::load(store);
    EXPECT_EQ(c.defaultWallpaper.mode, MonitorWallpaper::Static);
    EXPECT_EQ(c.defaultWallpaper.folders, QStringList({"/home/me/Pics"}));
    EXPECT_EQ(c.defaultWallpaper.interval, 1);
    EXPECT_DOUBLE_EQ(c.dim, 0.4);
    EXPECT_EQ(c.blur, 40);
    // The same load() must also have written the result, so that the next start finds a document.
    const QJsonObject def = documentOnDisk().value("default").toObject();
    EXPECT_EQ(def.value("mode").toString(), "static");
    EXPECT_EQ(def.value("folders").toArray().at(0).toString(), "/home/me/Pics");
    EXPECT_EQ(def.value("interval").toInt(), 1);
}

TEST_F(WallpaperConfigTest, MigrationPicksTheModeBySource)
{
    struct Case {
        QVariantMap keys;
        int mode;
    };
    // The source key picks the mode unless "wallpaper/dynamic" is true and the video path is not
    // empty. With an empty path the last case falls back to its source, solid.
    const Case cases[] = {
        {{{"wallpaper/source", "image"}, {"wallpaper/image", "/i/a.png"}}, MonitorWallpaper::Static},
        {{{"wallpaper/source", "solid"}, {"wallpaper/solid", "#112233"}}, MonitorWallpaper::LegacySolid},
        {{{"wallpaper/source", "gradient"}}, MonitorWallpaper::LegacyGradient},
        {{{"wallpaper/source", "system"}}, MonitorWallpaper::Off},
        {{{"wallpaper/source", "image"}, {"wallpaper/dynamic", true}, {"wallpaper/video", "/v/c.mp4"}},
         MonitorWallpaper::Video},
        {{{"wallpaper/source", "solid"}, {"wallpaper/dynamic", true}, {"wallpaper/video", ""}},
         MonitorWallpaper::LegacySolid},
    };
    for (const Case &c : cases) {
        const WallpaperConfig config = WallpaperConfig::fromLegacySettings(legacyStore(c.keys));
        EXPECT_EQ(config.defaultWallpaper.mode, c.mode) << c.keys.value("wallpaper/source").toString().toStdString();
        // The store is closed before its folder is removed. Without the removal the next case
        // would inherit this one's keys, since legacyStore() adds to the same file.
        legacy_.reset();
        dvtest::removeTree(tempPath("legacy"));
    }
    const WallpaperConfig image = WallpaperConfig::fromLegacySettings(
        legacyStore({{"wallpaper/source", "image"}, {"wallpaper/image", "/i/./a.png"}}));
    // A migrated path is cleaned just like one read from JSON.
    EXPECT_EQ(image.defaultWallpaper.images, QStringList({"/i/a.png"}));
    legacy_.reset();
    dvtest::removeTree(tempPath("legacy"));
    const WallpaperConfig solid = WallpaperConfig::fromLegacySettings(
        legacyStore({{"wallpaper/source", "solid"}, {"wallpaper/solid", "#112233"}}));
    EXPECT_EQ(solid.defaultWallpaper.solid, QColor("#112233"));
}

TEST_F(WallpaperConfigTest, UnparsableDocumentIsSetAsideBeforeDefaultsAreWritten)
{
    // The text is cut off in the middle of an object, so no value from it is used, not even the
    // readable dim of 0.5. The user's text must survive under ".corrupt" while the migrated
    // document takes its place.
    const std::string path = wallpaperConfigPath().toStdString();
    ASSERT_TRUE(dvtest::writeFile(path, "{\"dim\": 0.5, broken"));
    const WallpaperConfig c = WallpaperConfig::load(legacyStore({{"wallpaper/source", "gradient"}}));
    EXPECT_EQ(c.defaultWallpaper.mode, MonitorWallpaper::LegacyGradient);
    EXPECT_EQ(dvtest::readFile(path + ".corrupt"), "{\"dim\": 0.5, broken");
    EXPECT_EQ(documentOnDisk().value("default").toObject().value("mode").toString(), "legacy-gradient");
}

TEST_F(WallpaperConfigTest, DocumentIsLoadedOnceIntoTheProcessWideInstance)
{
    // The first call to currentWallpaperConfig() reads the file and keeps the result. This needs a
    // process-wide instance that is not loaded yet when the test starts.
    ASSERT_TRUE(dvtest::writeFile(wallpaperConfigPath().toStdString(), R"({"blur": 12})"));
    EXPECT_EQ(currentWallpaperConfig().blur, 12);
    ASSERT_TRUE(dvtest::writeFile(wallpaperConfigPath().toStdString(), R"({"blur": 30})"));
    EXPECT_EQ(currentWallpaperConfig().blur, 12) << "never reloaded from disk during the run";
}

TEST_F(WallpaperConfigTest, SaveIntoUnwritableFolderFailsWithTheUserMessage)
{
    WallpaperConfig first;
    first.blur = 7;
    // This save must work, both to create the folder and to put blur 7 into the instance that the
    // failed save may not change.
    ASSERT_TRUE(first.save());
    // The data folder's "data" becomes a plain file: nothing can be written below it.
    dvtest::removeTree(QFileInfo(wallpaperConfigPath()).absolutePath().toStdString());
    // A plain file where the folder should be stops the write for any user, whereas permission
    // bits would not stop root.
    ASSERT_TRUE(dvtest::writeFile(QFileInfo(wallpaperConfigPath()).absolutePath().toStdString(), "x"));
    WallpaperConfig second;
    second.blur = 9;
    QString error;
    EXPECT_FALSE(second.save(&error));
    EXPECT_EQ(error, QStringLiteral("无法写入 ") + wallpaperConfigPath());
    EXPECT_EQ(currentWallpaperConfig().blur, 7) << "a failed save leaves the instance untouched";
}

TEST_F(WallpaperConfigTest, CollectImagesListsImagesThenFolderPicturesOnce)
{
    const std::string folder = tempPath("pics");
    // Extensions match in either case. The text file, the hidden picture and the one in "sub" must
    // not be listed.
    for (const char *name : {"x.jpg", "b.PNG", "A.webp", "c.bmp", "notes.txt", ".hidden.png"}) {
        ASSERT_TRUE(dvtest::writeFile(folder + "/" + name, "p"));
    }
    ASSERT_TRUE(dvtest::writeFile(folder + "/sub/z.jpg", "p"));
    const QString dir = QString::fromStdString(folder);
    MonitorWallpaper m;
    // Listed images are not checked for existence, so missing.jpg stays. The path with "/./" is
    // the first one again once cleaned and is dropped, but X.jpg differs in case and counts as
    // another file.
    m.images = QStringList{dir + "/x.jpg", "/elsewhere/missing.jpg", dir + "/./x.jpg", dir + "/X.jpg"};
    m.folders = QStringList{dir, "/no/such/folder", dir};
    // Listed images come first in their own order, then the folder's pictures by name. The
    // folder's x.jpg is already listed, and naming the folder twice adds nothing.
    EXPECT_EQ(m.collectImages(), QStringList({dir + "/x.jpg", "/elsewhere/missing.jpg", dir + "/X.jpg",
                                              dir + "/A.webp", dir + "/b.PNG", dir + "/c.bmp"}));
}

TEST_F(WallpaperConfigTest, SlideshowPickFollowsTheClockFromTheEpoch)
{
    const QStringList three = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
    struct Case {
        qint64 now;
        qint32 interval;
        QString expected;
    };
    // The slot is the time divided by the period in seconds, modulo the number of pictures. At 30
    // minutes, 5400 / 1800 = 3 and 3 mod 3 = 0 gives the first picture, while 5399 is still slot
    // 2. An interval of 0 counts as one minute, so second 60 is slot 1.
    const Case cases[] = {
        {5400, 30, "/p/a.jpg"}, {5399, 30, "/p/c.jpg"}, {1800, 30, "/p/b.jpg"},
        {0, 0, "/p/a.jpg"},     {60, 0, "/p/b.jpg"},    {86400LL * 3, 1440, "/p/a.jpg"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pickSlideshowImage(three, c.interval, false, c.now), c.expected) << c.now;
    }
    // An empty list gives an empty string and must not reach the modulo by its length. A single
    // picture is returned whatever the time.
    EXPECT_EQ(pickSlideshowImage({}, 30, false, 5400), QString());
    EXPECT_EQ(pickSlideshowImage({"/only.png"}, 30, true, 99999), "/only.png");

    // Shuffle: the list sorted stably by the hash key.
    QStringList order = three;
    // The fixed seed makes the order repeatable. If the seed or the key changed, running
    // slideshows would jump to another order.
    std::stable_sort(order.begin(), order.end(),
                     [](const QString &a, const QString &b) { return qHash(a, 0x9e3779b9u) < qHash(b, 0x9e3779b9u); });
    // Affects just the last call, which passes no time: slot 4 of three pictures is 4 mod 3 = 1.
    // The loop passes its times itself.
    setWallpaperClockForTest([] { return std::int64_t(1800 * 4); });
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(pickSlideshowImage(three, 30, true, std::int64_t(1800) * slot), order[slot]);
    }
    EXPECT_EQ(pickSlideshowImage(three, 30, true), order[1]) << "the injected clock";
}

} // namespace
