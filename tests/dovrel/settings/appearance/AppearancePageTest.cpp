// The appearance page with a fake theme catalogue, and the hosted wallpaper
// and file-type pages: box colours and borders, the online theme list and its
// buttons, status line, removal, the wallpaper page's rebuild, scale, gate
// and refresh event, and the file-type reload per visit.
#include "../SettingsTestSupport.h"
#include "../stores/TestThemeInfo.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/theme/BoxPalettes.h"
#include "dovrel/core/theme/ThemeFiles.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "dovrel/core/ui/ColorBtn.h"
#include "dovrel/settings/appearance/ThemeCatalogue.h"
#include "dovrel/settings/hosted/FileTypesPage.h"
#include "dovrel/wallpaper/WallpaperPage.h"
#include "dovrel/settings/SettingsHelpers.h"

#include "support/ModalAnswerer.h"

#include <QDir>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Calls that the page made, answered by the test when it wants.
struct AppearanceFakeCalls {
    // Empty until the page asks for the list, so the tests test it as a bool to see whether a
    // fetch has arrived. The arguments are success, the themes and an error text; a failed answer
    // passes an empty list.
    std::function<void(bool, const QVector<theme_store::ThemeInfo> &, const QString &)> listDone;
    // Takes the steps done and the total: a call with 1 and 3 shows as "1/3" in the status line.
    std::function<void(int, int)> progress;
    std::function<void(bool, const QString &)> downloadDone;
    // Theme ids in the order they were requested, so a test can prove that a second click started
    // nothing.
    QStringList downloads;
    int lists = 0;
};

// The page gets its catalogue from a factory, so the test never holds the fake object and reaches
// its calls through this pointer. It points into the running fixture: SetUp sets it before a
// window can open, and TearDown clears it.
AppearanceFakeCalls *g_appearanceCalls = nullptr;

// Never answers by itself: it stores the callbacks and returns at once, which leaves the page in
// its waiting state until the test calls one. A later request overwrites the callback of an
// earlier one, so a test that needs both must keep the first.
class AppearanceFakeCatalogue : public IThemeCatalogue {
public:
    void listThemes(std::function<void(bool, const QVector<theme_store::ThemeInfo> &, const QString &)> done) override
    {
        ++g_appearanceCalls->lists;
        g_appearanceCalls->listDone = std::move(done);
    }
    void downloadTheme(const theme_store::ThemeInfo &theme, std::function<void(int, int)> progress,
                       std::function<void(bool, const QString &)> finished) override
    {
        g_appearanceCalls->downloads << theme.id;
        g_appearanceCalls->progress = std::move(progress);
        g_appearanceCalls->downloadDone = std::move(finished);
    }
};


