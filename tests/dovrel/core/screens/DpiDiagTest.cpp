/*
 * Checks the DPI diagnostics: test hotkeys that write windows, settings pages and texts to
 * diag/dpi.log, snapshots of test dialogs, and the scaling of layout metrics. The fixture keeps
 * the data root in a temporary environment, and startManager() sets the switch before it installs
 * the manager. A case then calls runDpiTestHotkey() directly and looks for exact text in the
 * flushed log. Some of the work goes on after that call returns, so those cases run the event loop
 * until the expected line or state appears.
 */
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiDiag.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/DpiTestHotkeys.h"
#include "dovrel/core/desktop/SettingsCenter.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A settings centre of two pages that records how it was used.
class DpiFakeSettingsCenter : public ISettingsCenter {
public:
    // The details here feed the expected log: the scale property gives "scale=1.5" and the "1_50"
    // in the picture names, and the object name gives "name=navList". The window deletes itself on
    // close, which is why `created` is a QPointer.
    QWidget *create() override
    {
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setProperty("dvdpi_scale", 1.5);
        auto *layout = new QHBoxLayout(window);
        auto *nav = new QListWidget(window);
        nav->setObjectName(QStringLiteral("navList"));
        auto *stack = new QStackedWidget(window);
        for (const char *title : {"基本设置", "快捷键"}) {
            nav->addItem(QString::fromUtf8(title));
            // Made without a parent, because addWidget() hands the page to the stack, which then
            // owns it.
            auto *page = new QWidget;
            new QLabel(QString::fromUtf8(title), page);
            stack->addWidget(page);
        }
        // Choosing a row in the list is what turns the page, so a dump can walk through the pages
        // by moving the current row.
        QObject::connect(nav, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
        layout->addWidget(nav);
        layout->addWidget(stack);
        window->resize(400, 300);
        created = window;
        return window;
    }
    // Records the number and leaves the window alone, so a test may ask for a page that this
    // two-page window does not have.
    void selectPage(QWidget *, int page) override { selected = page; }
    void show(QWidget *window) override { window->show(); }

    QPointer<QWidget> created;
    int selected = -1;
};

class DpiDiagTest : public dvtest::TempEnvTest {
protected:
    // The cached data root is dropped once the temporary environment is in place, so that a path
    // from an earlier test is not used again. Diagnostics start last because they need the new
    // folder.
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        root_ = QString::fromStdString(env().dataHome() + "/Dovrel");
        initDiagnostics(root_);
    }
    // Undoes the set-up in reverse: the manager goes while the log is still open, and the
    // environment is restored at the end. The settings centre is not reset here, so a test that
    // sets one has to clear it itself.
    void TearDown() override
    {
        uninstallDpiManager();
        shutdownDiagnostics();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // The variable is set or cleared before the manager is installed, so a value inherited from
    // the shell does not decide the result.
    void startManager(bool diag)
    {
        if (diag) {
            env().setVar("DOVREL_DPI_DIAG", "1");
        } else {
            env().unsetVar("DOVREL_DPI_DIAG");
        }
        installDpiManager();
    }
    // Flushes first, since lines may still be waiting to be written. The whole log is returned
    // each time, so a polling caller also sees the older lines.
    std::string dpiLog()
    {
        flushDiagLog();
        return dvtest::readFile(root_.toStdString() + "/diag/dpi.log");
    }
    static bool has(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

    QString root_;
};

TEST_F(DpiDiagTest, WithoutASettingsCentreTheTestSaysSo)
{
    // Relies on no settings centre being registered, which is why the tests that register one put
    // nullptr back at their end.
    startManager(true);
    runDpiTestHotkey(kDpiKeySettings);
    EXPECT_TRUE(has(dpiLog(), "TEST settings: not available in this build"));
}

TEST_F(DpiDiagTest, OpensTheSettingsCentreAndDumpsEveryPage)
{
    startManager(true);
    DpiFakeSettingsCenter center;
    setSettingsCenter(&center);
    runDpiTestHotkey(kDpiKeySettings);
    // The window has to exist as soon as the hotkey call returns. The page dumps come later from
    // the event loop, so the next check waits for the line that ends them.
    ASSERT_TRUE(center.created);
    EXPECT_TRUE(center.created->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return has(dpiLog(), "TEST settings pages png dir="); }, 60000)) << dpiLog();
    const std::string log = dpiLog();
    EXPECT_TRUE(has(log, "TEST settings open cursor=")) << log;
    EXPECT_TRUE(has(log, "TEST settings geo=")) << log;
    EXPECT_TRUE(has(log, " scale=1.5 ")) << log;
    EXPECT_TRUE(has(log, "  S-CHILD QListWidget name=navList")) << log;
    EXPECT_TRUE(has(log, "TEST settings page[1] 快捷键 ")) << log;
    EXPECT_TRUE(has(log, "  S-PAGE[1] QLabel name= text=快捷键 ")) << log;
    EXPECT_TRUE(has(log, "TEST settings left open for external close test")) << log;
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/settings_diag_1_50.png")));
    // The suffix is the page index counted from zero: _p1 belongs to the second page, the same one
    // as page[1] in the log.
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/settings_diag_1_50_p1.png")));
    // The settings centre stays open, back on its first row.
    EXPECT_TRUE(center.created->isVisible());
    EXPECT_EQ(center.created->findChild<QListWidget *>()->currentRow(), 0);
    // The centre does not own its window, so the test deletes it. The centre itself is a local
    // object and has to be unregistered before it goes out of scope.
    delete center.created;
    setSettingsCenter(nullptr);
}

