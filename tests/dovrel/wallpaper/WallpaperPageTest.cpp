/*
 * Drives the wallpaper settings page through its real widgets and checks the result on screen and
 * in the config file. The fixture puts two fake monitors in place, builds the page with scripted
 * file dialogs and spies on its changed signal. A test sets the next dialog answers, clicks or
 * sets a control, then reads the JSON back from disk, so an edit counts only once it has been
 * saved. Config that the page should open with has to be saved before makePage(), and show() must
 * come before checks on visibility or layout.
 */
#include "WallpaperTestEnv.h"

#include "dovrel/wallpaper/WallpaperMonitorMap.h"
#include "dovrel/wallpaper/WallpaperPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace wallpapertest;

namespace {

// The keys must equal the deviceId that fakeMonitor() builds, its fixed prefix plus the id "P" or
// "S"; otherwise the lookups by key would find nothing.
const QString kPageKeyP = QStringLiteral("DISPLAY#Test#Panel#P");
const QString kPageKeyS = QStringLiteral("DISPLAY#Test#Panel#S");

class WallpaperPageTest : public WallpaperEnvTest {
protected:
    void SetUp() override
    {
        // The base resets the cached state first; only then are the screens replaced. S stands
        // right of P and is less tall, which gives the map test its uneven layout.
        WallpaperEnvTest::SetUp();
        setScreens({fakeMonitor("P", QRect(0, 0, 1920, 1080), true),
                    fakeMonitor("S", QRect(1920, 0, 1280, 1024), false)});
    }
    void TearDown() override
    {
        // The page goes while its fake screens and data folder still exist, since the base
        // TearDown takes them away. The spy may outlive it, because Qt drops a connection when its
        // sender dies.
        page_.reset();
        WallpaperEnvTest::TearDown();
    }
    // Builds the page without showing it. The width of 760 is enough for the groups to sit side by
    // side, which the narrow-page test relies on.
    WallpaperPage &makePage()
    {
        page_ = std::make_unique<WallpaperPage>();
        WallpaperPageDialogs dialogs;
        // The dialog callbacks read the members when they are called, so a test can change the
        // answer between two clicks.
        dialogs.openImages = [this](QWidget *, const QString &, const QString &) { return nextImages_; };
        dialogs.openFolder = [this](QWidget *, const QString &) { return nextFolder_; };
        dialogs.openVideo = [this](QWidget *, const QString &, const QString &) { return nextVideo_; };
        page_->setDialogs(dialogs);
        page_->resize(760, 640);
        // Attached after construction, so the count covers show() and later edits but nothing
        // emitted by the constructor.
        spy_ = std::make_unique<QSignalSpy>(page_.get(), &WallpaperPage::changed);
        return *page_;
    }
    // Reads the file anew on each call, so a value held from before an edit is stale. Text that
    // does not parse gives an empty object.
    QJsonObject pageDocument()
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(dvtest::readFile(wallpaperConfigPath().toStdString())))
            .object();
    }
    // An unknown key also gives an empty object, so an empty list here does not prove that the
    // monitor has an entry; use contains() on "monitors" for that.
    QJsonObject pageMonitorJson(const QString &key) { return pageDocument().value("monitors").toObject().value(key).toObject(); }
    // Dereferences page_, so call makePage() first.
    const WallpaperPage::Controls &ui() { return page_->controls(); }

    std::unique_ptr<WallpaperPage> page_;
    std::unique_ptr<QSignalSpy> spy_;
    QStringList nextImages_;
    QString nextFolder_;
    QString nextVideo_;
};