// Writes an installed theme with an install record of `version` (none when empty).
void installAppearanceTheme(const QString &id, const QString &version)
{
    // The folder name is the theme id, the same lookup the removal test uses to check that the
    // folder has gone.
    const QString dir = theme_store::themeDir(id);
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/theme.json"));
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // theme half written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"box": {"color": "#204060"}})");
    file.close();
    // Without the record the theme counts as installed with no known version. The "plain" case
    // relies on this: the page offers to use it and not to update it, even with 3.0 online.
    if (!version.isEmpty()) {
        QFile record(dir + QStringLiteral("/.server.json"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(QStringLiteral("{\"version\": \"%1\"}").arg(version).toUtf8());
    }
}

// Read when a message box appears, not when the answerer is made, so it can change between two
// dialogs. It keeps its value from test to test, so each test that expects a question sets it
// first.
QMessageBox::StandardButton g_appearanceAnswer = QMessageBox::No;

// Builds the callback for ModalAnswerer. Widgets that are not message boxes, and boxes that lack
// the chosen button, are left untouched.
dvtest::ModalAnswerer::Answer appearanceMessageAnswer()
{
    return [](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            if (QAbstractButton *button = box->button(g_appearanceAnswer)) {
                button->click();
            }
        }
    };
}

// Stands in for the desktop host so that a test can see what the settings window sends to it. It
// has no desktop window to offer, which is the state in which the GPU gate has to ask the user.
class AppearanceRecordingHost : public IHostWindow {
public:
    class Receiver : public QWidget {
    public:
        QList<int> events;
        bool event(QEvent *e) override
        {
            // Qt's own events, such as show or paint, lie below QEvent::User (1000). Filtering
            // them out lets a test compare the whole list with the one application event it
            // expects.
            if (e->type() >= QEvent::User) {
                events << e->type();
            }
            // Recording does not consume the event; normal widget handling still runs.
            return QWidget::event(e);
        }
    };
    QWidget *widget() override { return &receiver; }
    IDesktopWindow *desktopWindow() override { return nullptr; }
    void RequestReattach() override {}
    Receiver receiver;
};

QStringList g_appearanceRestarts;
// Takes the place of the real process start, so a confirmed restart leaves a line of text and no
// second program. Returning true reports a successful start to the caller.
bool appearanceRestartRecorder(const QString &program, const QStringList &args)
{
    g_appearanceRestarts << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    return true;
}

// Gives each test a fresh record of calls, the fake catalogue and a default theme on disk. The
// globals it installs outlive a single test, so what SetUp or a test body sets is undone in
// TearDown.
class AppearancePageTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        calls_ = AppearanceFakeCalls();
        g_appearanceCalls = &calls_;
        // Must be in place before a window opens, or the page would fetch through another
        // catalogue and the callbacks would stay empty.
        setThemeCatalogueFactory([] { return std::make_unique<AppearanceFakeCatalogue>(); });
        // The built-in theme needs a folder of its own, because removing the active theme switches
        // to "default". An empty JSON object is enough for its file.
        QDir().mkpath(themesDir() + QStringLiteral("/default"));
        QFile def(themesDir() + QStringLiteral("/default/theme.json"));
        def.open(QIODevice::WriteOnly);
        def.write("{}");
    }

    void TearDown() override
    {
        // These hooks are global, and the fake and the host belong to the test that has just
        // ended. They are reset before the base class tears down, so later code does not reach the
        // dead objects.
        setThemeCatalogueFactory(nullptr);
        setHostWindow(nullptr);
        setRestartStarter(nullptr);
        g_appearanceCalls = nullptr;
        settingstest::SettingsCentreTest::TearDown();
    }

    // The tests work on the window after exec() has returned, so they depend on it coming back
    // with the window still alive.
    BoxSettingsDlg *open()
    {
        BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
        dlg->exec();
        return dlg;
    }

    // Opens the window and answers its first catalogue fetch with `list`.
    BoxSettingsDlg *openWithThemes(const QVector<theme_store::ThemeInfo> &list)
    {
        BoxSettingsDlg *dlg = open();
        // The fetch may start some time after the window opens, hence the wait. EXPECT is used
        // since ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([this] { return bool(calls_.listDone); }, 60000));
        calls_.listDone(true, list, QString());
        return dlg;
    }

    // Matches on the id kept in Qt::UserRole, since the visible text changes with the language. An
    // id that is not in the list leaves the selection as it was, without a failure.
    void select(BoxSettingsDlg *dlg, const QString &id)
    {
        for (int i = 0; i < dlg->themeList->count(); ++i) {
            if (dlg->themeList->item(i)->data(Qt::UserRole).toString() == id) {
                dlg->themeList->setCurrentRow(i);
            }
        }
    }

    AppearanceFakeCalls calls_;
};

