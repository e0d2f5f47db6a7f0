#include "dovrel/clean/CleanEngine.h"
#include "SettingsTestSupport.h"
#include "support/StubDesktopWindow.h"

#include "dovrel/clean/StorageStats.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/shell/DesktopShortcut.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/WrapLabel.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/gui/NestedLoop.h"
#include "platform/shell/Autostart.h"
#include "support/QtTestPaths.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QProgressDialog>

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Answers every message box that opens: records its title and text and
// closes it with the next answer given (Ok / No when none is left).
class GeneralPageBoxes : public QObject {
public:
    explicit GeneralPageBoxes(QList<QMessageBox::StandardButton> answers = {},
                              std::function<void()> beforeAnswer = {})
        : answers_(std::move(answers)), beforeAnswer_(std::move(beforeAnswer))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }
    QStringList texts;
    QStringList titles;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        titles << box->windowTitle();
        texts << box->text();
        if (beforeAnswer_) {
            beforeAnswer_(); // the world changes while the box waits
        }
        QMessageBox::StandardButton reply = answers_.isEmpty() ? QMessageBox::NoButton : answers_.takeFirst();
        if (reply == QMessageBox::NoButton) {
            reply = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
        }
        // The static dialogs report the clicked button, not the dialog's result.
        if (QAbstractButton *button = box->button(reply)) {
            button->click();
        } else {
            box->done(reply);
        }
    }

    QList<QMessageBox::StandardButton> answers_;
    std::function<void()> beforeAnswer_;
    QTimer timer_;
};

// Every entry under `folder` (hidden ones too, links not followed) with its
// size, but the settings file, which the page writes before a move.
std::map<std::string, std::string> treeOf(const std::string &folder)
{
    std::map<std::string, std::string> out;
    QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() == QLatin1String("dvconfig.dat")) {
            continue;
        }
        out[it.filePath().toStdString()] = it.fileInfo().isDir() ? "dir" : std::to_string(it.fileInfo().size());
    }
    return out;
}

QString g_generalPicked;
QString generalPicker(QWidget *, const QString &, const QString &)
{
    return g_generalPicked;
}

QStringList g_generalRestarts;
bool generalRestartRecorder(const QString &program, const QStringList &args)
{
    g_generalRestarts << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    return true;
}

// A host whose desktop window keeps its own double-click flag.
class GeneralPageHost : public IHostWindow, public dvtest::StubDesktopWindow {
public:
    QWidget *widget() override { return StubDesktopWindow::widget(); }
    IDesktopWindow *desktopWindow() override { return this; }
    void RequestReattach() override {}
    bool dblClickHideIcons() const override { return liveFlag; }
    void setDblClickHideIcons(bool on) override { liveFlag = on; }

    bool liveFlag = false;
};

class GeneralPageTest : public settingstest::SettingsCentreTest {
public: // the cases' own functions set up their fixtures through the test

    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        resetDataRootCacheForTest();
        root_ = dataRoot();
        QDir().mkpath(root_);
        DeskSettingsDlg::setFolderPicker(&generalPicker);
        DeskSettingsDlg::setStatusResetDelay(400);
        setRestartStarter(&generalRestartRecorder);
        g_generalRestarts.clear();
        // An updater that other tests start on this machine must not count as ours.
        dvclean::setProcessProbeForTest([](const QStringList &) { return false; });
    }

    void TearDown() override
    {
        DeskSettingsDlg::setFolderPicker(nullptr);
        DeskSettingsDlg::setStatusResetDelay(8000);
        setRestartStarter(nullptr);
        dvclean::setProcessProbeForTest(nullptr);
        settingstest::SettingsCentreTest::TearDown();
        resetDataRootCacheForTest();
    }

    DeskSettingsDlg *openPage()
    {
        dlg_ = showSettingsCenter(nullptr);
        return dlg_->deskSettings;
    }

    // What the data folder holds once nothing of the program writes there on
    // its own: the file-type table the start builds in the background lands
    // in it when its build ends (late on a busy machine), so the build ends first.
    std::map<std::string, std::string> settledDataFolder() const
    {
        FileClassify::StopInstance();
        return treeOf(root_.toStdString());
    }

    // The value as the settings file on disk has it.
    QVariant inFile(const char *key) const
    {
        return QSettings(dataConfig()->fileName(), QSettings::IniFormat).value(QLatin1String(key));
    }

    void writeFile(const QString &rel, int bytes)
    {
        const QString path = root_ + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }

    // Clicks "修改" as the user does and waits until the move (on its worker)
    // has ended and told its outcome.
    static void moveAndWait(DeskSettingsDlg *page)
    {
        page->changeDataFolder();
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->dataMoveRunning(); }, 60000));
    }

    // Shows the window and waits for the first measurement.
    void measured(DeskSettingsDlg *page)
    {
        dlg_->exec();
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->storageBusy(); }, 60000));
    }

    // Clicks "清理", answers Yes and waits for the result.
    void clearCaches(DeskSettingsDlg *page)
    {
        GeneralPageBoxes boxes({QMessageBox::Yes});
        ASSERT_TRUE(page->clearCacheButton->isEnabled());
        page->clearCacheButton->click();
        ASSERT_EQ(boxes.texts.size(), 1);
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->storageBusy(); }, 60000));
    }

    QString root_;
    BoxSettingsDlg *dlg_ = nullptr;
};

