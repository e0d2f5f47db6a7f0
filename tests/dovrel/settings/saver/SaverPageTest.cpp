// The screen-saver page on a real settings centre: the Windows-style switches,
// the web folder and its preview, the online presets and the program check.
#include "saver/SaverPageTestSupport.h"

#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/saver/SaverProgramConfig.h"
#include "dovrel/settings/saver/SystemSaverSettings.h"
#include "platform/registry/Registry.h"

#include "support/ChildProcess.h"
#include "support/ModalAnswerer.h"

#include <QCheckBox>
#include <QImage>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>

#include <gtest/gtest.h>

namespace saverpagetest {
namespace {

// The folder that saverPagePicker hands back. The page is given a plain function, which can hold
// no state of its own, so a test sets this global before it clicks the browse button. An empty
// string stands for a cancelled dialog.
QString g_saverPagePicked;
QString saverPagePicker(QWidget *, const QString &, const QString &)
{
    return g_saverPagePicked;
}

// Three presets: "a" downloaded, "ab" with a file missing, "c" not downloaded.
QVector<saver_store::Preset> saverPagePresets()
{
    saver_store::Preset a;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("极光");
    a.desc = QStringLiteral("北方的夜空");
    a.entry = QStringLiteral("index.html");
    // The sizes count as well as the names: the preset test writes files of exactly 10 and 20
    // bytes to make this preset complete. Change a size here and the byte counts there must
    // follow.
    a.files = {{QStringLiteral("index.html"), 10, QString()}, {QStringLiteral("app.js"), 20, QString()}};
    // A copy, so "ab" expects the same two files and sizes as "a", in a folder of its own.
    saver_store::Preset ab = a;
    ab.id = QStringLiteral("ab");
    ab.name = QStringLiteral("星河");
    ab.desc.clear();
    saver_store::Preset c = a;
    c.id = QStringLiteral("c");
    c.name = QStringLiteral("海浪");
    c.entry = QStringLiteral("main.html");
    c.files = {{QStringLiteral("main.html"), 5, QString()}};
    return {a, ab, c};
}

// A double-click on a row of the list as the window system gives it: press,
// release, double-click, release.
void saverPageDoubleClick(QListWidget *list, int row)
{
    QApplication::processEvents(); // the list lays its items out
    const QRect rect = list->visualItemRect(list->item(row));
    // A fatal assertion returns only from this helper; the calling test goes on, and its next
    // checks then fail as well.
    ASSERT_TRUE(rect.isValid());
    // This first press also makes the row current, even when the page ignores the double-click, so
    // a test that needs another row afterwards must select it again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Gives the row texts from top to bottom, with the state suffix the page adds to a name, so one
// comparison checks order, names and states together.
QStringList saverPageItemTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

TEST_F(SaverPageTest, WaitTimeFollowsTheStoredTimeOutAtItsEdges)
{
    // Stored seconds against shown minutes. Part minutes are dropped (119 gives 1), less than one
    // minute falls back to 10 (59 gives 10, not 0), and the top is 999: 59940 is exactly 999 * 60,
    // while 120000 would be 2000 and is cut to 999.
    const struct {
        const char *stored;
        int minutes;
    } cases[] = {{"30", 10}, {"59", 10}, {"60", 1}, {"119", 1}, {"120", 2}, {"600", 10}, {"59940", 999}, {"120000", 999}};
    for (const auto &c : cases) {
        // Stored before openPage because the page takes the value up while it is built. This test
        // sets no program path; with one, and no saver named yet, the build itself would store
        // 600, as the next test shows.
        dovrel::writeHkcuString(QStringLiteral("Control Panel\\Desktop"), QStringLiteral("ScreenSaveTimeOut"),
                                QLatin1String(c.stored));
        DeskSettingsDlg *page = openPage();
        EXPECT_EQ(page->saverWaitSpin->value(), c.minutes) << c.stored;
        EXPECT_EQ(page->saverWaitSpin->suffix(), QStringLiteral(" 分钟"));
        EXPECT_NE(page->saverWaitLabel, nullptr);
        // Building the page wrote nothing over what was stored.
        EXPECT_EQ(desktopValue("ScreenSaveTimeOut"), QLatin1String(c.stored));
    }
    DeskSettingsDlg *page = openPage();
    // The last case left the box at 999, so 1 is set first: a spin box signals only a real change,
    // and setting 999 at once would prove nothing about storing it. Minutes go back as seconds, 1
    // as 60 and 999 as 59940.
    page->saverWaitSpin->setValue(1);
    EXPECT_EQ(desktopValue("ScreenSaveTimeOut"), QStringLiteral("60"));
    page->saverWaitSpin->setValue(999);
    EXPECT_EQ(desktopValue("ScreenSaveTimeOut"), QStringLiteral("59940"));
    // One click stores "0", so the box was ticked when the page opened. The value is written with
    // the click itself; there is no separate apply step.
    page->saverLogonBox->click();
    EXPECT_EQ(desktopValue("ScreenSaverIsSecure"), QStringLiteral("0"));
    page->saverEnableBox->click();
    EXPECT_EQ(desktopValue("ScreenSaveActive"), QStringLiteral("0"));
}

TEST_F(SaverPageTest, FirstBuildNamesTheLocatedProgramOnlyWhenNoneIsNamed)
{
    fakeProgram().path = makeFakeSaver(QString::fromStdString(env().path("runs.log")));
    // Switched off beforehand, so that the "1" found below can only come from the page's first
    // build and not from a value that was already there.
    dovrel::writeHkcuString(QStringLiteral("Control Panel\\Desktop"), QStringLiteral("ScreenSaveActive"),
                            QStringLiteral("0"));
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(desktopValue("SCRNSAVE.EXE"), fakeProgram().path);
    EXPECT_EQ(desktopValue("ScreenSaveActive"), QStringLiteral("1"));
    EXPECT_EQ(desktopValue("ScreenSaveTimeOut"), QStringLiteral("600"));
    EXPECT_EQ(desktopValue("ScreenSaverIsSecure"), QStringLiteral("1"));
    // The page shows what it configured.
    EXPECT_TRUE(page->saverEnableBox->isChecked());
    // The 600 seconds the build has just stored, shown as 600 / 60 minutes. The widgets must be
    // filled after the defaults are written, or the page would show the older state.
    EXPECT_EQ(page->saverWaitSpin->value(), 10);
    EXPECT_TRUE(page->saverLogonBox->isChecked());

    // Another program already named, switched off: nothing is changed.
    dovrel::writeHkcuString(QStringLiteral("Control Panel\\Desktop"), QStringLiteral("SCRNSAVE.EXE"),
                            QStringLiteral("/opt/other/saver"));
    // The fake program can still be located at this point. What holds the page back is the name
    // already stored, so both that name and the user's "off" must survive the second build.
    dovrel::writeHkcuString(QStringLiteral("Control Panel\\Desktop"), QStringLiteral("ScreenSaveActive"),
                            QStringLiteral("0"));
    page = openPage();
    EXPECT_EQ(desktopValue("SCRNSAVE.EXE"), QStringLiteral("/opt/other/saver"));
    EXPECT_FALSE(page->saverEnableBox->isChecked());
}

TEST_F(SaverPageTest, VersionLabelReadsTheBuiltProgramsFileVersion)
{
    // The real version reader; only where the program lies is given (the test
    // program does not sit beside it).
    resetSaverProgramAccess();
    const QString program = QString::fromStdString(dvtest::builtProgram("Glimra"));
    // The path is captured by value because the stored function is called later, while the page is
    // built. The other access functions stay as the reset left them.
    saverProgramAccess().locateProgram = [program] { return program; };
    const QString version = saver_store::programFileVersion(program);
    // Three dots mean a version of four parts. An empty result would have none and stop the test
    // here, before an empty label could match an empty version.
    ASSERT_EQ(version.count(QLatin1Char('.')), 3) << version.toStdString();
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(desktopValue("SCRNSAVE.EXE"), program);
    EXPECT_EQ(page->saverProgramVersionLabel->text(), version);
}

TEST_F(SaverPageTest, WebFolderEditsWriteOnlyChangesAndClearThePreset)
{
    dovrel::SaverProgramConfig config;
    config.webRoot = QStringLiteral("/srv/pages");
    config.presetId = QStringLiteral("a");
    // Stored as off, so the unticked box below shows that the page read the value, and the click
    // at the end has to turn it on.
    config.keepDisplayOn = false;
    config.write();
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->webFolderEdit->text(), QStringLiteral("/srv/pages"));
    EXPECT_EQ(page->webFolderEdit->placeholderText(), QStringLiteral("留空 = 内置极光时钟页面"));
    EXPECT_FALSE(page->saverKeepDisplayBox->isChecked());

    const std::string hive = platform::Registry::hiveFilePath(platform::Hive::CurrentUser);
    // The whole hive file is kept for comparison, so a change to any value of the user's hive
    // would show, not only one to WebRoot.
    const std::string before = dvtest::readFile(hive);
    page->webFolderEdit->setText(QStringLiteral("  /srv/pages "));
    // QLineEdit::setText does not emit editingFinished, so the test calls the handler itself. The
    // spaces around the path are ignored in the comparison with the stored folder.
    page->onWebFolderEdited();
    EXPECT_EQ(dvtest::readFile(hive), before); // the same folder writes nothing
    EXPECT_EQ(saverValue("PresetId"), QStringLiteral("a"));

    page->webFolderEdit->setText(QStringLiteral("/srv/other"));
    // A really different folder is stored and the preset id emptied with it. If "a" stayed, the id
    // would go on naming that preset as current, since it counts before the web folder.
    page->onWebFolderEdited();
    EXPECT_EQ(saverValue("WebRoot"), QStringLiteral("/srv/other"));
    EXPECT_EQ(saverValue("PresetId"), QString());

    DeskSettingsDlg::setFolderPicker(&saverPagePicker);
    // The trailing slash is there to show that a picked folder is stored as it was given; only the
    // comparison decides whether anything is written.
    g_saverPagePicked = QStringLiteral("/srv/picked/");
    page->browseWebButton->click();
    EXPECT_EQ(page->webFolderEdit->text(), QStringLiteral("/srv/picked/"));
    EXPECT_EQ(saverValue("WebRoot"), QStringLiteral("/srv/picked/"));
    g_saverPagePicked.clear(); // cancelled: nothing changes
    page->browseWebButton->click();
    EXPECT_EQ(saverValue("WebRoot"), QStringLiteral("/srv/picked/"));

    page->saverKeepDisplayBox->click();
    EXPECT_TRUE(dovrel::SaverProgramConfig::read().keepDisplayOn);
    // Ticking the box must leave the other values of the program's configuration alone. The
    // configuration is read again here, so this checks what is stored and not what the page
    // remembers.
    EXPECT_EQ(dovrel::SaverProgramConfig::read().webRoot, QStringLiteral("/srv/picked/"));
}

TEST_F(SaverPageTest, PreviewIsRefusedWithoutProgramOrPageAndOtherwiseStartsSlashS)
{
    const QString log = QString::fromStdString(env().path("runs.log"));
    {
        // No program path has been set yet, so the refusal comes from the missing program, before
        // any web folder matters.
        DeskSettingsDlg *page = openPage();
        dvtest::ModalAnswerer boxes;
        page->previewSaverButton->click();
        ASSERT_EQ(boxes.dialogCount(), 1);
        EXPECT_EQ(boxes.dialogTexts().at(0), QStringLiteral("没有找到 Dovrel 屏保程序。"));
    }
    fakeProgram().path = makeFakeSaver(log);
    const QString web = QString::fromStdString(env().path("web"));
    // The folder is made but stays empty. The message is therefore caused by the missing start
    // page and names the folder that was searched.
    QDir().mkpath(web);
    dovrel::SaverProgramConfig config;
    config.webRoot = web;
    config.startPage = QStringLiteral("start.html");
    config.write();
    DeskSettingsDlg *page = openPage();
    {
        dvtest::ModalAnswerer boxes;
        page->previewSaverButton->click();
        ASSERT_EQ(boxes.dialogCount(), 1);
        EXPECT_EQ(boxes.dialogTexts().at(0),
                  QStringLiteral("当前屏保的网页文件缺失：\n%1\n\n请重新选择并下载该屏保后再预览。").arg(web));
    }
    // A program started by mistake would run as a process of its own and write its log a little
    // later. Without this pause the next check could pass too early.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(log));

    // The page is not opened again after the file appears: the check for the start page is made at
    // the click, so the same button now works.
    writeBytes(web + QStringLiteral("/start.html"), 4);
    page->previewSaverButton->click();
    // The fake program adds its arguments to the log, one line for each run. Comparing the whole
    // text proves a single run with /s, the switch that starts a Windows screen saver, and nothing
    // else.
    ASSERT_TRUE(QTest::qWaitFor([&log] { return dvtest::readFile(log.toStdString()) == "/s\n"; }, 60000));

    // With no web folder the program's own pages are used: it starts at once.
    config.webRoot.clear();
    // Written while the page is open, so the next click must read the configuration again. The log
    // then holds two lines, one for each preview that was allowed.
    config.write();
    page->previewSaverButton->click();
    EXPECT_TRUE(QTest::qWaitFor([&log] { return dvtest::readFile(log.toStdString()) == "/s\n/s\n"; }, 60000));
}

TEST_F(SaverPageTest, PresetStatesSwitchingDownloadAndRestore)
{
    const QVector<saver_store::Preset> presets = saverPagePresets();
    const QString dirA = saver_store::presetDir(presets[0].id);
    const QString dirAb = saver_store::presetDir(presets[1].id);
    writeBytes(dirA + QStringLiteral("/index.html"), 10);
    writeBytes(dirA + QStringLiteral("/app.js"), 20);
    writeBytes(dirAb + QStringLiteral("/index.html"), 10);
    writeBytes(dirAb + QStringLiteral("/app.js"), 19); // wrong size: not complete
    dovrel::SaverProgramConfig config;
    // Only the web folder points at "a"; no preset id is set. The page has to find the current
    // preset by comparing folders, with the path in native separators as it is stored.
    config.webRoot = QDir::toNativeSeparators(dirA);
    config.write();

    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->presetList->objectName(), QStringLiteral("saverPresetList"));
    EXPECT_FALSE(page->downloadPresetButton->isEnabled());
    EXPECT_EQ(store_.data(), nullptr); // nothing fetched before the page is shown
    showSaverRow(page);
    // The store exists only once the page first needs it, so the pointer is tested before its
    // counter is read. The fake keeps the reply back, which lets the test look at the busy state
    // for as long as it needs.
    ASSERT_TRUE(QTest::qWaitFor([this] { return store_ && store_->lists == 1; }, 60000));
    EXPECT_TRUE(page->presetBusy());
    EXPECT_FALSE(page->refreshPresetsButton->isEnabled());
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("正在获取在线屏保列表…"));
    // The test gives the answer itself: success, the presets and an empty error. Until this call
    // the list stays busy.
    store_->pendingList(true, presets, QString());