TEST_F(AppearancePageTest, BoxBackgroundColourFromIndexOrTheme)
{
    CDataConfig *config = dataConfig();
    QColor themeColour = ThemeManager::instance().theme().box.color;
    // Transparency is a percentage and alpha its complement: 255 * (100 - 65) / 100 = 89.25,
    // stored as 89.
    themeColour.setAlpha(89);
    EXPECT_EQ(boxBackgroundColor(), themeColour); // fresh file: theme colour at transparency 65

    struct Case {
        int index;
        int trans;
        QColor expected;
    };
    // Indexes 99 and -4 lie outside the palette and must still give a fixed colour, not the
    // theme's. The transparencies cover both ends and the middle: 0 gives alpha 255, 65 gives 89
    // and 100 gives 0.
    const Case cases[] = {
        {99, 65, QColor(0x87, 0x57, 0xA0, 89)}, {-4, 0, QColor(0, 0, 0, 255)}, {3, 100, QColor(0xFF, 0xF0, 0x02, 0)}};
    for (const Case &c : cases) {
        config->setValue(QStringLiteral("box/color-index"), c.index);
        config->setValue(QStringLiteral("box/color-trans"), c.trans);
        EXPECT_EQ(boxBackgroundColor(), c.expected) << c.index;
    }
    config->setValue(QStringLiteral("box/color-index"), 99);
    BoxSettingsDlg *dlg = open();
    for (ColorBtn *swatch : dlg->backgroundSwatches) {
        EXPECT_FALSE(swatch->selected); // an out-of-range index selects none
    }
}

