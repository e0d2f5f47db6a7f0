/*
 * Runs a real theme manager against theme folders written into a temporary data folder, and checks
 * which theme it ends up with. The fixture points at the themes folder; a test writes theme.json
 * files and active.txt there first and then builds the manager, which picks the theme from what it
 * finds. Two tests skip the manager and feed JSON straight to the parser to pin down defaults and
 * limits, and another does so for the upgrade of older documents. The last tests change files or
 * the active name under a living manager and watch its return value, error text and change signal.
 */
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/theme/ThemeData.h"
#include "dovrel/core/theme/ThemeFiles.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The data root cache is reset on both sides of a test, so a folder looked up in one temporary
// environment is not carried over into the next.
class ThemeManagerTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        // The base class goes first because dir_ is built from env(); TearDown runs the same steps
        // in reverse.
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        dir_ = env().dataHome() + "/Dovrel/themes";
    }
    void TearDown() override
    {
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    void writeTheme(const std::string &name, const std::string &json)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on without the file.
        ASSERT_TRUE(dvtest::writeFile(dir_ + "/" + name + "/theme.json", json));
    }
    void setActive(const std::string &text) { ASSERT_TRUE(dvtest::writeFile(dir_ + "/active.txt", text)); }

    std::string dir_;
};

TEST_F(ThemeManagerTest, FreshDataFolderGetsTheDefaultTheme)
{
    ThemeManager tm;
    EXPECT_EQ(tm.activeName(), QStringLiteral("default"));
    EXPECT_TRUE(tm.lastError().isEmpty());
    // Falling back to the default name does not record it: the theme document is created, but
    // active.txt stays absent until something writes it.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_ + "/active.txt")));
    const QJsonDocument written = QJsonDocument::fromJson(QByteArray::fromStdString(dvtest::readFile(dir_ + "/default/theme.json")));
    EXPECT_EQ(written.object(), defaultThemeDocument());
    const QJsonObject box = written.object().value("box").toObject();
    EXPECT_EQ(box.value("color").toString(), QStringLiteral("#000000"));
    EXPECT_EQ(box.value("border").toObject().value("opacity").toDouble(), 0.67);
    EXPECT_EQ(written.object().value("base").toString(), QString());
    EXPECT_EQ(tm.theme().name, QStringLiteral("默认主题"));
}

TEST_F(ThemeManagerTest, ActiveNameIsReadTrimmedAndFallsBack)
{
    writeTheme("dark", R"({"name":"Dark","box":{"radius":9}})");
    setActive("  dark \n");
    {
        ThemeManager tm;
        EXPECT_EQ(tm.activeName(), QStringLiteral("dark"));
        EXPECT_EQ(tm.theme().box.radius, 9);
    }
    // A name with no theme behind it, one that climbs out with "..", and an absolute path all end
    // at "default". The file keeps the refused text, so the fallback lives only in the manager.
    for (const char *name : {"missing", "../dark", "/etc"}) {
        setActive(name);
        ThemeManager tm;
        EXPECT_EQ(tm.activeName(), QStringLiteral("default")) << name;
        EXPECT_EQ(dvtest::readFile(dir_ + "/active.txt"), name);
    }
}

TEST_F(ThemeManagerTest, LooseThemeFilesMoveIntoFolders)
{
    ASSERT_TRUE(dvtest::writeFile(dir_ + "/dark.json", R"({"box":{"radius":5}})"));
    // Both a loose light.json and a light folder exist here, so the move would collide. The folder
    // wins: its "{}" is not overwritten and the loose file stays where it was, while dark.json,
    // with no rival, is moved.
    ASSERT_TRUE(dvtest::writeFile(dir_ + "/light.json", "loose"));
    writeTheme("light", "{}");
    ThemeManager tm;
    EXPECT_EQ(dvtest::readFile(dir_ + "/dark/theme.json"), R"({"box":{"radius":5}})");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_ + "/dark.json")));
    EXPECT_EQ(dvtest::readFile(dir_ + "/light.json"), "loose");
    EXPECT_EQ(dvtest::readFile(dir_ + "/light/theme.json"), "{}");
}