    // Current by the web folder: "a" holds it, "ab" does not although its name starts alike.
    EXPECT_EQ(saverPageItemTexts(page->presetList),
              (QStringList{QStringLiteral("极光（使用中）"), QStringLiteral("星河"), QStringLiteral("海浪")}));
    EXPECT_EQ(page->presetList->currentRow(), 0);
    EXPECT_EQ(page->presetList->item(0)->toolTip(), QStringLiteral("极光\n北方的夜空\n双击即可切换到这套屏保"));
    // This preset has an empty description and an incomplete download, so its tool tip is the bare
    // name, with no blank line and no hint about switching.
    EXPECT_EQ(page->presetList->item(1)->toolTip(), QStringLiteral("星河"));
    // The id is kept in the item's data because the visible text changes with the state and the
    // language and could not identify the preset.
    EXPECT_EQ(page->presetList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("a"));
    EXPECT_EQ(page->downloadPresetButton->text(), QStringLiteral("使用"));
    EXPECT_TRUE(page->downloadPresetButton->isEnabled());
    EXPECT_TRUE(page->refreshPresetsButton->isEnabled());
    page->presetList->setCurrentRow(1);
    // The app.js of "ab" has 19 bytes where the preset lists 20, so the preset counts as not
    // downloaded although both files exist. The button follows the selected row.
    EXPECT_EQ(page->downloadPresetButton->text(), QStringLiteral("下载并使用"));
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-saver-page")));
    auto *area = qobject_cast<QScrollArea *>(dlg_->pages->currentWidget());
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-saver-page-store")));