TEST_F(GeneralPageTest, SectionsAndRowsStandInPageOrder)
{
    DeskSettingsDlg *page = openPage();
    QStringList titles;
    for (QGroupBox *group : dlg_->pages->widget(0)->findChildren<QGroupBox *>()) {
        titles << group->title();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("常规"), QStringLiteral("桌面"), QStringLiteral("盒子"),
                                   QStringLiteral("提醒与更新"), QStringLiteral("配置")}));
    EXPECT_EQ(page->generalRow(), dlg_->navList->item(0));
    EXPECT_EQ(page->languageCombo->count(), 3);
    EXPECT_EQ(page->trayCombo->itemData(4).toString(), QStringLiteral("cleanup"));
    EXPECT_EQ(page->dataFolderEdit->text(), QDir::toNativeSeparators(root_));
    EXPECT_EQ(page->dataFolderEdit->toolTip(), QDir::toNativeSeparators(root_)); // the default folder
    EXPECT_FALSE(page->clearCacheButton->isEnabled());
    EXPECT_EQ(page->cacheStatusCode(), 0);
    EXPECT_TRUE(page->cacheStatusLabel->text().startsWith(QStringLiteral("缓存包括新闻")));
    EXPECT_EQ(page->languageCombo->maximumWidth(), 200);

    dlg_->navList->setCurrentRow(0);
    measured(page);
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-general-page")));
    auto *area = qobject_cast<QScrollArea *>(dlg_->pages->widget(0));
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-general-page-storage")));
}

TEST_F(GeneralPageTest, BuildingThePageWritesNothingAndRunsNoAction)
{
    dataConfig()->setValue(QStringLiteral("general/create-desktop-icon"), true);
    dataConfig()->sync();
    QCoreApplication::sendPostedEvents(dataConfig()); // the batch is written
    const std::string before = dvtest::readFile(dataConfig()->fileName().toStdString());
    int language = 0;
    QObject guard; // ends the connection with the test: the settings object outlives it
    QObject::connect(dataConfig(), &CDataConfig::envChangeLanguage, &guard, [&language] { ++language; });
    QSignalSpy quit(dataConfig(), &CDataConfig::envQuitConfirmChanged);
    openPage();
    QApplication::processEvents();
    EXPECT_EQ(dvtest::readFile(dataConfig()->fileName().toStdString()), before);
    EXPECT_EQ(language, 0);
    EXPECT_EQ(quit.count(), 0);
    // No shortcut, no autostart entry, no desktop menu were made.
    EXPECT_FALSE(QFile::exists(defaultDesktopShortcutPath()));
    EXPECT_FALSE(platform::Autostart::isEnabled(QCoreApplication::applicationName().toStdString()));
    EXPECT_FALSE(isDesktopMenuRegistered());
}