TEST_F(ThemeManagerTest, ValuesAreReadWithTheirRules)
{
    // Two different rules show in these rows. A value of the wrong kind (12.5 or "8" for a whole
    // number, an unreadable colour) gives the default, while a usable number out of range is
    // clamped, as 100 becomes 64. The radius 5e10 does not fit an int, so it counts as the first
    // kind and gives 0, not 64. Colours carry alpha first: #80ff0000 is red with alpha 128.
    struct Case {
        const char *json;
        int radius, downscale, shadowY;
        double opacity;
        QColor color;
    } cases[] = {
        {R"({"box":{"radius":12.5}})", 0, 4, 4, 0.35, QColor(0, 0, 0)},
        {R"({"box":{"radius":"8"}})", 0, 4, 4, 0.35, QColor(0, 0, 0)},
        {R"({"box":{"radius":100,"blur":{"downscale":0}}})", 64, 1, 4, 0.35, QColor(0, 0, 0)},
        {R"({"box":{"radius":5e10,"shadow":{"y":-100,"opacity":1.5}}})", 0, 4, -40, 1.0, QColor(0, 0, 0)},
        {R"({"box":{"color":"#80ff0000"}})", 0, 4, 4, 0.35, QColor(255, 0, 0, 128)},
        {R"({"box":{"color":"not-a-colour"}})", 0, 4, 4, 0.35, QColor(0, 0, 0)},
    };
    for (const Case &c : cases) {
        const ThemeData t = ThemeData::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(t.box.radius, c.radius) << c.json;
        EXPECT_EQ(t.box.blur.downscale, c.downscale) << c.json;
        EXPECT_EQ(t.box.shadow.y, c.shadowY) << c.json;
        EXPECT_DOUBLE_EQ(t.box.shadow.opacity, c.opacity) << c.json;
        EXPECT_EQ(t.box.color, c.color) << c.json;
    }
    const ThemeData red = ThemeData::fromJson(QJsonDocument::fromJson(R"({"box":{"color":"#80ff0000"}})").object());
    EXPECT_EQ(red.toJson().value("box").toObject().value("color").toString(), QStringLiteral("#80ff0000"));
}

TEST_F(ThemeManagerTest, EveryNumberIsHeldAtBothEndsOfItsRange)
{
    struct Range {
        const char *json; // with %1 for the value
        double low, high;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        double (*read)(const ThemeData &);
    } ranges[] = {
        {R"({"box":{"radius":%1}})", 0, 64, [](const ThemeData &t) { return double(t.box.radius); }},
        {R"({"box":{"blur":{"radius":%1}}})", 0, 80, [](const ThemeData &t) { return double(t.box.blur.radius); }},
        {R"({"box":{"blur":{"downscale":%1}}})", 1, 8,
         [](const ThemeData &t) { return double(t.box.blur.downscale); }},
        {R"({"box":{"shadow":{"blur":%1}}})", 0, 80, [](const ThemeData &t) { return double(t.box.shadow.blur); }},
        {R"({"box":{"shadow":{"y":%1}}})", -40, 40, [](const ThemeData &t) { return double(t.box.shadow.y); }},
        {R"({"box":{"shadow":{"opacity":%1}}})", 0, 1, [](const ThemeData &t) { return t.box.shadow.opacity; }},
        {R"({"box":{"border":{"width":%1}}})", 0, 10, [](const ThemeData &t) { return double(t.box.border.width); }},
        {R"({"box":{"border":{"opacity":%1}}})", 0, 1, [](const ThemeData &t) { return t.box.border.opacity; }},
        {R"({"toolbox":{"radius":%1}})", 0, 64, [](const ThemeData &t) { return double(t.toolbox.radius); }},
    };
    const auto read = [](const Range &r, const QString &value) {
        const QString json = QString::fromLatin1(r.json).arg(value);
        return r.read(ThemeData::fromJson(QJsonDocument::fromJson(json.toUtf8()).object()));
    };
    // The values -1000 and 1000 lie outside all the ranges in the table yet fit an int, so they
    // reach the clamp. The limits themselves must come back unchanged.
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.json);
        EXPECT_DOUBLE_EQ(read(r, QStringLiteral("-1000")), r.low);
        EXPECT_DOUBLE_EQ(read(r, QStringLiteral("1000")), r.high);
        EXPECT_DOUBLE_EQ(read(r, QString::number(r.low)), r.low);
        EXPECT_DOUBLE_EQ(read(r, QString::number(r.high)), r.high);
    }
}

TEST_F(ThemeManagerTest, BaseThemeIsMergedOneLevelDeep)
{
    writeTheme("light", R"({"base":"extra","box":{"color":"#ffffff","radius":3,
        "shadow":{"enabled":true,"blur":30,"opacity":0.5}},"toolbox":{"radius":11}})");
    // These values would show if the chain were followed past light: toolbox radius 30 in place of
    // 11, and blur switched on.
    writeTheme("extra", R"({"toolbox":{"radius":30},"box":{"blur":{"enabled":true}}})");
    // The same base can be named by folder, with a .json ending in any case, or by a path relative
    // to the theme's own folder. The merge goes field by field even inside shadow: dark gives only
    // y 7, so blur 30 still comes from light, while its radius 8 beats light's 3.
    for (const char *base : {"light", "light.JSON", "../light/theme.json"}) {
        writeTheme("dark", std::string(R"({"base":")") + base + R"(","box":{"radius":8,"shadow":{"y":7}}})");
        setActive("dark");
        ThemeManager tm;
        const ThemeData &t = tm.theme();
        EXPECT_EQ(t.box.radius, 8) << base;
        EXPECT_EQ(t.box.color, QColor(255, 255, 255)) << base;
        EXPECT_TRUE(t.box.shadow.enabled) << base;
        EXPECT_EQ(t.box.shadow.blur, 30) << base;
        EXPECT_EQ(t.box.shadow.y, 7) << base;
        EXPECT_EQ(t.toolbox.radius, 11) << base; // the base's own base is not read
        EXPECT_FALSE(t.box.blur.enabled) << base;
    }
}

