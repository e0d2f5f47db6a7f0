/*
 * Checks how dialogs, menus and popups are scaled, placed and logged on two fake monitors with
 * different DPI. Tests that need the DPI manager call install() after the fixture has set up
 * monitors and diagnostics, then show real Qt widgets. Results are read from the widgets' fonts,
 * geometry and dynamic properties, and from the recorded diagnostic lines. Durations in those
 * lines come from a fake clock that the tests advance by hand, while the event loop and its timers
 * run in real time.
 */
#include "dovrel/core/screens/StandardDialogFilter.h"

#include "FakeScreens.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"

#include <QDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using screentest::diagTexts;
using screentest::diagTextsStartingWith;
using screentest::primary96;
using screentest::right144;

namespace {

// Wall time in milliseconds, kept in a global because fakeWallNow is a plain function without
// access to the fixture. It is not reset between tests, so they should rely on differences only.
qint64 g_wallNow = 1700000000000;
qint64 fakeWallNow()
{
    return g_wallNow;
}

// Q_OBJECT gives the class a meta-object of its own, so its reported class name differs from
// QMessageBox. It also makes the .moc include at the end of the file necessary.
class OwnBox : public QMessageBox {
    Q_OBJECT
};

// Monitors: (0,0) 1920 x 1080 at 96 DPI, (1920,0) 1280 x 720 at 144 DPI.
class StandardDialogFilterTest : public screentest::FakeScreensTest {
protected:
    void SetUp() override
    {
        FakeScreensTest::SetUp();
        setScreens({primary96(), right144()});
        initDiagnostics(QString::fromStdString(env().root() + "/Dovrel"));
        setDiagClock(&fakeWallNow);
    }
    // Puts back the process-wide state so it cannot leak into the next test, such as the 30 ms
    // delay set by DialogTimingLines. The manager goes first, while diagnostics are still running.
    // This also runs after tests that never called install().
    void TearDown() override
    {
        uninstallDpiManager();
        setDialogStillOpenDelay(3000);
        setDiagClock(nullptr);
        shutdownDiagnostics();
        FakeScreensTest::TearDown();
    }
    void install(bool diag)
    {
        // Set before the manager is installed, so the variable is already there when it starts.
        if (diag) {
            env().setVar("DOVREL_DPI_DIAG", "1");
        }
        installDpiManager();
    }
    static std::unique_ptr<QWidget> parentWindow(const QRect &geo)
    {
        // Frameless, so the geometry given is the whole window and centres can be calculated
        // exactly.
        auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        w->setGeometry(geo);
        w->show();
        return w;
    }
    template <class Box> static Box *box(QWidget *parent)
    {
        auto *b = new Box();
        // The flags are passed on because setParent(parent) alone would reset them and embed the
        // box in its parent instead of keeping it a window. The parent then owns the box.
        b->setParent(parent, b->windowFlags());
        b->setText(QStringLiteral("文件已存在"));
        QFont font = b->font();
        // A fixed pixel size gives the scaling a known base: 12 x 1.5 = 18.
        font.setPixelSize(12);
        b->setFont(font);
        return b;
    }
};

TEST_F(StandardDialogFilterTest, MessageBoxIsCentredOverItsParentWithAScaledFont)
{
    install(true);
    auto parent = parentWindow(QRect(2000, 100, 800, 600)); // on the 144 DPI monitor
    QMessageBox *b = box<QMessageBox>(parent.get());
    b->show();
    EXPECT_EQ(b->font().pixelSize(), 18);
    EXPECT_EQ(b->property("dvdpi_std_dialog_basepx").toInt(), 12);
    EXPECT_EQ(b->property("dvdpi_std_dialog_scale").toDouble(), 1.5);
    // Placed around the parent's centre (2399, 399) at the size it had then
    // (the box settles its own size afterwards).
    const auto placed = diagTextsStartingWith(DiagCategory::Dpi, "STD-DLG place QMessageBox ");
    ASSERT_EQ(placed.size(), 1u);
    const QString line = QString::fromStdString(placed[0]);
    // The size at placing time is read back from the end of the log line. The expected corner
    // follows from QRect's inclusive edges: a width of 300 would give 2399 - 149 = 2250.
    const QStringList size = line.section(QLatin1Char(' '), -1).split(QLatin1Char('x'));
    ASSERT_EQ(size.size(), 2);
    const QRect expected(2399 - (size[0].toInt() - 1) / 2, 399 - (size[1].toInt() - 1) / 2, size[0].toInt(),
                         size[1].toInt());
    EXPECT_TRUE(line.endsWith(QStringLiteral(" -> ") + formatRectDiag(expected))) << placed[0];
    EXPECT_EQ(b->geometry().left(), expected.left());

    // A subclass is none of the standard dialogs.
    OwnBox *own = box<OwnBox>(parent.get());
    own->show();
    EXPECT_EQ(own->font().pixelSize(), 12);
    EXPECT_FALSE(own->property("dvdpi_std_dialog_scale").isValid());
    EXPECT_TRUE(isStandardDialog(b));
    EXPECT_FALSE(isStandardDialog(own));
    EXPECT_FALSE(isStandardDialog(parent.get()));
}

// An explicit move before show wins over centring, but the font is still scaled. It follows the
// monitor the box is on (144 DPI), not that of its parent (96 DPI).
TEST_F(StandardDialogFilterTest, DialogMovedBeforeShowKeepsItsPlace)
{
    install(false);
    auto parent = parentWindow(QRect(100, 100, 800, 600));
    QMessageBox *b = box<QMessageBox>(parent.get());
    b->move(2100, 50);
    b->show();
    EXPECT_EQ(b->pos(), QPoint(2100, 50));
    EXPECT_EQ(b->font().pixelSize(), 18);
}

TEST_F(StandardDialogFilterTest, DraggedToAnotherMonitorRescalesOnlyThen)
{
    install(false);
    auto parent = parentWindow(QRect(100, 100, 800, 600));
    QMessageBox *b = box<QMessageBox>(parent.get());
    b->show();
    EXPECT_EQ(b->font().pixelSize(), 12);

    // 13 px marks the font: a needless rescale on the same monitor would overwrite it. After the
    // change of monitor the result is 18, calculated from the recorded base of 12 and not from the
    // current 13.
    QFont marked = b->font();
    marked.setPixelSize(13);
    b->setFont(marked);
    b->move(b->pos() + QPoint(30, 30)); // same monitor: nothing changes
    EXPECT_EQ(b->font().pixelSize(), 13);

    b->move(2100, 100);
    EXPECT_EQ(b->font().pixelSize(), 18);
    EXPECT_EQ(b->property("dvdpi_std_dialog_scale").toDouble(), 1.5);
}

TEST_F(StandardDialogFilterTest, MenuFontFollowsTheCursorMonitor)
{
    install(true);
    // Stands in for the cursor position, so the menu gets the 144 DPI scale wherever the real
    // cursor is.
    env().setVar("DOVREL_DIAG_POINT", "2100,100");
    QMenu menu;
    menu.addAction(QStringLiteral("打开"));
    menu.popup(QPoint(2100, 100));
    EXPECT_EQ(menu.font().pixelSize(), 20); // 13 x 1.5 = 19.5
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !diagTextsStartingWith(DiagCategory::Dpi, "MENU after adjust=").empty(); }, 60000));
    menu.hide();
    menu.popup(QPoint(2100, 100)); // already 20 px: no second line
    // Runs the event loop for a moment so that a delayed second line would have time to show up
    // before counting.
    QTest::qWait(20);
    EXPECT_EQ(diagTextsStartingWith(DiagCategory::Dpi, "MENU scale=1.50 pixel=20 fontPx=20 ").size(), 1u);
    menu.hide();
}