TEST_F(GeneralPageTest, EachControlWritesItsKeyAndSignal)
{
    DeskSettingsDlg *page = openPage();
    QList<int> language;
    QObject::connect(dataConfig(), &CDataConfig::envChangeLanguage, page, [&language](LAN_ID id) { language << id; });
    QSignalSpy quit(dataConfig(), &CDataConfig::envQuitConfirmChanged);
    QSignalSpy badge(dataConfig(), &CDataConfig::envIconSelectBadgeChanged);
    struct Case {
        const char *key;
        std::function<void()> act;
        QVariant expected;
    };
    const Case cases[] = {
        {"settings/display_lan", [&] { page->languageCombo->setCurrentIndex(2); }, 2},
        {"settings/quit_confirm", [&] { page->quitConfirmBox->click(); }, false},
        {"general/tray-double-click", [&] { page->trayCombo->setCurrentIndex(2); }, QStringLiteral("weather")},
        {"DVDesktopWindow/dbl_click_hide", [&] { page->dblClickHideBox->click(); }, true},
        {"settings/icon_select_badge", [&] { page->iconBadgeBox->click(); }, false},
        {"box/drop_append", [&] { page->dropCombo->setCurrentIndex(1); }, false},
        {"box/drop_append", [&] { page->dropCombo->setCurrentIndex(0); }, true},
        {"settings/shortcut_no_suffix", [&] { page->noSuffixBox->click(); }, true},
        {"settings/todo_reminder_enable", [&] { page->todoReminderBox->click(); }, false},
        {"update/auto-check", [&] { page->autoCheckBox->click(); }, false},
        {"general/create-desktop-icon", [&] { page->desktopIconBox->click(); }, false},
    };
    for (const Case &c : cases) {
        c.act();
        EXPECT_EQ(inFile(c.key).toString(), c.expected.toString()) << c.key;
    }
    EXPECT_EQ(page->displayLanguage(), 2);
    EXPECT_EQ(language, QList<int>{LAN_ENGLISH});
    ASSERT_EQ(quit.count(), 1);
    EXPECT_FALSE(quit.at(0).at(0).toBool());
    ASSERT_EQ(badge.count(), 1);
    EXPECT_FALSE(badge.at(0).at(0).toBool());

    // Start with the session and the desktop menu go to their own stores.
    page->autoStartBox->click();
    EXPECT_TRUE(platform::Autostart::isEnabled(QCoreApplication::applicationName().toStdString()));
    page->shellMenuBox->click();
    EXPECT_TRUE(isDesktopMenuRegistered());
    page->shellMenuBox->click();
    EXPECT_FALSE(isDesktopMenuRegistered());

    // A change made elsewhere shows in the quit box without writing again.
    dataConfig()->SetQuitConfirm(true);
    EXPECT_TRUE(page->quitConfirmBox->isChecked());
    // Every save writes the page's language again.
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), 0);
    emit dataConfig()->envSaveConfig();
    EXPECT_EQ(inFile("settings/display_lan").toInt(), 2);
}

TEST_F(GeneralPageTest, DoubleClickBoxFollowsTheDesktopsLiveFlag)
{
    // The desktop window's own flag wins over the stored key, and a change
    // reaches both at once.
    dataConfig()->setValue(QStringLiteral("DVDesktopWindow/dbl_click_hide"), false);
    GeneralPageHost host;
    host.liveFlag = true;
    setHostWindow(&host);
    DeskSettingsDlg *page = openPage();
    EXPECT_TRUE(page->dblClickHideBox->isChecked());
    page->dblClickHideBox->click();
    EXPECT_FALSE(host.liveFlag);
    EXPECT_EQ(inFile("DVDesktopWindow/dbl_click_hide").toString(), QStringLiteral("false"));
    page->dblClickHideBox->click();
    EXPECT_TRUE(host.liveFlag);
    EXPECT_EQ(inFile("DVDesktopWindow/dbl_click_hide").toString(), QStringLiteral("true"));
    delete currentSettingsCenter();
    setHostWindow(nullptr);
}

TEST_F(GeneralPageTest, OutOfRangeLanguageAndUnknownTrayValueShowTheFirstItem)
{
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), 3);
    dataConfig()->setValue(QStringLiteral("general/tray-double-click"), QStringLiteral("Weather"));
    dataConfig()->sync();
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->languageCombo->currentIndex(), 0);
    EXPECT_EQ(page->displayLanguage(), 0);
    EXPECT_EQ(inFile("settings/display_lan").toInt(), 3); // until the next save
    EXPECT_EQ(page->trayCombo->currentIndex(), 0);        // matched exactly, case and all
    EXPECT_EQ(inFile("general/tray-double-click").toString(), QStringLiteral("Weather"));

    delete currentSettingsCenter();
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), -1);
    page = openPage();
    EXPECT_EQ(page->languageCombo->currentIndex(), -1);
}

TEST_F(GeneralPageTest, FailedShortcutOrAutostartChangeSetsTheBoxBackAndSaysSo)
{
    dataConfig()->setValue(QStringLiteral("general/create-desktop-icon"), false);
    dataConfig()->sync();
    // The desktop and autostart folders are files: nothing can be written there.
    const QString autostart = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/autostart");
    ASSERT_FALSE(qgetenv("XDG_CONFIG_HOME").isEmpty());
    QDir(autostart).removeRecursively();
    QDir().rmdir(QString::fromStdString(env().home() + "/Desktop"));
    ASSERT_TRUE(dvtest::writeFile(autostart.toStdString(), "not a folder"));
    ASSERT_TRUE(dvtest::writeFile(env().home() + "/Desktop", "not a folder"));
    DeskSettingsDlg *page = openPage();
    const struct {
        QCheckBox *box;
        QString message;
    } cases[] = {{page->desktopIconBox, QStringLiteral("设置桌面图标失败：\n")},
                 {page->autoStartBox, QStringLiteral("设置开机启动失败：\n无法写入开机启动项")}};
    for (const auto &c : cases) {
        ASSERT_FALSE(c.box->isChecked());
        QSignalSpy toggled(c.box, &QCheckBox::toggled);
        GeneralPageBoxes boxes;
        c.box->click();
        EXPECT_FALSE(c.box->isChecked());
        EXPECT_EQ(toggled.count(), 1); // the click only; the revert is silent
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.at(0).startsWith(c.message)) << boxes.texts.at(0).toStdString();
    }
    EXPECT_EQ(inFile("general/create-desktop-icon").toBool(), false);
    EXPECT_FALSE(platform::Autostart::isEnabled(QCoreApplication::applicationName().toStdString()));
}