TEST_F(ThemeManagerTest, BaseAndImagesStayInsideTheThemesFolder)
{
    ASSERT_TRUE(dvtest::writeFile(env().dataHome() + "/Dovrel/outside/theme.json", R"({"box":{"color":"#ffffff"}})"));
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_ + "/dark")));
    ASSERT_TRUE(img.save(QString::fromStdString(dir_ + "/dark/bg.png")));
    // A valid image is placed at the spot the toolbox path resolves to, so the empty result below
    // comes from its location and not from a missing file.
    ASSERT_TRUE(img.save(QString::fromStdString(env().dataHome() + "/secret.png")));
    const std::string outside = env().dataHome() + "/Dovrel/outside/theme.json";
    for (const std::string &base : {std::string("../../outside/theme.json"), outside}) {
        writeTheme("dark", R"({"base":")" + base +
                               R"(","box":{"image":"bg.png"},"toolbox":{"image":"../../../secret.png"}})");
        setActive("dark");
        ThemeManager tm;
        // The outside document would turn the box white; black shows it was not merged. The theme
        // itself still loads, with its own image resolved to a full path.
        EXPECT_EQ(tm.theme().box.color, QColor(0, 0, 0)) << base;
        EXPECT_EQ(tm.theme().box.image.toStdString(), dir_ + "/dark/bg.png");
        EXPECT_FALSE(tm.boxPixmap().isNull());
        EXPECT_TRUE(tm.theme().toolbox.image.isEmpty());
        EXPECT_TRUE(tm.toolboxPixmap().isNull());
    }
}