TEST_F(DpiDiagTest, PageOpenerSelectsThePageAndShows)
{
    DpiFakeSettingsCenter center;
    setSettingsCenter(&center);
    QWidget *window = openSettingsPage(4);
    ASSERT_EQ(window, center.created.data());
    // 4 shows that the number is passed on unchanged, without being limited to the pages the
    // window has.
    EXPECT_EQ(center.selected, 4);
    EXPECT_TRUE(window->isVisible());
    delete window;
    setSettingsCenter(nullptr);
}

} // namespace

TEST_F(DpiDiagTest, WritesNothingWithTheSwitchOff)
{
    startManager(false);
    startDpiTestHotkeys();
    // A known key counts as handled even with the switch off. The result tells whether the key is
    // known, not whether something was written.
    EXPECT_TRUE(runDpiTestHotkey(kDpiKeyDump));
    EXPECT_TRUE(runDpiTestHotkey(kDpiKeyMoveDialog));
    EXPECT_TRUE(runDpiTestHotkey(kDpiKeyBoxToOther));
    EXPECT_FALSE(runDpiTestHotkey(12345));
    const std::string log = dpiLog();
    EXPECT_FALSE(has(log, "TEST")) << log;
    EXPECT_FALSE(has(log, "===== dump =====")) << log;
    EXPECT_FALSE(has(log, "测试热键")) << log;
}

TEST_F(DpiDiagTest, WritesTheTestLinesWithTheSwitchOn)
{
    startManager(true);
    startDpiTestHotkeys();
    runDpiTestHotkey(kDpiKeyDump);
    runDpiTestHotkey(kDpiKeyMoveDialog);
    runDpiTestHotkey(kDpiKeyBoxToOther);
    runDpiTestHotkey(kDpiKeyNoteToOther);
    const std::string log = dpiLog();
    EXPECT_TRUE(has(log, "测试热键 F11=")) << log;
    EXPECT_TRUE(has(log, " Q(测试菜单)=")) << log;
    EXPECT_TRUE(has(log, "===== dump =====")) << log;
    EXPECT_TRUE(has(log, "SCREEN ")) << log;
    // None of the windows to move exists in this test, so each move key has to log that it found
    // no target instead of staying silent.
    EXPECT_TRUE(has(log, "TEST move dialog: none")) << log;
    EXPECT_TRUE(has(log, "TEST move box: 没有盒子")) << log;
    EXPECT_TRUE(has(log, "TEST move DVNoteWindow: 没有这个窗口")) << log;
}