TEST_F(AppearancePageTest, StoredBorderColourOutsideThePaletteIsInsertedOnce)
{
    BoxBorder border;
    border.color = QColor(0x12, 0x34, 0x56);
    border.width = 4;
    border.trans = 20;
    dataConfig()->SetBoxBorder(border);
    // The second round is the real check. The stored colour is inserted at the front and brings
    // the count to 17; inserting it again on the next opening would make 18.
    for (int round = 0; round < 2; ++round) {
        BoxSettingsDlg *dlg = open();
        ASSERT_EQ(dlg->borderSwatches.size(), 17);
        EXPECT_TRUE(dlg->borderSwatches.at(0)->selected);
        EXPECT_EQ(borderPalette().at(0), QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(dlg->borderWidthSlider->value(), 4);
        EXPECT_EQ(dlg->borderTransLabel->text(), QStringLiteral("透明度: 20%"));
    }
}

TEST_F(AppearancePageTest, SlidersAndSwatchesWriteTheirKeys)
{
    CDataConfig *config = dataConfig();
    BoxSettingsDlg *dlg = open();
    // The spies are attached after the window is built, so signals from loading the stored values
    // are not counted.
    QSignalSpy colourSpy(config, &CDataConfig::envBoxColorChanged);
    QSignalSpy borderSpy(config, &CDataConfig::envBoxBorderChanged);
    EXPECT_FALSE(config->HasBoxColorIndex());

    // Moving the transparency slider alone also stores a colour index. From then on the background
    // has an explicit colour setting, which a fresh file lacks.
    dlg->backgroundTransSlider->setValue(40);
    EXPECT_EQ(config->value(QStringLiteral("box/color-trans")).toInt(), 40);
    EXPECT_TRUE(config->HasBoxColorIndex());
    EXPECT_EQ(dlg->backgroundTransLabel->text(), QStringLiteral("透明度: 40%"));
    QTest::mouseClick(dlg->backgroundSwatches.at(5), Qt::LeftButton);
    EXPECT_EQ(config->value(QStringLiteral("box/color-index")).toInt(), 5);
    EXPECT_TRUE(dlg->backgroundSwatches.at(5)->selected);
    EXPECT_FALSE(dlg->backgroundSwatches.at(0)->selected);
    // One signal for the slider and one for the swatch: a single user action must not announce the
    // change twice.
    EXPECT_EQ(colourSpy.count(), 2);
    // Combines both settings: the colour of swatch 5 with the transparency of 40 set before it,
    // 255 * 60 / 100 = 153.
    EXPECT_EQ(boxBackgroundColor(), QColor(0x22, 0xAE, 0x35, 153));

    // Width 0 and transparency 100 are the limits where a value could be mistaken for "not set";
    // both must be stored as given.
    dlg->borderWidthSlider->setValue(0);
    dlg->borderTransSlider->setValue(100);
    QTest::mouseClick(dlg->borderSwatches.at(4), Qt::LeftButton);
    BoxBorder stored;
    config->GetBoxBorder(stored);
    EXPECT_EQ(stored.width, 0);
    EXPECT_EQ(stored.trans, 100);
    EXPECT_EQ(stored.color, QColor(Qt::white));
    EXPECT_EQ(dlg->borderWidthLabel->text(), QStringLiteral("粗细: 0 px"));
    // Three changes need at least three signals; the test leaves room for more.
    EXPECT_GE(borderSpy.count(), 3);
    EXPECT_EQ(config->GetBoxBorderColor().alpha(), 0);
    dlg->navList->setCurrentItem(dlg->appearanceNavItem);
    auto *area = qobject_cast<QScrollArea *>(dlg->pages->currentWidget());
    ASSERT_TRUE(area);
    // The border controls may lie below the visible part of the page, so they are scrolled into
    // view before the picture is taken.
    area->ensureWidgetVisible(dlg->borderTransSlider);
    EXPECT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-appearance-page")));
}

TEST_F(AppearancePageTest, CatalogueShowsDefaultFirstAndButtonTextsByState)
{
    installAppearanceTheme(QStringLiteral("old"), QStringLiteral("1.1"));
    // Chosen to tell number order from text order. As numbers 1.10 is newer than 1.2, so no update
    // is offered; compared as text, "1.10" would sort before "1.2" and look outdated.
    installAppearanceTheme(QStringLiteral("newer"), QStringLiteral("1.10"));
    installAppearanceTheme(QStringLiteral("plain"), QString());
    BoxSettingsDlg *dlg = openWithThemes({testThemeInfo("fresh", "1.0"), testThemeInfo("old", "1.2"),
                                          testThemeInfo("default", ""), testThemeInfo("newer", "1.2"),
                                          testThemeInfo("plain", "3.0")});
    ASSERT_EQ(dlg->themeList->count(), 5);
    // The catalogue answer has "default" in third place, so the page itself moves it to the top.
    // The others keep their order, which puts "fresh" at row 1.
    EXPECT_EQ(dlg->themeList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("default"));
    EXPECT_EQ(dlg->themeStatus->text(), QStringLiteral("有 1 套主题可更新，选中后点「更新」。"));
    struct Case {
        const char *id;
        const char *button;
        bool removable;
    };
    // Covers the install states in turn: not installed, installed and older (1.1 against 1.2),
    // installed and newer, and installed without a record. Only "old" is an update, which agrees
    // with the count of 1 in the status line.
    const Case cases[] = {{"fresh", "下载并使用", false}, {"old", "更新", true}, {"newer", "使用", true},
                          {"plain", "使用", true}};
    for (const Case &c : cases) {
        select(dlg, QString::fromLatin1(c.id));
        EXPECT_EQ(dlg->downloadButton->text(), QString::fromUtf8(c.button)) << c.id;
        EXPECT_EQ(dlg->deleteButton->isEnabled(), c.removable) << c.id;
    }
    EXPECT_TRUE(dlg->themeList->item(1)->toolTip().contains(QStringLiteral("线上版本：1.0")));

    // "使用" for 1.2 online against 1.10 installed: applied without download.
    select(dlg, QStringLiteral("newer"));
    dlg->ApplySelectedOnlineTheme();
    EXPECT_TRUE(calls_.downloads.isEmpty());
    EXPECT_EQ(ThemeManager::instance().activeName(), QStringLiteral("newer"));
    EXPECT_EQ(dlg->themeStatus->text(), QStringLiteral("已应用主题「Theme newer」。"));
    dlg->navList->setCurrentItem(dlg->appearanceNavItem);
    EXPECT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-appearance-themes")));
}

TEST_F(AppearancePageTest, DownloadBusyBlocksDoubleClickAndStatusFollowsLanguage)
{
    BoxSettingsDlg *dlg = openWithThemes({testThemeInfo("fresh", "1.0")});
    select(dlg, QStringLiteral("fresh"));
    dlg->ApplySelectedOnlineTheme();
    ASSERT_EQ(calls_.downloads, QStringList({"fresh"}));
    EXPECT_FALSE(dlg->downloadButton->isEnabled());
    EXPECT_FALSE(dlg->refreshButton->isEnabled());
    QListWidgetItem *item = dlg->themeList->currentItem();
    // The click goes to the viewport, whose coordinates visualItemRect uses, so it lands on the
    // item itself.
    const QRect rect = dlg->themeList->visualItemRect(item);
    QTest::mouseDClick(dlg->themeList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_EQ(calls_.downloads.size(), 1);

    calls_.progress(1, 3);
    EXPECT_EQ(dlg->themeStatus->text(), QStringLiteral("正在下载「Theme fresh」… 1/3"));
    // The page has to rebuild the progress text from the theme name and the two numbers, as no new
    // progress call comes after the switch.
    ASSERT_TRUE(switchToEnglish());
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->themeStatus->text(), QStringLiteral("Downloading \"Theme fresh\"... 1/3"));

    // A failed switch after the download keeps its own message.
    calls_.downloadDone(true, QString());
    // The download reported success, but the fake wrote no files, so there is no theme to switch
    // to. The page must still leave its busy state, or the buttons would stay disabled.
    EXPECT_FALSE(dlg->themeBusy);
    EXPECT_TRUE(dlg->themeStatus->text().startsWith(QStringLiteral("Failed to switch theme: "))) <<
        dlg->themeStatus->text().toStdString();

    // Cleared so that the next check proves a new request and does not pass on the callback left
    // from the first fetch.
    calls_.listDone = nullptr;
    dlg->RefreshOnlineThemes();
    ASSERT_TRUE(bool(calls_.listDone));
    calls_.listDone(false, {}, QStringLiteral("offline"));
    EXPECT_EQ(dlg->themeList->count(), 1); // the list stays
    // The status says it in words: the transport's text stays in the log.
    EXPECT_EQ(dlg->themeStatus->text(),
              QStringLiteral("Cannot reach the theme server; only the built-in theme is available for now. Check the "
                             "network connection, then click \"Refresh list\" to try again."));
}

TEST_F(AppearancePageTest, AnUnreachableCatalogueSaysSoInWordsAndKeepsTheBuiltInTheme)
{
    BoxSettingsDlg *dlg = open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return bool(calls_.listDone); }, 60000));
    // The error text holds an address on purpose, so the check below can show that none of it
    // reaches the status line.
    calls_.listDone(false, {}, QStringLiteral("Connection refused (http://127.0.0.1:1/themes/index.json)"));
    EXPECT_EQ(dlg->themeStatus->text(),
              QStringLiteral("无法连接主题服务器，暂时只能使用内置主题。请检查网络连接后点「刷新列表」重试。"));
    EXPECT_FALSE(dlg->themeStatus->text().contains(QStringLiteral("http")));
    // No list was ever received, so the page supplies this entry itself. It carries the id
    // "default" like a normal one, which is why the button offers to use it.
    ASSERT_EQ(dlg->themeList->count(), 1);
    EXPECT_EQ(dlg->themeList->item(0)->text(), QStringLiteral("默认主题（内置）"));
    EXPECT_EQ(dlg->themeList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("default"));
    EXPECT_TRUE(dlg->refreshButton->isEnabled());
    EXPECT_TRUE(dlg->downloadButton->isEnabled());
    EXPECT_EQ(dlg->downloadButton->text(), QStringLiteral("使用"));
    EXPECT_FALSE(dlg->deleteButton->isEnabled()); // the built-in theme cannot be removed
    dlg->navList->setCurrentItem(dlg->appearanceNavItem);
    auto *area = qobject_cast<QScrollArea *>(dlg->pages->currentWidget());
    ASSERT_TRUE(area);
    area->ensureWidgetVisible(dlg->themeStatus);
    QApplication::processEvents();
    EXPECT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-appearance-themes-offline")));

    // The retry: the list asks again and a good answer replaces the built-in stand-in.
    calls_.listDone = nullptr;
    dlg->refreshButton->click();
    ASSERT_TRUE(bool(calls_.listDone));
    calls_.listDone(true, {testThemeInfo("fresh", "1.0")}, QString());
    // The answer replaces the list and is not added to it: the built-in entry goes, since this
    // answer does not contain "default".
    ASSERT_EQ(dlg->themeList->count(), 1);
    EXPECT_EQ(dlg->themeList->item(0)->text(), QStringLiteral("Theme fresh"));
    EXPECT_TRUE(dlg->themeStatus->text().isEmpty());
}