TEST_F(WallpaperPageTest, OpensOnThePrimaryMonitorAndShowsItsSettings)
{
    // No monitor entry is stored, so P shows the default wallpaper's settings. Blur 45 and
    // interval 5000 are out of range on purpose: the page shows 40 and 1440, and limiting them
    // must not trigger a save.
    WallpaperConfig stored;
    stored.dim = 0.25;
    stored.blur = 45;
    stored.defaultWallpaper.interval = 5000;
    stored.defaultWallpaper.mode = MonitorWallpaper::Static;
    stored.defaultWallpaper.shuffle = true;
    ASSERT_TRUE(stored.save());
    WallpaperPage &page = makePage();
    page.show();
    EXPECT_EQ(page.selectedKey(), kPageKeyP);
    EXPECT_EQ(ui().dim->value(), 25);
    EXPECT_EQ(ui().dimValue->text(), "25%");
    EXPECT_EQ(ui().blur->value(), 40);
    EXPECT_EQ(ui().blurValue->text(), "40");
    EXPECT_EQ(ui().interval->value(), 1440);
    EXPECT_TRUE(ui().staticMode->isChecked());
    EXPECT_TRUE(ui().staticPanel->isVisible());
    EXPECT_FALSE(ui().videoPanel->isVisible());
    EXPECT_EQ(ui().summary->text(), "当前屏幕：静态壁纸，0 张图，每 1440 分钟切换（随机顺序）。");
    EXPECT_EQ(ui().status->text(),
              "<b>Panel P</b> ★<br><span style='color:#6B7280'>1920×1080 · 静态壁纸</span>");
    // S gets its label in the page's config although it was never selected and nothing has been
    // saved.
    EXPECT_EQ(page.config().labels.value(kPageKeyS), "Panel S");
    EXPECT_EQ(spy_->count(), 0) << "opening saves nothing";
    ASSERT_TRUE(page.grab().save(testShotPath("wallpaper-page"), "PNG"));
}

TEST_F(WallpaperPageTest, ImageHandlersEditOnlyTheSelectedMonitor)
{
    const QString one = writePicture(tempPath("pics/one.png"), QSize(160, 90), Qt::red, Qt::blue);
    const QString two = writePicture(tempPath("pics/two.png"), QSize(90, 160), Qt::green, Qt::yellow);
    writePicture(tempPath("folder/f1.jpg"), QSize(8, 8), Qt::gray, Qt::gray);
    writePicture(tempPath("folder/f2.png"), QSize(8, 8), Qt::gray, Qt::gray);
    WallpaperPage &page = makePage();
    page.show();

    // The repeated path is dropped within one selection: one, two, one is stored as one, two.
    // Adding images also turns P from off to static, while the default stays off and S gets no
    // entry.
    nextImages_ = QStringList{one, two, one};
    ui().addImages->click();
    EXPECT_EQ(spy_->count(), 1);
    QJsonObject p = pageMonitorJson(kPageKeyP);
    EXPECT_EQ(p.value("mode").toString(), "static");
    EXPECT_EQ(p.value("images").toArray(), QJsonArray({one, two}));
    EXPECT_EQ(pageDocument().value("default").toObject().value("mode").toString(), "off");
    EXPECT_FALSE(pageDocument().value("monitors").toObject().contains(kPageKeyS));

    nextImages_ = QStringList{two};
    ui().addImages->click();
    EXPECT_EQ(pageMonitorJson(kPageKeyP).value("images").toArray().size(), 2) << "no duplicates";

    nextFolder_ = QString::fromStdString(tempPath("folder"));
    ui().addFolder->click();
    EXPECT_EQ(pageMonitorJson(kPageKeyP).value("folders").toArray(), QJsonArray({nextFolder_}));
    // The list holds one item per image and then one per folder, 2 + 1 = 3. The summary counts
    // pictures instead: 2 images plus the 2 files in the folder make 4.
    ASSERT_EQ(ui().images->count(), 3);
    EXPECT_EQ(ui().images->item(0)->text(), "one.png");
    EXPECT_FALSE(ui().images->item(0)->icon().isNull());
    EXPECT_EQ(ui().images->item(2)->text(), "folder\n(2 张)");
    EXPECT_EQ(ui().images->item(2)->data(Qt::UserRole + 1).toString(), "folder");
    EXPECT_EQ(ui().staticHint->text(), "共 3 项；文件夹里新加的图片会自动参与轮播。");
    EXPECT_EQ(ui().summary->text(), "当前屏幕：静态壁纸，4 张图，每 30 分钟切换。");
    ASSERT_TRUE(page.grab().save(testShotPath("wallpaper-page-images"), "PNG"));

    ui().interval->setValue(7);
    EXPECT_EQ(pageMonitorJson(kPageKeyP).value("interval").toInt(), 7);
    ui().shuffle->setChecked(true);
    EXPECT_TRUE(pageMonitorJson(kPageKeyP).value("shuffle").toBool());

    // Items 0 and 2 are one.png and the folder, so a single removal has to edit both stored lists
    // and leave just two.png.
    ui().images->item(0)->setSelected(true);
    ui().images->item(2)->setSelected(true);
    ui().removeSelected->click();
    p = pageMonitorJson(kPageKeyP);
    EXPECT_EQ(p.value("images").toArray(), QJsonArray({two}));
    EXPECT_TRUE(p.value("folders").toArray().isEmpty());

    // Copies P's settings to the default and to S. The copies are independent: clearing P
    // afterwards leaves S with its image.
    ui().applyAll->click();
    const QJsonObject doc = pageDocument();
    EXPECT_EQ(doc.value("default").toObject(), pageMonitorJson(kPageKeyP));
    EXPECT_EQ(doc.value("monitors").toObject().value(kPageKeyS).toObject(), pageMonitorJson(kPageKeyP));

    ui().clear->click();
    EXPECT_TRUE(pageMonitorJson(kPageKeyP).value("images").toArray().isEmpty());
    EXPECT_EQ(pageMonitorJson(kPageKeyS).value("images").toArray(), QJsonArray({two}));
    EXPECT_EQ(ui().staticHint->text(),
              "还没有图片：点「添加图片…」或「添加文件夹…」。列表为空时这块屏显示 Windows 壁纸。");
    // Eight edits ran, and the total fits one signal for each, including the add that found only a
    // duplicate.
    EXPECT_EQ(spy_->count(), 8);
}