TEST_F(GeneralPageTest, DataFolderMoveRefusalsAndTheirMessages)
{
    DeskSettingsDlg *page = openPage();
    const QString outside = QString::fromStdString(env().root()) + QStringLiteral("/elsewhere");
    QDir().mkpath(outside + QStringLiteral("/full"));
    dvtest::writeFile((outside + QStringLiteral("/full/x.txt")).toStdString(), "x");
    dvtest::writeFile((outside + QStringLiteral("/blocker")).toStdString(), "file");
    // Links that lead into the data folder, or to it, however they are written.
    writeFile(QStringLiteral("data/keep.txt"), 10);
    const QString linkIn = outside + QStringLiteral("/link-in");
    const QString linkToRoot = outside + QStringLiteral("/link-root");
    ASSERT_EQ(::symlink(QFile::encodeName(root_ + QStringLiteral("/data")).constData(),
                        QFile::encodeName(linkIn).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root_).constData(), QFile::encodeName(linkToRoot).constData()), 0);
    const QString nested = QStringLiteral("请选择其他目录：不能放在当前配置目录里面，也不能包含当前配置目录。\n\n");
    const QString current = QStringLiteral("\n当前配置目录：") + root_;
    struct Case {
        QString picked;
        QList<QMessageBox::StandardButton> answers;
        QStringList texts;
    };
    const Case cases[] = {
        {QString(), {}, {}},
        // Refused before any question: the current folder is never "not empty" to ask about.
        {root_, {}, {QStringLiteral("请选择其他目录：不能和当前配置目录相同。\n\n所选目录：") + root_}},
        {linkToRoot, {}, {QStringLiteral("请选择其他目录：不能和当前配置目录相同。\n\n所选目录：%1（指向 %2）").arg(linkToRoot, root_)}},
        {root_ + QStringLiteral("/inner"), {}, {nested + QStringLiteral("所选目录：") + root_ + QStringLiteral("/inner") + current}},
        {linkIn, {}, {nested + QStringLiteral("所选目录：%1（指向 %2/data）").arg(linkIn, root_) + current}},
        {linkIn + QStringLiteral("/new"), {}, {nested + QStringLiteral("所选目录：%1/new（指向 %2/data/new）").arg(linkIn, root_) + current}},
        {QStringLiteral("relative/folder"), {}, {QStringLiteral("请选择一个有效的目录。\n\n所选目录：relative/folder")}},
        {outside + QStringLiteral("/blocker/sub"), {},
         {QStringLiteral("目录不可写，请换一个位置。\n\n所选目录：%1/blocker/sub\n原因：系统找不到指定的路径。").arg(outside)}},
        {outside + QStringLiteral("/full"), {QMessageBox::No}, {QStringLiteral("该目录不是空的，同名文件会被覆盖。仍要继续吗？")}},
    };
    const std::map<std::string, std::string> rootBefore = settledDataFolder();
    for (const Case &c : cases) {
        g_generalPicked = c.picked;
        GeneralPageBoxes boxes(c.answers);
        moveAndWait(page);
        EXPECT_EQ(boxes.texts, c.texts) << c.picked.toStdString();
        EXPECT_EQ(dataRoot(), root_);
    }
    EXPECT_EQ(treeOf(root_.toStdString()), rootBefore) << "the data folder changed";
    EXPECT_TRUE(g_generalRestarts.isEmpty());
}