TEST_F(ThemeManagerTest, OlderDocumentsAreUpgradedInMemory)
{
    const QJsonObject v1 = migrateThemeDocument(QJsonDocument::fromJson(R"({"version":1,"widget":{"radius":6}})").object());
    EXPECT_EQ(ThemeData::fromJson(v1).toolbox.radius, 6);
    // The old "widget" object becomes "toolbox" only when no toolbox exists. Here an empty one
    // does, so it is kept and the radius is 0 instead of 6.
    const QJsonObject v1e =
        migrateThemeDocument(QJsonDocument::fromJson(R"({"version":1,"widget":{"radius":6},"toolbox":{}})").object());
    EXPECT_EQ(ThemeData::fromJson(v1e).toolbox.radius, 0);
    EXPECT_FALSE(v1.contains("widget"));
    const QJsonObject v3 = migrateThemeDocument(QJsonDocument::fromJson(R"({"version":3,"box":{"opacity":1}})").object());
    EXPECT_FALSE(v3.value("box").toObject().contains("opacity"));
    // A version above the current one is set to 4, but the step that drops box opacity from a
    // version 3 document is not run on it.
    const QJsonObject v5 = migrateThemeDocument(QJsonDocument::fromJson(R"({"version":5,"box":{"opacity":1}})").object());
    EXPECT_EQ(v5.value("version").toInt(), 4);
    EXPECT_TRUE(v5.value("box").toObject().contains("opacity"));
}

TEST_F(ThemeManagerTest, SwitchValidatesFirst)
{
    writeTheme("dark", R"({"box":{"radius":9}})");
    writeTheme("broken", "{ nope");
    ThemeManager tm;
    int changed = 0;
    QObject::connect(&tm, &ThemeManager::themeChanged, [&] { ++changed; });

    // A blank name means "default". Switching to the theme already in use succeeds without a
    // signal.
    EXPECT_TRUE(tm.switchTheme(QStringLiteral("  ")));
    EXPECT_EQ(changed, 0); // "default" is already active

    // A refused switch leaves the active name as it was and sends no signal; only the error text
    // tells of it.
    for (const char *bad : {"broken", "missing", "../dark"}) {
        EXPECT_FALSE(tm.switchTheme(QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(tm.lastError().isEmpty()) << bad;
        EXPECT_EQ(tm.activeName(), QStringLiteral("default")) << bad;
    }
    EXPECT_EQ(changed, 0);

    EXPECT_TRUE(tm.switchTheme(QStringLiteral("dark")));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(tm.theme().box.radius, 9);
    EXPECT_EQ(dvtest::readFile(dir_ + "/active.txt"), "dark");
}

TEST_F(ThemeManagerTest, BrokenActiveThemeFallsBackToTheBuiltInDefault)
{
    writeTheme("dark", R"({"box":{"radius":9}})");
    setActive("dark");
    ThemeManager tm;
    ASSERT_EQ(tm.theme().box.radius, 9);
    // The file is damaged after a good load, so reload has a working theme to lose. It returns
    // false yet still signals once, because the theme in use did change: radius 9 drops to the
    // built-in 0. The active name stays "dark".
    writeTheme("dark", "[1, 2");
    int changed = 0;
    QObject::connect(&tm, &ThemeManager::themeChanged, [&] { ++changed; });
    EXPECT_FALSE(tm.reload());
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(tm.lastError().startsWith(QStringLiteral("JSON 解析失败: ")));
    EXPECT_EQ(tm.theme().box.radius, 0);
    EXPECT_EQ(tm.activeName(), QStringLiteral("dark"));

    // This is valid JSON with an array at its root, so it passes the parser and fails at the next
    // check, with a different message.
    writeTheme("dark", "[1, 2]");
    EXPECT_FALSE(tm.reload());
    EXPECT_TRUE(tm.lastError().startsWith(QStringLiteral("主题文件根节点必须是对象: ")));
}

} // namespace