    // Current by PresetId wins over the web folder; an unlisted one is no current preset.
    dovrel::writeHkcuString(QStringLiteral("Software\\VXGlimra"), QStringLiteral("PresetId"), QStringLiteral("ab"));
    EXPECT_EQ(page->currentPresetId(), QStringLiteral("ab"));
    dovrel::writeHkcuString(QStringLiteral("Software\\VXGlimra"), QStringLiteral("PresetId"), QStringLiteral("zz"));
    EXPECT_EQ(page->currentPresetId(), QString());
    // Emptied again so that the check during the download below means something: an id found there
    // could only come from the double-click.
    dovrel::writeHkcuString(QStringLiteral("Software\\VXGlimra"), QStringLiteral("PresetId"), QString());

    // Download "c": the double-click is blocked while it runs.
    page->presetList->setCurrentRow(2);
    page->downloadPresetButton->click();
    ASSERT_EQ(store_->downloads, QStringList{QStringLiteral("c")});
    EXPECT_FALSE(page->restoreBuiltinButton->isEnabled());
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("正在下载「海浪」…"));
    // The numbers go into the status line just as the store reports them; 3 is an arbitrary total,
    // as this preset lists a single file.
    store_->pendingProgress(1, 3);
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("正在下载「海浪」… 1/3"));
    // Row 0 is complete and would switch at once on an idle page. While the download runs, it must
    // neither start a second one nor write the preset id.
    saverPageDoubleClick(page->presetList, 0);
    EXPECT_EQ(store_->downloads.size(), 1);
    EXPECT_EQ(saverValue("PresetId"), QString());

    // A failed download: the status line says why, the page stays usable.
    store_->pendingDownload(false, QStringLiteral("文件大小不对：main.html"));
    EXPECT_FALSE(page->presetBusy());
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("下载失败：文件大小不对：main.html"));
    EXPECT_TRUE(page->restoreBuiltinButton->isEnabled());

    // Again, now it completes: the saver switches to it.
    page->presetList->setCurrentRow(2); // the double-click's press selected the first one
    page->downloadPresetButton->click();
    ASSERT_EQ(store_->downloads.size(), 2);
    // The test puts the file in place before it reports success, with the 5 bytes the preset
    // lists, so the folder the saver switches to is complete.
    writeBytes(saver_store::presetDir(presets[2].id) + QStringLiteral("/main.html"), 5);
    store_->pendingDownload(true, QString());
    EXPECT_EQ(saverValue("PresetId"), QStringLiteral("c"));
    // The start page comes from the preset's own entry. This preset uses main.html and not the
    // usual index.html, so a start page left at its default would be noticed.
    EXPECT_EQ(saverValue("StartPage"), QStringLiteral("main.html"));
    EXPECT_EQ(saverValue("WebRoot"), QDir::toNativeSeparators(saver_store::presetDir(presets[2].id)));
    EXPECT_EQ(page->webFolderEdit->text(), saverValue("WebRoot"));
    EXPECT_EQ(page->presetList->currentItem()->text(), QStringLiteral("海浪（使用中）"));
    // "a" is no longer in use but its files are still there, so only its suffix changes. That is
    // why a double-click can switch back to it without the store.
    EXPECT_EQ(page->presetList->item(0)->text(), QStringLiteral("极光（已下载）"));
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("已切换到「海浪」，点「立即预览」看看效果。"));

    // A double-click on a downloaded preset switches at once, without a download.
    saverPageDoubleClick(page->presetList, 0);
    EXPECT_EQ(saverValue("PresetId"), QStringLiteral("a"));
    EXPECT_EQ(store_->downloads.size(), 2);
    EXPECT_EQ(page->presetList->item(0)->text(), QStringLiteral("极光（使用中）"));

    page->restoreBuiltinButton->click();
    EXPECT_EQ(saverValue("WebRoot"), QString());
    EXPECT_EQ(saverValue("PresetId"), QString());
    // Restoring empties the web folder and the preset id, and also sets the start page back;
    // otherwise main.html or another preset's entry could remain for the built-in pages.
    EXPECT_EQ(saverValue("StartPage"), QStringLiteral("index.html"));
    EXPECT_EQ(page->webFolderEdit->text(), QString());
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("已恢复内置屏保页面。"));
    EXPECT_EQ(page->presetList->item(0)->text(), QStringLiteral("极光（已下载）"));
}