TEST_F(AppearancePageTest, TheEnglishColourTitleShowsItsAmpersand)
{
    // Switched before the window opens, so the title is built in English from the start and not
    // through a later language change.
    ASSERT_TRUE(switchToEnglish());
    BoxSettingsDlg *dlg = open();
    // "&&" paints one "&"; a single one would underline the next letter instead.
    EXPECT_EQ(dlg->colorGroup->title(), QStringLiteral("Background && Border"));
    EXPECT_TRUE(QKeySequence::mnemonic(dlg->colorGroup->title()).isEmpty());
    dlg->navList->setCurrentItem(dlg->appearanceNavItem);
    QApplication::processEvents();
    EXPECT_TRUE(settingstest::saveTestShot(dlg->colorGroup, QStringLiteral("settings-appearance-colour-title-en")));
}

TEST_F(AppearancePageTest, CompletionAfterTheWindowIsGoneDoesNothing)
{
    BoxSettingsDlg *dlg = open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return bool(calls_.listDone); }, 60000));
    // The fake still holds the page's callback, as it would when a reply arrives after the user
    // has closed the window. The callback has to notice that the window is gone before it touches
    // any widget.
    delete dlg;
    calls_.listDone(true, {testThemeInfo("fresh", "1.0")}, QString());
    // There is no state left to compare; reaching this point without a crash is the result.
    SUCCEED();
}