TEST_F(StandardDialogFilterTest, DialogTimingLines)
{
    install(false);
    // This delay is real time, unlike the ms values in the log. The quick dialog closes before the
    // event loop runs, so it gets no still-open line.
    setDialogStillOpenDelay(30);
    {
        QDialog quick;
        quick.setWindowTitle(QStringLiteral("Quick"));
        quick.setGeometry(10, 20, 300, 200);
        quick.show();
        g_wallNow += 1200;
        quick.hide();
    }
    auto parent = parentWindow(QRect(100, 100, 800, 600));
    // Declared after its parent, so it is destroyed first; otherwise the parent would try to
    // delete an object on the stack.
    QDialog slow(parent.get());
    slow.setGeometry(400, 300, 200, 100);
    // 60 characters, to show that titles are cut to 48 in the log.
    slow.setWindowTitle(QString(60, QLatin1Char('t')));
    slow.setWindowModality(Qt::ApplicationModal);
    slow.show();
    // Advanced before the event loop runs, so the still-open line reports 3000 ms although only
    // the short real delay has passed.
    g_wallNow += 3000;
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !diagTextsStartingWith(DiagCategory::Dialog, "[dialog] still-open ").empty(); }, 60000));

    const std::string t48(48, 't');
    const auto lines = diagTexts(DiagCategory::Dialog);
    const std::vector<std::string> expected = {
        "[dialog] open cls=QDialog title='Quick' parent=null geo=(10,20)-(309,219) 300x200 modal=0",
        "[dialog] close cls=QDialog title='Quick' ms=1200",
        "[dialog] open cls=QDialog title='" + t48 + "' parent=QWidget geo=(400,300)-(599,399) 200x100 modal=1",
        "[dialog] still-open cls=QDialog title='" + t48 + "' ms=3000 modal-widget=1",
    };
    EXPECT_EQ(lines, expected);
    g_wallNow += 5;
    slow.hide();
    EXPECT_EQ(diagTexts(DiagCategory::Dialog).back(), "[dialog] close cls=QDialog title='" + t48 + "' ms=3005");
}