TEST_F(SaverPageTest, FailedListKeepsThePageUsableAndMissingFilesAreReported)
{
    dovrel::SaverProgramConfig config;
    // This folder does not exist. The page says so while it is built, before any list has been
    // fetched, and names the stored path.
    config.webRoot = QStringLiteral("/srv/gone");
    config.write();
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("当前屏保文件缺失（/srv/gone），请重新下载选中的屏保。"));
    // The refresh button works without the page having been shown, and this click is what creates
    // the store.
    page->refreshPresetsButton->click();
    ASSERT_TRUE(store_);
    page->refreshPresetsButton->click(); // busy: no second fetch
    EXPECT_EQ(store_->lists, 1);
    store_->pendingList(false, {}, QStringLiteral("网络请求失败（HTTP 404）：Not Found"));
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("获取失败：网络请求失败（HTTP 404）：Not Found"));
    EXPECT_TRUE(page->refreshPresetsButton->isEnabled());
    EXPECT_FALSE(page->downloadPresetButton->isEnabled());
    // The status is kept as an untranslated pattern with its argument apart. This lets retranslate
    // build the line anew; a finished sentence could not be turned into another language.
    EXPECT_EQ(page->saverStatusKey(), QStringLiteral("获取失败：%1"));

    // The status line follows a language switch from its kept text.
    ASSERT_TRUE(switchToEnglish());
    page->retranslate();
    // Only the pattern is translated. The reason was handed over as finished text and stays as it
    // was.
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("Failed to fetch: 网络请求失败（HTTP 404）：Not Found"));
    EXPECT_EQ(page->saverWaitSpin->suffix(), QStringLiteral(" min"));
}