TEST_F(DpiDiagTest, LanguageSwitchDumpsTheTextsBeforeAndAfter)
{
    startManager(true);
    QWidget window;
    window.setObjectName(QStringLiteral("langWin"));
    window.setWindowTitle(QStringLiteral("语言"));
    // The label and the combo box are made before the filler, so their lines come before the limit
    // cuts the list off.
    auto *label = new QLabel(QStringLiteral("你好"), &window);
    label->setObjectName(QStringLiteral("hello"));
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("中文"), QStringLiteral("English")});
    combo->setCurrentIndex(1);
    // Texts past the 81 lines a window may log, in a hidden box: hidden
    // texts count, but add no widget line of their own, so that the dump
    // stays well inside the log's 200 lines per second even with a few
    // windows of the process open besides.
    auto *filler = new QWidget(&window);
    for (int i = 0; i < 90; ++i) {
        new QLabel(QStringLiteral("x%1").arg(i), filler);
    }
    filler->hide();
    window.show();

    CDataConfig *config = dataConfig();
    const int before = config->value(QStringLiteral("settings/display_lan"), 0).toInt();
    // Switches to whichever language is not set, so the test works from either starting value.
    const int after = before == LAN_CHINESE ? LAN_ENGLISH : LAN_CHINESE;
    ASSERT_TRUE(runDpiTestHotkey(kDpiKeyLanguage));
    std::string log = dpiLog();
    // The line break is part of the search text, so that lang=1 would not also match lang=10.
    const std::string begin = "LANG dump begin lang=" + std::to_string(before) + "\n";
    const std::string change = "LANG switch " + std::to_string(before) + " -> " + std::to_string(after) + "\n";
    ASSERT_TRUE(has(log, begin.c_str())) << log;
    EXPECT_LT(log.find(begin), log.find(change)) << log; // the dump comes first
    EXPECT_TRUE(has(log, "LANG W QWidget name=langWin title=语言 vis=1\n")) << log;
    EXPECT_TRUE(has(log, "LANG   C QLabel name=hello text=你好\n")) << log;
    // The current index comes first, then each item followed by a bar, the last one included.
    EXPECT_TRUE(has(log, "LANG   C QComboBox name= text=cur=1 中文|English|\n")) << log;
    EXPECT_TRUE(has(log, "LANG   ...\n")) << log; // 92 texts: 81 lines, then the mark
    EXPECT_TRUE(has(log, "LANG dump end\n")) << log;
    EXPECT_EQ(config->value(QStringLiteral("settings/display_lan")).toInt(), after);

    // The dump runs again once the language change had time to take effect.
    const std::string again = "LANG dump begin lang=" + std::to_string(after) + "\n";
    // Waits for the second dump by its new language number, which the first dump cannot have
    // written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return has(dpiLog(), again.c_str()); }, 60000));
    // Puts the old language back, as the hotkey stored the new one in the settings.
    config->SetDisplayLanguage(static_cast<LAN_ID>(before));
}