TEST_F(WallpaperPageTest, VideoModeAsksTheGateFirst)
{
    WallpaperPage &page = makePage();
    int asked = 0;
    bool answer = false;
    // The gate captures both locals by reference, so setting answer later changes its reply
    // without installing it again.
    page.setVideoModeGate([&] {
        ++asked;
        return answer;
    });
    page.show();

    ui().videoMode->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(spy_->count(), 0) << "a refused gate changes nothing";
    EXPECT_TRUE(ui().offMode->isChecked());

    // A refusal blocks only the mode switch. The chosen path is still saved, and the later switch
    // to video finds it there.
    nextVideo_ = "/videos/sea.mp4";
    ui().chooseVideo->click(); // the video panel is hidden, but the handler is the same
    EXPECT_EQ(asked, 2);
    QJsonObject p = pageMonitorJson(kPageKeyP);
    EXPECT_EQ(p.value("mode").toString(), "off");
    EXPECT_EQ(p.value("video").toString(), "/videos/sea.mp4");

    answer = true;
    ui().videoMode->click();
    EXPECT_EQ(pageMonitorJson(kPageKeyP).value("mode").toString(), "video");
    EXPECT_TRUE(ui().videoPanel->isVisible());
    EXPECT_EQ(ui().videoFile->toolTip(), "/videos/sea.mp4");
    EXPECT_EQ(ui().summary->text(), "当前屏幕：动态壁纸「sea.mp4」。");
    EXPECT_TRUE(ui().removeVideo->isEnabled());
    // Removing the file empties the path but keeps the video mode.
    ui().removeVideo->click();
    p = pageMonitorJson(kPageKeyP);
    EXPECT_EQ(p.value("video").toString(), "");
    EXPECT_EQ(p.value("mode").toString(), "video");
    EXPECT_EQ(ui().videoFile->toolTip(), "(未选择)");
}

TEST_F(WallpaperPageTest, LegacyMonitorOffersTwoWaysOut)
{
    WallpaperConfig stored;
    MonitorWallpaper solid;
    // A legacy mode has no radio button of its own, so the page checks "off" and shows the legacy
    // panel with a read-only summary. Picking static there replaces the stored mode and hides the
    // panel.
    solid.mode = MonitorWallpaper::LegacySolid;
    stored.monitors.insert(kPageKeyP, solid);
    ASSERT_TRUE(stored.save());
    makePage().show();
    EXPECT_TRUE(ui().legacyPanel->isVisible());
    EXPECT_TRUE(ui().offMode->isChecked());
    EXPECT_TRUE(ui().legacyLabel->text().contains("「纯色」"));
    EXPECT_EQ(ui().summary->text(), "当前屏幕：旧版纯色/渐变（只读）。");
    ui().legacyStatic->click();
    EXPECT_EQ(pageMonitorJson(kPageKeyP).value("mode").toString(), "static");
    EXPECT_FALSE(ui().legacyPanel->isVisible());
}