// The chosen folder turns into a link into the data folder while the
// "not empty" question waits: the move is refused, and nothing is copied
// into the data folder.
TEST_F(GeneralPageTest, AFolderThatBecomesALinkIntoTheDataFolderWhileTheQuestionWaitsIsRefused)
{
    DeskSettingsDlg *page = openPage();
    writeFile(QStringLiteral("data/keep.txt"), 1000);
    writeFile(QStringLiteral("themes/t/theme.json"), 100);
    const QString chosen = QString::fromStdString(env().root()) + QStringLiteral("/chosen");
    dvtest::writeFile((chosen + QStringLiteral("/readme.txt")).toStdString(), "the user's");
    const std::map<std::string, std::string> rootBefore = settledDataFolder();
    g_generalPicked = chosen;
    GeneralPageBoxes boxes({QMessageBox::Yes}, [&] {
        if (QFileInfo(chosen).isSymLink()) {
            return;
        }
        ASSERT_EQ(::rename(QFile::encodeName(chosen).constData(), QFile::encodeName(chosen + ".real").constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(root_ + QStringLiteral("/themes")).constData(),
                            QFile::encodeName(chosen).constData()), 0);
    });
    moveAndWait(page);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts.at(0), QStringLiteral("该目录不是空的，同名文件会被覆盖。仍要继续吗？"));
    EXPECT_EQ(boxes.texts.at(1), QStringLiteral("请选择其他目录：不能放在当前配置目录里面，也不能包含当前配置目录。\n\n"
                                                "所选目录：%1（指向 %2/themes）\n当前配置目录：%2").arg(chosen, root_));
    EXPECT_EQ(treeOf(root_.toStdString()), rootBefore) << "something was copied into the data folder";
    EXPECT_EQ(dataRoot(), root_);
    EXPECT_TRUE(g_generalRestarts.isEmpty());
}

TEST_F(GeneralPageTest, CopyAndRegistryFailuresAreReported)
{
    DeskSettingsDlg *page = openPage();
    writeFile(QStringLiteral("notes.txt"), 10);
    // A folder where a file has to go: the copy fails.
    const QString target = QString::fromStdString(env().root()) + QStringLiteral("/target");
    QDir().mkpath(target + QStringLiteral("/notes.txt/inside"));
    g_generalPicked = target;
    {
        GeneralPageBoxes boxes({QMessageBox::Yes});
        moveAndWait(page);
        ASSERT_EQ(boxes.texts.size(), 2);
        EXPECT_TRUE(boxes.texts.at(1).startsWith(QStringLiteral("复制配置数据失败："))) << boxes.texts.at(1).toStdString();
    }
    // The registry cannot be written: its folder is a file.
    env().setVar("DOVREL_REGISTRY_DIR", env().root() + "/registry-file");
    dvtest::writeFile(env().root() + "/registry-file", "x");
    g_generalPicked = QString::fromStdString(env().root()) + QStringLiteral("/empty-target");
    {
        GeneralPageBoxes boxes;
        moveAndWait(page);
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("写入目录设置失败，请检查目录权限。\n\n所选目录：") +
                                           g_generalPicked});
    }
    EXPECT_EQ(dataRoot(), root_);
    EXPECT_TRUE(g_generalRestarts.isEmpty());
}

TEST_F(GeneralPageTest, MovingToAnEmptyFolderRestartsTheProgram)
{
    DeskSettingsDlg *page = openPage();
    writeFile(QStringLiteral("data/keep.txt"), 10);
    const QString target = QString::fromStdString(env().root()) + QStringLiteral("/moved");
    QDir().mkpath(target);
    g_generalPicked = QDir::toNativeSeparators(target + QStringLiteral("/"));
    GeneralPageBoxes boxes;
    moveAndWait(page);
    ASSERT_EQ(boxes.texts.size(), 1); // no question for an empty folder
    EXPECT_EQ(boxes.titles.at(0), QStringLiteral("配置目录已修改"));
    EXPECT_EQ(boxes.texts.at(0), QStringLiteral("配置数据已迁移到：\n%1\n\n程序将重新启动以使用新目录。").arg(target));
    EXPECT_EQ(dataRoot(), target);
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/data/keep.txt")));
    EXPECT_EQ(page->dataFolderEdit->text(), target);
    EXPECT_TRUE(page->dataFolderEdit->toolTip().startsWith(QStringLiteral("当前使用自定义配置目录。默认目录：")));
    ASSERT_EQ(g_generalRestarts.size(), 1);
    EXPECT_TRUE(g_generalRestarts.at(0).endsWith(QStringLiteral(" --wait-for-pid=%1").arg(QCoreApplication::applicationPid())));
}

namespace {

// The copy of a move held at its first piece until the test lets it go, so
// that what happens while it runs can be seen.
std::atomic<bool> g_copyHeld{false};
std::atomic<bool> g_copyRelease{false};
void holdCopy(std::uint64_t)
{
    g_copyHeld.store(true);
    while (!g_copyRelease.load()) {
        QThread::msleep(5);
    }
}

} // namespace