TEST_F(StandardDialogFilterTest, PopupPlacement)
{
    // No anchor: centred on the work area, and a popup larger than it ends at its right and bottom edges.
    QWidget big(nullptr, Qt::FramelessWindowHint);
    big.resize(2500, 1200);
    showPopupNearWidget(&big, nullptr, false);
    // Centring would give x = 959 - 1249 = -290, which runs past the right edge, so the popup is
    // pushed left to -580.
    EXPECT_EQ(big.geometry(), QRect(1919 - 2499, 1039 - 1199, 2500, 1200));
    EXPECT_TRUE(big.isVisible());

    auto anchor = parentWindow(QRect(2000, 600, 200, 100)); // near the bottom of the right monitor
    QWidget popup(nullptr, Qt::FramelessWindowHint);
    popup.resize(301, 201);
    showPopupNearWidget(&popup, anchor.get(), false);
    // Centred horizontally on the anchor (2099). The anchor ends at y = 699, so a 201 px high
    // popup does not fit below it and is pushed up to end at the last row, 719.
    EXPECT_EQ(popup.geometry(), QRect(2099 - 150, 719 - 200, 301, 201));

    anchor->hide(); // a hidden anchor does not count
    showPopupNearWidget(&popup, anchor.get(), false);
    // (959, 519) is the centre of the primary work area, although the hidden anchor is on the
    // right monitor. The popup is still visible from the first call, so this covers moving a shown
    // one too.
    EXPECT_EQ(popup.geometry(), QRect(959 - 150, 519 - 100, 301, 201));
    // A null popup must be tolerated.
    showPopupNearWidget(nullptr, anchor.get(), true);
}

} // namespace

#include "StandardDialogFilterTest.moc"