// Offline, with the real store and the real version fetch: the page says why
// in the interface language; the address and the transfer library's English
// stay out of what the user sees.
TEST_F(SaverPageTest, OfflineTheCauseIsShownInTheInterfaceLanguage)
{
    // The test environment points the catalogue at the loopback, where nothing listens.
    setSaverStoreFactory([] { return new saver_store::Store; });
    FakeProgram &f = fakeProgram();
    f.path = makeFakeSaver(QString::fromStdString(env().path("runs.log")));
    f.version = QStringLiteral("1.2.0.0");
    // Only the version fetch is the real one; the located program and its version remain fake, so
    // the check gets past the local steps and fails at the network.
    saverProgramAccess().fetchProgramVersion = &saver_store::fetchProgramVersion;
    DeskSettingsDlg *page = openPage();
    // Pieces of a raw transfer error: status, address, port and the library's own words. When one
    // turns up, the failure message names the piece and shows the whole text.
    const auto expectNoRawText = [](const QString &text) {
        for (const char *raw : {"HTTP 0", "[", "127.0.0.1", "port", "Couldn't", "Failed to connect"}) {
            EXPECT_FALSE(text.contains(QLatin1String(raw))) << raw << " in " << text.toStdString();
        }
    };
    struct Language {
        bool english;
        const char *list;
        const char *check;
    };
    const Language languages[] = {
        {false, "获取失败：无法连接服务器，请检查网络连接后重试。", "检查更新失败：无法连接服务器，请检查网络连接后重试。"},
        {true, "Failed to fetch: Cannot reach the server. Please check the network connection and try again.",
         "Update check failed: Cannot reach the server. Please check the network connection and try again."},
    };
    for (const Language &l : languages) {
        SCOPED_TRACE(l.english ? "English" : "Chinese");
        if (l.english) {
            ASSERT_TRUE(switchToEnglish());
            page->retranslate();
        }
        page->RefreshSaverPresets();
        // The button is disabled while a list is fetched, so its return marks the end of the
        // attempt. The long limit is only an upper bound; the wait ends as soon as the button is
        // back.
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->refreshPresetsButton->isEnabled(); }, 60000));
        EXPECT_EQ(page->presetStatusLabel->text(), QString::fromUtf8(l.list));
        expectNoRawText(page->presetStatusLabel->text());

        // Made anew for each language, so the count of one below covers this round's check alone.
        dvtest::ModalAnswerer boxes;
        page->checkSaverProgramUpdate(false);
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->saverProgramCheckBusy(); }, 60000));
        // The check may stop being busy shortly before its message box has been shown and
        // answered, so the event loop runs a little longer.
        QTest::qWait(50);
        ASSERT_EQ(boxes.dialogTexts().size(), 1);
        EXPECT_EQ(boxes.dialogTexts().at(0), QString::fromUtf8(l.check));
        expectNoRawText(boxes.dialogTexts().at(0));
    }
    // On screen: the page's own first load fails the same way and says so.
    showSaverRow(page);
    // The first load need not have begun when showSaverRow returns. The button would still be
    // enabled then, and the wait below would end before anything was fetched.
    QTest::qWait(200);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->refreshPresetsButton->isEnabled(); }, 60000));
    EXPECT_EQ(page->presetStatusLabel->text(), QString::fromUtf8(languages[1].list));
    auto *area = qobject_cast<QScrollArea *>(dlg_->pages->currentWidget());
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-saver-offline-en")));
    // Showing the page also started the silent program check. It is waited for here so that it
    // does not run on into the end of the test.
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->saverProgramCheckBusy(); }, 60000));
}