// A move copies on a worker: the page answers while it runs, a progress
// window with Cancel stands over it, and Cancel leaves everything as it was
// (the copy made so far removed, the data folder in use, no restart).
TEST_F(GeneralPageTest, AMoveCopiesOnAWorkerWithProgressAndCancelLeavesEverythingAsItWas)
{
    DeskSettingsDlg *page = openPage();
    writeFile(QStringLiteral("data/big.bin"), 4 << 20);
    writeFile(QStringLiteral("themes/t/theme.json"), 100);
    const QString target = QString::fromStdString(env().root()) + QStringLiteral("/moved");
    QDir().mkpath(target);
    dvtest::writeFile((target + QStringLiteral("/readme.txt")).toStdString(), "the user's");
    const std::map<std::string, std::string> targetBefore = treeOf(target.toStdString());
    g_generalPicked = target;
    g_copyHeld.store(false);
    g_copyRelease.store(false);
    platform::hidden_detail::setPieceHook(&holdCopy);
    GeneralPageBoxes boxes({QMessageBox::Yes});
    page->changeDataFolder(); // returns while the copy runs
    ASSERT_TRUE(QTest::qWaitFor([] { return g_copyHeld.load(); }, 60000));
    EXPECT_TRUE(page->dataMoveRunning());
    ASSERT_NE(page->dataMoveProgress(), nullptr);
    EXPECT_TRUE(page->dataMoveProgress()->isVisible());
    EXPECT_FALSE(page->changeFolderButton->isEnabled());
    // The window answers meanwhile: its events are handled.
    QApplication::processEvents();
    page->dataMoveProgress()->grab().save(dvtest::qShotsDir() + QStringLiteral("/data-move-progress.png"));
    // Cancel, then the held piece goes on and the copy sees it.
    QTest::mouseClick(page->dataMoveProgress()->findChild<QPushButton *>(), Qt::LeftButton);
    g_copyRelease.store(true);
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->dataMoveRunning(); }, 60000));
    platform::hidden_detail::setPieceHook(nullptr);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts.at(1), QStringLiteral("已取消迁移：配置数据仍在原来的目录，新目录里没有留下任何内容。"));
    EXPECT_EQ(dataRoot(), root_);
    EXPECT_EQ(treeOf(target.toStdString()), targetBefore) << "the chosen folder is not as it was";
    EXPECT_TRUE(page->changeFolderButton->isEnabled());
    EXPECT_TRUE(g_generalRestarts.isEmpty());
    std::string pending;
    EXPECT_FALSE(readUserPathValue(kPendingFromValue, pending));
}

// The program asked to end while a move copies: the copy stops, what it made
// is removed, its thread is joined, and nothing is told or restarted.
TEST_F(GeneralPageTest, QuittingWhileAMoveCopiesCancelsItAndJoinsIt)
{
    DeskSettingsDlg *page = openPage();
    writeFile(QStringLiteral("data/big.bin"), 4 << 20);
    const QString target = QString::fromStdString(env().root()) + QStringLiteral("/moved");
    QDir().mkpath(target);
    g_generalPicked = target;
    g_copyHeld.store(false);
    g_copyRelease.store(false);
    platform::hidden_detail::setPieceHook(&holdCopy);
    GeneralPageBoxes boxes;
    page->changeDataFolder();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_copyHeld.load(); }, 60000));
    // What the program's shutdown does: it asks the jobs to stop and joins them.
    std::thread release([] {
        QThread::msleep(50);
        g_copyRelease.store(true);
    });
    EXPECT_TRUE(stopSettingsThreads(60000));
    release.join();
    platform::hidden_detail::setPieceHook(nullptr);
    platform::endProgram(0);
    QApplication::processEvents();
    EXPECT_FALSE(page->dataMoveRunning());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dvtest::namesIn(target.toStdString()), std::vector<std::string>{}) << "the copy made so far stays";
    EXPECT_EQ(dataRoot(), root_);
    EXPECT_TRUE(g_generalRestarts.isEmpty());
}

TEST_F(GeneralPageTest, StorageLabelsWhileMeasuringAndWhenDone)
{
    writeFile(QStringLiteral("news/a.json"), 2048);
    writeFile(QStringLiteral("data/big.bin"), 4096);
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->totalValueLabel->text(), QStringLiteral("计算中…"));
    dlg_->exec();
    EXPECT_TRUE(page->storageBusy());
    EXPECT_EQ(page->totalValueLabel->text(), QStringLiteral("计算中…"));
    EXPECT_EQ(page->cacheValueLabel->text(), QStringLiteral("计算中…"));
    EXPECT_FALSE(page->clearCacheButton->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->storageBusy(); }, 60000));
    EXPECT_EQ(page->cacheValueLabel->text(), QStringLiteral("2.00 KB"));
    EXPECT_TRUE(page->totalValueLabel->text().endsWith(QStringLiteral("KB")));
    EXPECT_TRUE(page->clearCacheButton->isEnabled());
}