TEST_F(AppearancePageTest, RemovingTheActiveThemeSwitchesToDefaultFirst)
{
    installAppearanceTheme(QStringLiteral("dusk"), QStringLiteral("1.0"));
    // Makes the theme active before the window opens, so the removal meets a theme that is in use.
    ASSERT_TRUE(ThemeManager::instance().switchTheme(QStringLiteral("dusk")));
    BoxSettingsDlg *dlg = openWithThemes({testThemeInfo("dusk", "1.0")});
    select(dlg, QStringLiteral("dusk"));
    g_appearanceAnswer = QMessageBox::Yes;
    {
        // The answerer is confined to this block, so it handles the dialogs of the removal and
        // nothing after it. The title list also proves that the user was asked exactly once.
        dvtest::ModalAnswerer answerer(appearanceMessageAnswer(), dvtest::ModalAnswerer::closeMenu());
        dlg->DeleteSelectedTheme();
        EXPECT_EQ(answerer.dialogTitles(), QStringList({"删除主题"}));
    }
    EXPECT_EQ(ThemeManager::instance().activeName(), QStringLiteral("default"));
    EXPECT_FALSE(QFileInfo::exists(theme_store::themeDir("dusk")));
    EXPECT_EQ(dlg->themeStatus->text(), QStringLiteral("已删除主题「Theme dusk」。"));
}