TEST_F(SaverPageTest, ProgramCheckOutcomesSilentAndNot)
{
    struct Case {
        const char *name;
        bool program;
        bool silent;
        bool fetchOk;
        const char *online;
        bool updateOk;
        int updates;
        QStringList texts;
        const char *label;
    };
    const Case cases[] = {
        {"none, silent", false, true, true, "2.0", true, 0, {}, "未找到"},
        {"none", false, false, true, "2.0", true, 0, {QStringLiteral("没找到屏保程序（Glimra.scr），请重新安装。")}, "未找到"},
        {"error, silent", true, true, false, "", true, 0, {}, "1.2.0.0"},
        {"error", true, false, false, "", true, 0, {QStringLiteral("检查更新失败：版本清单里没有 version 字段")}, "1.2.0.0"},
        {"latest, silent", true, true, true, "1.2", true, 0, {}, "1.2.0.0"},
        {"latest", true, false, true, "1.2", true, 0, {QStringLiteral("已经是最新版本（1.2.0.0）。")}, "1.2.0.0"},
        {"newer, silent", true, true, true, "1.3.0.0", true, 0, {}, "1.2.0.0（可更新到 1.3.0.0）"},
        {"newer", true, false, true, "1.3.0.0", true, 1, {QStringLiteral("屏保程序已更新到 1.3.0.0。")}, "1.2.0.0"},
        {"newer, failed", true, false, true, "1.3.0.0", false, 1, {QStringLiteral("检查更新失败：校验失败（屏保程序被改动过）")},
         "1.2.0.0"},
    };
    for (const Case &c : cases) {
        FakeProgram &f = fakeProgram();
        f.path = c.program ? makeFakeSaver(QString::fromStdString(env().path("runs.log"))) : QString();
        f.version = QStringLiteral("1.2.0.0");
        f.fetchOk = c.fetchOk;
        f.fetchError = QStringLiteral("版本清单里没有 version 字段");
        f.online = QLatin1String(c.online);
        f.updateOk = c.updateOk;
        f.updateError = QStringLiteral("校验失败（屏保程序被改动过）");
        // The fake program is shared by all cases, so the count starts again from zero; otherwise
        // the update of one case would be counted in the next.
        f.updates = 0;
        DeskSettingsDlg *page = openPage();
        dvtest::ModalAnswerer boxes;
        page->checkSaverProgramUpdate(c.silent);
        // Without a program the check has nothing to compare and ends without a busy phase to look
        // at, so these checks apply only when there is one.
        if (c.program) {
            EXPECT_TRUE(page->saverProgramCheckBusy()) << c.name;
            EXPECT_EQ(page->saverProgramUpdateButton->text(), QStringLiteral("正在检查…")) << c.name;
            page->checkSaverProgramUpdate(c.silent); // a second check while one runs is ignored
        }
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->saverProgramCheckBusy(); }, 60000)) << c.name;
        // Gives a late message box time to appear. The silent cases need this most, since they
        // expect none.
        QTest::qWait(50);
        EXPECT_EQ(boxes.dialogTexts(), c.texts) << c.name;
        EXPECT_EQ(f.updates.load(), c.updates) << c.name;
        EXPECT_EQ(page->saverProgramVersionLabel->text(), QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(page->saverProgramUpdateButton->text(), QStringLiteral("检查更新")) << c.name;
        EXPECT_TRUE(page->saverProgramUpdateButton->isEnabled()) << c.name;
        if (c.program) {
            // Two checks were asked for but only one fetch may have run. The exchange also sets
            // the counter back to zero; with a plain load the next case would find 2.
            EXPECT_EQ(f.fetches.exchange(0), 1) << c.name;
        }
    }
}