TEST_F(DpiDiagTest, TestDialogIsSnapshotLoggedAndClosed)
{
    startManager(true);
    // On the heap and deleted on close, so that the record's pointer turning null further down
    // proves the dialog was closed.
    auto *box = new QMessageBox(QMessageBox::Warning, "t", "text", QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    auto record = std::make_shared<DpiTestDialog>();
    record->dialog = box;
    // The name goes into both the picture's file name and the log line. The scale is written with
    // two decimals and an underscore: 1.0 becomes 1_00, 1.5 becomes 1_50.
    record->name = QStringLiteral("msgbox");
    dumpTestDialog(record);
    const QString png = dialogTestPngPath("msgbox", 1.0);
    EXPECT_EQ(png, root_ + "/dlgtest_msgbox_1_00.png");
    EXPECT_TRUE(QFileInfo(png).size() > 0);
    const std::string log = dpiLog();
    EXPECT_TRUE(has(log, "TEST msgbox geo=")) << log;
    EXPECT_TRUE(has(log, "saved=1")) << log;
    QTRY_VERIFY_WITH_TIMEOUT(record->dialog.isNull(), 60000);
    EXPECT_EQ(dialogTestPngPath("rename", 1.5), root_ + "/dlgtest_rename_1_50.png");

    // With DOVREL_DIAG_KEEP_DIALOGS the dialog stays open.
    env().setVar("DOVREL_DIAG_KEEP_DIALOGS", "1");
    QMessageBox kept;
    kept.show();
    record->dialog = &kept;
    dumpTestDialog(record);
    // Runs the event loop for a moment, because the closing happens after dumpTestDialog() has
    // returned and an immediate check could not notice it.
    QTest::qWait(50);
    EXPECT_TRUE(kept.isVisible());
}

TEST_F(DpiDiagTest, TestDialogsAreCentredOnTheChosenScreen)
{
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // One screen here: an index past either end clamps to it. (Text that is no
    // number goes to the cursor's screen, placed by the snapping code.)
    for (const char *value : {"7", "-3", "0"}) {
        SCOPED_TRACE(value);
        env().setVar("DOVREL_DIAG_SCREEN", value);
        QDialog dlg;
        dlg.resize(201, 101);
        placeTestDialog(&dlg, false);
        // Centred within a pixel (window frames and integer halves aside).
        const QPoint off = dlg.frameGeometry().center() - a.center();
        EXPECT_LE(std::abs(off.x()), 1);
        EXPECT_LE(std::abs(off.y()), 1);
    }
    // A null dialog has to be accepted and do nothing.
    placeTestDialog(nullptr, true);
}

TEST(ScaleLayoutMetricsTest, ScalesOnlyStyleDefaults)
{
    QWidget w;
    auto *outer = new QVBoxLayout(&w);
    auto *inner = new QHBoxLayout;
    auto *fixed = new QHBoxLayout;
    fixed->setSpacing(3);
    outer->addLayout(inner);
    outer->addLayout(fixed);
    QStyle *style = w.style();
    const int margin = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &w);
    const int vSpace = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &w);
    // With a margin of zero the scaled and unscaled values would be equal and the check below
    // would prove nothing.
    ASSERT_GT(margin, 0);
    scaleLayoutMetrics(1.5, &w);
    // Rounded to the nearest whole pixel, halves upwards: a style margin of 9 gives 13.5 and so
    // 14.
    EXPECT_EQ(outer->contentsMargins().left(), static_cast<int>(std::lround(margin * 1.5)));
    // Layouts without their own spacing get the scaled default only where
    // the style leaves it unset; an explicit spacing always stays.
    EXPECT_EQ(fixed->spacing(), 3);

    QWidget custom;
    auto *own = new QVBoxLayout(&custom);
    // Margins and spacing set by hand have to survive even a factor of 2, since they are not the
    // style's defaults.
    own->setContentsMargins(2, 2, 2, 2);
    own->setSpacing(4);
    scaleLayoutMetrics(2.0, &custom);
    EXPECT_EQ(own->contentsMargins(), QMargins(2, 2, 2, 2));
    EXPECT_EQ(own->spacing(), 4);

    QWidget formHost;
    auto *form = new QFormLayout(&formHost);
    const int formV = form->verticalSpacing();
    scaleLayoutMetrics(2.0, &formHost);
    // Checked only where the form takes its spacing straight from the style's metric. A spacing of
    // 6 would then become 12.
    if (formV == vSpace) {
        EXPECT_EQ(form->verticalSpacing(), 2 * vSpace);
    }
    scaleLayoutMetrics(2.0, nullptr);
}