TEST_F(AppearancePageTest, RemovingAThemeNamedDotDotIsRefused)
{
    // A theme ".." would name the data folder itself: make it look installed.
    QFile marker(theme_store::themesRoot() + QStringLiteral("/../theme.json"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("{}");
    marker.close();
    BoxSettingsDlg *dlg = openWithThemes({testThemeInfo("..", "1.0")});
    select(dlg, QStringLiteral(".."));
    g_appearanceAnswer = QMessageBox::Yes;
    {
        dvtest::ModalAnswerer answerer(appearanceMessageAnswer(), dvtest::ModalAnswerer::closeMenu());
        dlg->DeleteSelectedTheme();
    }
    // The marker sits in the folder that ".." resolves to, so its survival shows that the parent
    // was not deleted. The user had confirmed the removal, which means the refusal comes from the
    // code behind the question.
    EXPECT_TRUE(QFileInfo::exists(marker.fileName()));
    EXPECT_TRUE(QFileInfo::exists(themesDir() + QStringLiteral("/default/theme.json")));
    EXPECT_EQ(dlg->themeStatus->text(), QStringLiteral("删除失败：目录被占用或没有写入权限"));
}

TEST_F(AppearancePageTest, WallpaperPageRebuiltGatedAndForwarded)
{
    AppearanceRecordingHost host;
    setHostWindow(&host);
    BoxSettingsDlg *dlg = open();
    // A QPointer turns null when its object is deleted. That lets the test tell a page that was
    // really destroyed from one that was merely hidden or swapped out.
    QPointer<WallpaperPage> first = dlg->wallpaperPage;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->scale(), dlg->scale);

    emit first->changed();
    // Lets a posted event reach the receiver before its list is read. The exact comparison also
    // shows that one change gives one event.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.receiver.events, QList<int>({2003}));

    // Changing the language makes the window build a new wallpaper page, so code that keeps a
    // pointer to the page across a switch must expect it to go null.
    ASSERT_TRUE(switchToEnglish());
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isNull()); // replaced and deleted
    ASSERT_TRUE(dlg->wallpaperPage);

    // The recording host has no GPU layer: the gate asks.
    g_appearanceAnswer = QMessageBox::No;
    // Installed before the first question, so that even a wrong reaction to "No" would be recorded
    // and would not start a process.
    setRestartStarter(&appearanceRestartRecorder);
    g_appearanceRestarts.clear();
    {
        dvtest::ModalAnswerer answerer(appearanceMessageAnswer(), dvtest::ModalAnswerer::closeMenu());
        // Refusing returns false and starts nothing, so the caller knows that it cannot go on;
        // agreeing returns true and starts one restart.
        EXPECT_FALSE(dlg->EnsureGpuWallpaperLayer());
        EXPECT_EQ(answerer.dialogCount(), 1);
    }
    EXPECT_TRUE(g_appearanceRestarts.isEmpty());
    g_appearanceAnswer = QMessageBox::Yes;
    {
        dvtest::ModalAnswerer answerer(appearanceMessageAnswer(), dvtest::ModalAnswerer::closeMenu());
        EXPECT_TRUE(dlg->EnsureGpuWallpaperLayer());
    }
    ASSERT_EQ(g_appearanceRestarts.size(), 1);
    // The new process is told to wait for this one, by its process id. Just the end of the line is
    // compared, because the program path before it depends on where the test runs.
    EXPECT_TRUE(g_appearanceRestarts.at(0).endsWith(
        QStringLiteral(" --wait-for-pid=%1").arg(QCoreApplication::applicationPid())));
}

TEST_F(AppearancePageTest, ScalesOutsideTheRangeAreNotPassedOn)
{
    // One value on each side of the limit: at 96 dpi for scale 1, 384 dpi gives 4, which is
    // already too large, and 144 dpi gives 1.5, which is passed on.
    for (double dpi : {96.0 * 4, 96.0 * 1.5}) {
        BoxSettingsDlg *dlg = openAtDpi(dpi);
        // A scale of 4 or more is not clamped to the limit: the page falls back to 1.0.
        EXPECT_EQ(dlg->wallpaperPage->scale(), dlg->scale < 4 ? dlg->scale : 1.0) << dpi;
        delete dlg;
    }
}

TEST_F(AppearancePageTest, FileTypesReloadOncePerVisit)
{
    BoxSettingsDlg *dlg = open();
    ASSERT_TRUE(dlg->fileTypesPage);
    const int built = dlg->fileTypesPage->reloadCount();
    // Building the page loads it once, before the user has visited it, so the visits below count
    // from 1.
    EXPECT_EQ(built, 1);
    dlg->navList->setCurrentItem(dlg->fileTypesNavItem);
    EXPECT_EQ(dlg->fileTypesPage->reloadCount(), 2);
    dlg->navList->setCurrentItem(dlg->appearanceNavItem);
    // Leaving the page must not reload it; coming back does, which takes the count from 2 to 3.
    EXPECT_EQ(dlg->fileTypesPage->reloadCount(), 2);
    dlg->navList->setCurrentItem(dlg->fileTypesNavItem);
    EXPECT_EQ(dlg->fileTypesPage->reloadCount(), 3);
}

} // namespace