TEST_F(WallpaperPageTest, SliderBurstSavesOnceAfterItComesToRest)
{
    makePage().show();
    // The labels follow at once, but saving waits for a pause, so the count is still 0 before the
    // event loop runs. Dim and blur share that one save, with dim 50 written as 0.5.
    for (int v : {10, 20, 30, 40, 50}) {
        ui().dim->setValue(v);
    }
    ui().blur->setValue(12);
    EXPECT_EQ(ui().dimValue->text(), "50%");
    EXPECT_EQ(ui().blurValue->text(), "12");
    EXPECT_EQ(spy_->count(), 0);
    // wait() returns at the first signal, so the long limit costs time only on failure. The later
    // 400 ms wait catches a second save.
    ASSERT_TRUE(spy_->wait(60000));
    EXPECT_EQ(spy_->count(), 1);
    EXPECT_DOUBLE_EQ(pageDocument().value("dim").toDouble(), 0.5);
    EXPECT_EQ(pageDocument().value("blur").toInt(), 12);
    EXPECT_FALSE(spy_->wait(400)) << "one save per burst";
}

TEST_F(WallpaperPageTest, MapPlacesMonitorsAndPicksOneByClick)
{
    WallpaperPage &page = makePage();
    page.show();
    WallpaperMonitorMap *map = ui().map;
    map->setFixedSize(336, 100);
    // Union 3200 x 1080 in 320 x 84: m = 84 / 1080.
    EXPECT_EQ(map->monitorRect(0), QRect(43, 8, 149, 84));
    EXPECT_EQ(map->monitorRect(1), QRect(192, 8, 100, 80));
    EXPECT_EQ(map->monitorRect(2), QRect());

    // The point (240, 40) lies inside S's box. The later (5, 5) lies left of and above P's box, so
    // the selection stays. Selecting alone saves nothing.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, QPoint(240, 40));
    EXPECT_EQ(page.selectedKey(), kPageKeyS);
    EXPECT_EQ(ui().status->text(), "<b>Panel S</b><br><span style='color:#6B7280'>1280×1024 · 跟随 Windows</span>");
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(page.selectedKey(), kPageKeyS) << "a click beside the monitors picks none";
    EXPECT_EQ(spy_->count(), 0);
    ASSERT_TRUE(map->grab().save(testShotPath("wallpaper-monitor-map"), "PNG"));

    // A tiny monitor keeps the minimum box.
    WallpaperMonitorMap tiny;
    tiny.resize(336, 100);
    // At 320 / 10010 the small monitor would be under one pixel wide, so the 24 x 18 minimum
    // applies.
    tiny.setEntries({{"big", QRect(0, 0, 10000, 1000), true}, {"small", QRect(10000, 0, 10, 10), false}});
    EXPECT_EQ(tiny.monitorRect(1).size(), QSize(24, 18));
}

TEST_F(WallpaperPageTest, NarrowPageStacksItsGroupsAndFailedSaveIsShown)
{
    WallpaperPage &page = makePage();
    page.show();
    // Side by side, the appearance group starts above the monitor group's bottom edge; stacked, it
    // starts below it. Events are processed after the resize so that the new layout is in place
    // before it is measured.
    EXPECT_LT(ui().appearanceGroup->geometry().top(), ui().monitorGroup->geometry().bottom());
    page.resize(500, 900);
    QCoreApplication::processEvents();
    EXPECT_GT(ui().appearanceGroup->geometry().top(), ui().monitorGroup->geometry().bottom());

    // A plain file takes the place of the config folder, so the path cannot be created and the
    // save must fail. The page then emits no changed signal and shows the error in the summary.
    dvtest::removeTree(QFileInfo(wallpaperConfigPath()).absolutePath().toStdString());
    ASSERT_TRUE(dvtest::writeFile(QFileInfo(wallpaperConfigPath()).absolutePath().toStdString(), "x"));
    ui().shuffle->setChecked(true); // the static panel is hidden; the handler still runs
    EXPECT_EQ(spy_->count(), 0);
    EXPECT_EQ(ui().summary->text(), QStringLiteral("保存失败：无法写入 ") + wallpaperConfigPath());
    EXPECT_TRUE(page.config().monitors.value(kPageKeyP).shuffle) << "the page keeps its edit";
}

} // namespace