TEST_F(SaverPageTest, AProgramUpdateUnderWayAtQuitIsWrittenBeforeTheProgramEnds)
{
    FakeProgram &f = fakeProgram();
    f.path = makeFakeSaver(QString::fromStdString(env().path("runs.log")));
    f.version = QStringLiteral("1.2.0.0");
    f.online = QStringLiteral("1.3.0.0");
    // The replacement takes a while: it is still writing when the program quits.
    saverProgramAccess().updateProgram = [](const QString &program, const saver_store::ProgramVersion &offer,
                                            QString *) {
        // This runs on a settings thread while the test goes on, so the counter is read with
        // load().
        ++fakeProgram().updates;
        // Long enough for the window to be deleted while the replacement is still under way, and
        // far below the 10 seconds the shutdown allows.
        QThread::msleep(300);
        return dvtest::writeFile(program.toStdString(), "program " + offer.version.toStdString());
    };
    DeskSettingsDlg *page = openPage();
    dvtest::ModalAnswerer boxes;
    page->checkSaverProgramUpdate(false);
    ASSERT_TRUE(page->saverProgramCheckBusy());
    // Quitting: the window goes, then the shutdown joins the settings threads.
    delete currentSettingsCenter();
    // True means the threads ended within the limit. The file may be read only after this: before
    // the join the new content might not have been written yet.
    EXPECT_TRUE(stopSettingsThreads(10000));
    EXPECT_EQ(f.updates.load(), 1);
    EXPECT_EQ(dvtest::readFile(f.path.toStdString()), "program 1.3.0.0");
    QApplication::processEvents(); // the outcome finds no window and shows nothing
    EXPECT_EQ(boxes.dialogCount(), 0);
}