std::atomic<bool> g_generalMeasureRelease{false};
std::atomic<int> g_generalMeasureRuns{0};
std::atomic<int> g_generalMeasureDone{0};
std::atomic<int> g_generalMeasureCancelled{0};

// A walk that lasts until it is cancelled or released.
storage_stats::AppDataStats generalHeldMeasure(const QString &, const storage_stats::CancelToken *cancel, int)
{
    ++g_generalMeasureRuns;
    QElapsedTimer timer;
    timer.start();
    while (!cancel->cancel.load() && !g_generalMeasureRelease.load() && timer.elapsed() < 10000) {
        QThread::msleep(2);
    }
    storage_stats::AppDataStats stats;
    stats.total_bytes = 30000;
    stats.cache_bytes = 30000;
    stats.complete = !cancel->cancel.load();
    if (cancel->cancel.load()) {
        ++g_generalMeasureCancelled;
    }
    ++g_generalMeasureDone;
    return stats;
}

// Opens the page with a measurement that holds until it is released or
// cancelled, and waits until that measurement runs.
#define OPEN_PAGE_WITH_A_HELD_MEASURE(page)                                                                          \
    DeskSettingsDlg::setStorageMeasure(&generalHeldMeasure);                                                         \
    g_generalMeasureRelease = false;                                                                                 \
    g_generalMeasureRuns = 0;                                                                                        \
    g_generalMeasureDone = 0;                                                                                        \
    g_generalMeasureCancelled = 0;                                                                                   \
    DeskSettingsDlg *page = openPage();                                                                              \
    dlg_->exec();                                                                                                    \
    ASSERT_TRUE(page->storageBusy());                                                                                \
    ASSERT_TRUE(QTest::qWaitFor([] { return g_generalMeasureRuns.load() == 1; }, 60000))

TEST_F(GeneralPageTest, AResultArrivingAfterTheWindowIsGoneIsDropped)
{
    OPEN_PAGE_WITH_A_HELD_MEASURE(page);
    delete currentSettingsCenter();
    g_generalMeasureRelease = true;
    ASSERT_TRUE(QTest::qWaitFor([] { return g_generalMeasureDone.load() == 1; }, 60000));
    QApplication::processEvents(); // the queued result finds no page and does nothing
    EXPECT_EQ(currentSettingsCenter(), nullptr);
    DeskSettingsDlg::setStorageMeasure(nullptr);
}

TEST_F(GeneralPageTest, QuittingWhileMeasuringCancelsTheWalkAndJoinsIt)
{
    OPEN_PAGE_WITH_A_HELD_MEASURE(page);
    // What the program's shutdown does, the window still open.
    EXPECT_TRUE(stopSettingsThreads(60000));
    EXPECT_EQ(g_generalMeasureDone.load(), 1); // ended, not left running into the statics' end
    EXPECT_EQ(g_generalMeasureCancelled.load(), 1); // by the cancel, not by the held walk's own end
    // The cancelled result still reaches the open window; the new walk it
    // would start is refused, and the page does not stay busy.
    QApplication::processEvents();
    EXPECT_FALSE(page->storageBusy());
    EXPECT_EQ(g_generalMeasureRuns.load(), 1);
    DeskSettingsDlg::setStorageMeasure(nullptr);
}

TEST_F(GeneralPageTest, HidingCancelsTheMeasurementAndShowingAgainMeasuresOnceMore)
{
    DeskSettingsDlg::setStorageMeasure(&generalHeldMeasure);
    g_generalMeasureRelease = false;
    g_generalMeasureRuns = 0;
    DeskSettingsDlg *page = openPage();
    dlg_->exec();
    ASSERT_TRUE(page->storageBusy());
    dlg_->hide(); // cancels the walk
    EXPECT_TRUE(QTest::qWaitFor([page] { return !page->storageBusy(); }, 60000));
    EXPECT_EQ(page->totalValueLabel->text(), QStringLiteral("统计未完成"));

    // Hidden and shown again before the cancelled walk reports: a new one follows.
    dlg_->exec();
    ASSERT_TRUE(page->storageBusy());
    dlg_->hide();
    dlg_->exec();
    EXPECT_TRUE(page->storageBusy());
    ASSERT_TRUE(QTest::qWaitFor([] { return g_generalMeasureRuns.load() == 3; }, 60000));
    EXPECT_TRUE(page->storageBusy());
    EXPECT_EQ(page->totalValueLabel->text(), QStringLiteral("计算中…"));
    g_generalMeasureRelease = true;
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->storageBusy(); }, 60000));
    EXPECT_EQ(page->totalValueLabel->text(), QStringLiteral("29.3 KB"));
    DeskSettingsDlg::setStorageMeasure(nullptr);
}

