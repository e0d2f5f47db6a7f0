/*
 * Checks the diagnostic hotkey that opens the settings centre and records its pages, and the
 * function that opens the centre at a given page. A fake centre is plugged in through
 * setSettingsCenter(), and the results are read back from the log file and the PNG files under a
 * temporary data root. The dump goes on after the hotkey call returns, so the test polls the log
 * while the event loop runs.
 */
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/DpiTestHotkeys.h"
#include "dovrel/core/seams/SettingsCenterSeam.h"

#include "support/TestEnv.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A settings centre of two pages that records how it was used.
class DpiFakeSettingsCenter : public ISettingsCenter {
public:
    // Builds a new window on each call and remembers the latest in `created`. The caller has to
    // dispose of it: nothing here deletes it unless it is closed.
    QWidget *create() override
    {
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Stands in for a window already scaled to 150 %. The tests find this value again as
        // scale=1.5 in the log and as 1_50 in the PNG names.
        window->setProperty("dvdpi_scale", 1.5);
        auto *layout = new QHBoxLayout(window);
        auto *nav = new QListWidget(window);
        nav->setObjectName(QStringLiteral("navList"));
        auto *stack = new QStackedWidget(window);
        for (const char *title : {"基本设置", "快捷键"}) {
            nav->addItem(QString::fromUtf8(title));
            stack->addWidget(new QLabel(QString::fromUtf8(title)));
        }
        // Changing the row turns the page, so going through the rows of the list brings each page
        // into view.
        QObject::connect(nav, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
        layout->addWidget(nav);
        layout->addWidget(stack);
        window->resize(400, 300);
        created = window;
        return window;
    }
    // Only records the number and leaves the list alone, so a test may ask for a page that this
    // two-page window does not have.
    void selectPage(QWidget *, int page) override { selected = page; }
    void show(QWidget *window) override { window->show(); }

    // Becomes null when the window is destroyed, so the tests can tell whether it still exists.
    QPointer<QWidget> created;
    int selected = -1;
};

class DpiSettingsTestTest : public dvtest::TempEnvTest {
protected:
    // The data root is cached, so the cache is dropped once the temporary environment is in place;
    // otherwise files could go to a folder found earlier. The switch is set before installation,
    // since that is when it is read.
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        root_ = QString::fromStdString(env().dataHome() + "/Dovrel");
        initDiagnostics(root_);
        env().setVar("DOVREL_DPI_DIAG", "1");
        installDpiManager();
    }
    void TearDown() override
    {
        setSettingsCenter(nullptr);
        uninstallDpiManager();
        shutdownDiagnostics();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    // Flushes first, so that each poll sees what has been logged up to that moment.
    std::string dpiLog()
    {
        flushDiagLog();
        return dvtest::readFile(root_.toStdString() + "/diag/dpi.log");
    }
    static bool has(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

    QString root_;
};

// The fixture registers no centre, so the hotkey must report that and return. The line is there at
// once, without waiting.
TEST_F(DpiSettingsTestTest, WithoutASettingsCentreTheTestSaysSo)
{
    runDpiTestHotkey(kDpiKeySettings);
    EXPECT_TRUE(has(dpiLog(), "TEST settings: not available in this build"));
}

TEST_F(DpiSettingsTestTest, OpensTheSettingsCentreAndDumpsEveryPage)
{
    DpiFakeSettingsCenter center;
    setSettingsCenter(&center);
    runDpiTestHotkey(kDpiKeySettings);
    ASSERT_TRUE(center.created);
    EXPECT_TRUE(center.created->isVisible());
    // Opening happens within the hotkey call, but the pages are dumped later. The line with the
    // PNG directory serves as the sign that the dump is through, and the log is read once more for
    // the checks below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return has(dpiLog(), "TEST settings pages png dir="); }, 5000)) << dpiLog();
    const std::string log = dpiLog();
    EXPECT_TRUE(has(log, "TEST settings open cursor=")) << log;
    EXPECT_TRUE(has(log, "TEST settings geo=")) << log;
    EXPECT_TRUE(has(log, " scale=1.5 ")) << log;
    EXPECT_TRUE(has(log, "  S-CHILD QListWidget name=navList")) << log;
    // Page numbers start at 0, so page[1] and the _p1 file belong to the second page.
    EXPECT_TRUE(has(log, "TEST settings page[1] 快捷键 ")) << log;
    EXPECT_TRUE(has(log, "TEST settings left open for external close test")) << log;
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/settings_diag_1_50.png")));
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/settings_diag_1_50_p1.png")));
    // The settings centre stays open, back on its first row.
    EXPECT_TRUE(center.created->isVisible());
    EXPECT_EQ(center.created->findChild<QListWidget *>()->currentRow(), 0);
    // The hotkey test leaves the window open on purpose, so the test has to delete it.
    delete center.created;
}

TEST_F(DpiSettingsTestTest, PageOpenerSelectsThePageAndShows)
{
    DpiFakeSettingsCenter center;
    setSettingsCenter(&center);
    QWidget *window = openSettingsPage(4);
    ASSERT_EQ(window, center.created.data());
    EXPECT_EQ(center.selected, 4);
    EXPECT_TRUE(window->isVisible());
    delete window;
}

} // namespace