TEST_F(SaverPageTest, FirstShowStartsTheSilentCheckOnce)
{
    FakeProgram &f = fakeProgram();
    f.path = makeFakeSaver(QString::fromStdString(env().path("runs.log")));
    f.version = QStringLiteral("1.0.0.0");
    f.online = QStringLiteral("1.1.0.0");
    DeskSettingsDlg *page = openPage();
    EXPECT_FALSE(page->saverPageLoaded());
    dvtest::ModalAnswerer boxes;
    showSaverRow(page);
    EXPECT_TRUE(page->saverPageLoaded());
    // The fetch is waited for first. Waiting only for the end of the busy state could succeed
    // before the check had even begun.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.fetches.load() == 1; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->saverProgramCheckBusy(); }, 60000));
    // Goes to another page and back, which shows the saver page a second time. Both the list and
    // the version check must remember that they have already run.
    dlg_->navList->setCurrentRow(0);
    dlg_->navList->setCurrentItem(page->saverRow());
    // A second check might start with a delay, so the counters are read only after a generous
    // pause.
    QTest::qWait(1700);
    EXPECT_EQ(f.fetches.load(), 1);
    ASSERT_NE(store_, nullptr);
    EXPECT_EQ(store_->lists, 1); // the second show loads the list no more
    EXPECT_EQ(f.updates.load(), 0); // the download waits for the user's click
    EXPECT_EQ(boxes.dialogCount(), 0);
    EXPECT_EQ(page->saverProgramVersionLabel->text(), QStringLiteral("1.0.0.0（可更新到 1.1.0.0）"));
}

TEST_F(SaverPageTest, TheWaitTimeSpinBoxShowsAndUsesItsArrows)
{
    DeskSettingsDlg *page = openPage();
    QSpinBox *spin = page->saverWaitSpin;
    // A middle value, so that a step up and a step down are both possible.
    spin->setValue(10);
    QApplication::processEvents();
    EXPECT_TRUE(settingstest::saveTestShot(spin, QStringLiteral("settings-saver-wait-spin")));
    const QImage image = spin->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    // An arrow in each half of the step buttons at the right edge.
    const auto arrowInk = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            // Only the rightmost quarter is searched, where the step buttons are; the digits and
            // the suffix further left must not count as arrows.
            for (int x = w - w / 4; x < w; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up how far the three channels are from the arrow colour (90, 96, 106) and
                // accepts less than 60, so softened edges count too. (100, 106, 116) gives 30 and
                // counts; white gives 165 + 159 + 149 = 473 and does not.
                n += std::abs(c.red() - 0x5A) + std::abs(c.green() - 0x60) + std::abs(c.blue() - 0x6A) < 60 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(arrowInk(0, h / 2), 4);
    EXPECT_GT(arrowInk(h / 2, h), 4);
    // Eight pixels from the right edge, at a quarter of the height, is the middle of the upper
    // button; the next click uses the lower one. The image size serves as widget coordinates here,
    // which holds at a device pixel ratio of 1.
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(w - 8, h / 4));
    EXPECT_EQ(spin->value(), 11);
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(w - 8, h - h / 4));
    EXPECT_EQ(spin->value(), 10);
}

} // namespace
} // namespace saverpagetest