TEST_F(GeneralPageTest, ClearingReportsWhatItDid)
{
    struct Case {
        const char *name;
        std::function<void(GeneralPageTest *)> before; // before the measurement
        std::function<void(GeneralPageTest *)> after;  // after it, before the click
        int code;
        const char *text;
    };
    const QString link = QStringLiteral("/news/link");
    const auto linkIn = [link](GeneralPageTest *t) {
        QFile::link(t->root_ + QStringLiteral("/data"), t->root_ + link);
    };
    const auto updating = [](GeneralPageTest *t) {
        t->writeFile(QStringLiteral("Update/state.json"), 0);
        dvtest::writeFile((t->root_ + QStringLiteral("/Update/state.json")).toStdString(), "{\"phase\":\"applying\"}");
        t->writeFile(QStringLiteral("Update/staging/pkg.zip"), 3000);
    };
    const Case cases[] = {
        {"removed", [](GeneralPageTest *t) { t->writeFile(QStringLiteral("news/a"), 1024); }, nullptr, 1,
         "已清理 1.00 KB。"},
        {"removed, one in use",
         [linkIn](GeneralPageTest *t) {
             t->writeFile(QStringLiteral("news/a"), 1024);
             linkIn(t);
         },
         nullptr, 2, "已清理 1.00 KB，1 个文件正在使用已跳过。"},
        {"update running", updating, nullptr, 3, "更新正在进行，安装包和回滚备份已跳过；更新结束后可再清理。"},
        {"update running, removed",
         [updating](GeneralPageTest *t) {
             updating(t);
             t->writeFile(QStringLiteral("weather/w"), 2048);
         },
         nullptr, 4, "已清理 2.00 KB；更新正在进行，安装包和回滚备份已跳过。"},
        {"nothing left, one in use", [](GeneralPageTest *t) { t->writeFile(QStringLiteral("news/a"), 1024); },
         [linkIn](GeneralPageTest *t) {
             QFile::remove(t->root_ + QStringLiteral("/news/a"));
             linkIn(t);
         },
         5, "没有可清理的缓存，1 个文件正在使用。"},
        {"nothing left", [](GeneralPageTest *t) { t->writeFile(QStringLiteral("news/a"), 1024); },
         [](GeneralPageTest *t) { QFile::remove(t->root_ + QStringLiteral("/news/a")); }, 6, "没有可清理的缓存。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root_).removeRecursively();
        QDir().mkpath(root_);
        c.before(this);
        DeskSettingsDlg *page = openPage();
        measured(page);
        if (c.after) {
            c.after(this);
        }
        clearCaches(page);
        EXPECT_EQ(page->cacheStatusCode(), c.code);
        EXPECT_EQ(page->cacheStatusLabel->text(), QString::fromUtf8(c.text));
        delete currentSettingsCenter();
    }
}

TEST_F(GeneralPageTest, AQuickSecondClearingKeepsItsOwnStatusLine)
{
    // During an update the package stays, so there is cache left to clear twice.
    writeFile(QStringLiteral("Update/staging/pkg.zip"), 3000);
    dvtest::writeFile((root_ + QStringLiteral("/Update/state.json")).toStdString(), "{\"phase\":\"applying\"}");
    writeFile(QStringLiteral("news/a"), 1024);
    DeskSettingsDlg *page = openPage();
    measured(page);
    {
        GeneralPageBoxes boxes({QMessageBox::No});
        page->clearCacheButton->click();
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_FALSE(page->storageBusy()); // "No" clears nothing
    }
    DeskSettingsDlg::setStatusResetDelay(1000);
    clearCaches(page);
    EXPECT_EQ(page->cacheStatusCode(), 4);
    QTest::qWait(600); // the first clearing's reset is due 400 ms after the second result
    clearCaches(page);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    EXPECT_EQ(page->cacheStatusCode(), 3);
    // Only the second clearing's own timer puts the default text back.
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->cacheStatusCode() == 0; }, 60000));
    // Its timer started before this clock did; the first clearing's would end 400 ms in at most.
    EXPECT_GE(sinceSecond.elapsed(), 700);
    EXPECT_TRUE(page->cacheStatusLabel->text().startsWith(QStringLiteral("缓存包括新闻")));
}

} // namespace
