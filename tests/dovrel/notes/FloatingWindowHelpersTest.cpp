/*
 * Checks how note windows pick a resize edge and its cursor, how a widget is judged to be on the
 * desktop layer, and how dialogs opened from there are sized, placed and parented. The edge and
 * cursor cases are plain tables of input and expected result. The dialog cases run real modal
 * dialogs whose calls block in a nested event loop, so a timer is queued before each call to
 * inspect and close the dialog from inside that loop. What it saw lands in locals that the test
 * compares after the call returns. A fixture swaps in a fake monitor source around those tests.
 */
#include "NotesTestEnv.h"

#include "dovrel/notes/DesktopLayerDialogs.h"
#include "dovrel/notes/FloatingWindowHelpers.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `check` on the modal widget once the nested event loop shows it.
void onModal(std::function<void(QWidget *)> check)
{
    // Must be queued before the blocking dialog call, since nothing after that call runs until the
    // dialog closes. The callable is captured by copy because the parameter is gone by the time
    // the timer fires.
    QTimer::singleShot(0, [check]() {
        QWidget *modal = QApplication::activeModalWidget();
        // Runs even when no modal widget came up, so a check has to cope with null itself.
        check(modal);
        if (modal) {
            if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                if (dialog->isVisible()) {
                    // Ends the nested loop with the Rejected result, which lets the blocked call
                    // in the test return.
                    dialog->reject();
                }
            }
        }
    });
}

TEST(ResizeEdgeTest, NoteWindowHitTable)
{
    // Edge codes as the table shows them: 0 top, 1 bottom, 2 left, 3 right, 4 top left, 5 top
    // right, 6 bottom left, 7 bottom right, 8 no edge.
    struct Case {
        int x, y;
        double scale;
        bool locked, collapsed;
        int edge;
    };
    const QSize note(340, 240);
    // The grab band grows with the scale. At 1, x = 3 hits the left edge and x = 7 misses; at 1.5,
    // x = 9 still hits and x = 10 misses. The right side mirrors this: the last column is 339, so
    // 330 is 9 away and hits, while 329 is 10 away and misses.
    const Case cases[] = {
        {0, 0, 1, false, false, 4},      {339, 0, 1, false, false, 5},    {0, 239, 1, false, false, 6},
        {339, 239, 1, false, false, 7},  {170, 3, 1, false, false, 0},    {170, 236, 1, false, false, 1},
        {3, 120, 1, false, false, 2},    {336, 120, 1, false, false, 3},  {170, 120, 1, false, false, 8},
        {7, 120, 1, false, false, 8},    {9, 120, 1.5, false, false, 2},  {10, 120, 1.5, false, false, 8},
        {330, 120, 1.5, false, false, 3}, {329, 120, 1.5, false, false, 8},
        // Collapsed: only the sides, never top, bottom or corners.
        {0, 0, 1, false, true, 2},       {339, 239, 1, false, true, 3},   {170, 0, 1, false, true, 8},
        {170, 239, 1, false, true, 8},
        // Locked: nothing anywhere.
        {0, 0, 1, true, false, 8},       {3, 120, 1, true, true, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hitTestResizeEdge(QPoint(c.x, c.y), note, c.scale, c.locked, c.collapsed), c.edge)
            << c.x << "," << c.y << " scale " << c.scale << " locked " << c.locked << " collapsed " << c.collapsed;
    }
    // Narrower than two bands: near left wins.
    EXPECT_EQ(hitTestResizeEdge(QPoint(5, 120), QSize(10, 240), 1, false, false), 2);
}

TEST(ResizeEdgeTest, CursorPerEdge)
{
    QWidget w;
    // Opposite corners share a diagonal cursor, 4 with 7 and 5 with 6. Codes outside the edges,
    // even negative ones, give the arrow.
    const std::pair<int, Qt::CursorShape> cases[] = {
        {0, Qt::SizeVerCursor},   {1, Qt::SizeVerCursor},   {2, Qt::SizeHorCursor}, {3, Qt::SizeHorCursor},
        {4, Qt::SizeFDiagCursor}, {7, Qt::SizeFDiagCursor}, {5, Qt::SizeBDiagCursor}, {6, Qt::SizeBDiagCursor},
        {8, Qt::ArrowCursor},     {9, Qt::ArrowCursor},     {-1, Qt::ArrowCursor},
    };
    for (const auto &c : cases) {
        // Reset to a shape no row expects; otherwise a row expecting the same shape as the one
        // before it would pass even if the helper did nothing.
        w.setCursor(Qt::WaitCursor);
        setEdgeCursor(&w, c.first);
        EXPECT_EQ(w.cursor().shape(), c.second) << c.first;
    }
    setEdgeCursor(nullptr, 0); // no crash
}

TEST(DesktopLayerTest, ParentRuleFollowsTheMarkedWindow)
{
    QWidget layer;
    layer.setProperty("dvDesktopLayer", true);
    // Declared after its parent so that it is destroyed first; a parent destroyed earlier would
    // try to delete this stack object.
    QWidget child(&layer);
    QWidget grandChild(&child);
    QWidget plain;
    QWidget plainChild(&plain);
    EXPECT_TRUE(isOnDesktopLayer(&layer));
    EXPECT_TRUE(isOnDesktopLayer(&grandChild));
    EXPECT_FALSE(isOnDesktopLayer(&plainChild));
    EXPECT_FALSE(isOnDesktopLayer(nullptr));
    // A marked hub inside an unmarked host window still counts.
    QWidget host;
    // The mark counts for the marked widget and what lies below it, so the note qualifies through
    // the hub while the host above it does not.
    QWidget hub(&host);
    hub.setProperty("dvDesktopLayer", true);
    QWidget note(&hub);
    EXPECT_TRUE(isOnDesktopLayer(&note));
    EXPECT_FALSE(isOnDesktopLayer(&host));
}

// Gives the dialog tests a known monitor, so that placement does not depend on the machine's real
// screens.
class DesktopDialogTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        platform::MonitorInfo m = platform::FakeMonitorSource::standardMonitor();
        source.setMonitors({m}, false);
        platform::MonitorSource::setInstance(&source);
        // The screen list is a shared instance, so it is refreshed after each change of source,
        // here and in TearDown.
        ScreenList::instance().refresh();
    }
    void TearDown() override
    {
        // Unregisters the source while it still exists; the registered pointer refers to a member
        // that dies with the fixture.
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        TempEnvTest::TearDown();
    }
    platform::FakeMonitorSource source;
};

TEST_F(DesktopDialogTest, FileDialogFromTheLayerIsLargeAndCentredOverTheNote)
{
    QWidget layer;
    layer.setProperty("dvDesktopLayer", true);
    layer.setGeometry(500, 300, 340, 240);
    layer.show();

    QFileDialog dialog(nullptr, QStringLiteral("t"));
    QRect seen;
    bool nonNative = false;
    onModal([&](QWidget *modal) {
        // A failing assertion leaves only this lambda; onModal still rejects the dialog
        // afterwards, so the test does not hang.
        ASSERT_EQ(modal, &dialog);
        seen = dialog.geometry();
        nonNative = dialog.testOption(QFileDialog::DontUseNativeDialog);
    });
    EXPECT_EQ(execDialogFromDesktopLayer(&dialog, &layer), int(QDialog::Rejected));
    EXPECT_TRUE(nonNative);
    EXPECT_GE(seen.width(), 820);
    EXPECT_GE(seen.height(), 560);
    // One pixel of slack covers integer halving. The layer spans x 500 to 839, centre 669; a
    // dialog 820 wide starting at 259 ends at 1078 and has its centre at 668.
    EXPECT_LE(std::abs(seen.center().x() - layer.geometry().center().x()), 1);
    EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(seen)) << seen.x() << "," << seen.y();
    // A null dialog gives 0, the same value as Rejected, so a caller sees it as cancelled.
    EXPECT_EQ(execDialogFromDesktopLayer(nullptr, &layer), 0);
}

TEST_F(DesktopDialogTest, SaveDialogGivesTheChosenPathOrNothing)
{
    QWidget layer;
    layer.setProperty("dvDesktopLayer", true);
    layer.show();
    const QString dir = QString::fromStdString(env().root());

    // Starts as a non-null value, and falls back to it when no modal is found, so the null
    // expected below can only come from a real dialog without a parent.
    QWidget *parentSeen = &layer;
    onModal([&](QWidget *modal) { parentSeen = modal ? modal->parentWidget() : &layer; });
    EXPECT_TRUE(getSaveFileNameFromDesktopLayer(&layer, QStringLiteral("导出"), dir, QStringLiteral("*.txt")).isEmpty());
    EXPECT_EQ(parentSeen, nullptr);

    const QString target = dir + QStringLiteral("/note.txt");
    // Does not use onModal, which would reject the dialog; this one has to be accepted to yield a
    // path.
    QTimer::singleShot(0, [&]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(target);
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(getSaveFileNameFromDesktopLayer(&layer, QStringLiteral("导出"), dir, QStringLiteral("*.txt")), target);

    // Off the layer the caller's window is the parent.
    QWidget plain;
    plain.show();
    // The fallback is null this time, because the expected parent is now the plain window.
    onModal([&](QWidget *modal) { parentSeen = modal ? modal->parentWidget() : nullptr; });
    getSaveFileNameFromDesktopLayer(&plain, QStringLiteral("导出"), dir, QString());
    EXPECT_EQ(parentSeen, &plain);
}

TEST_F(DesktopDialogTest, WarningBoxIsTitledWithTheProductAndHasNoParent)
{
    QWidget plain;
    plain.show();
    // The first pass has no opener and expects a box without parent; the second opens from a
    // window off the desktop layer, which then becomes the parent.
    for (int from = 0; from < 2; ++from) {
        QString title;
        QString text;
        // Preset to the window so that null on the first pass proves the lambda ran; the empty
        // title and text serve the same purpose on both passes.
        QWidget *parent = &plain;
        onModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            parent = box->parentWidget();
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        });
        if (from == 0) {
            showWarningBox(nullptr, QStringLiteral("写入失败"));
            EXPECT_EQ(parent, nullptr);
        } else {
            showWarningBox(&plain, QStringLiteral("写入失败"));
            EXPECT_EQ(parent, &plain);
        }
        EXPECT_EQ(title, QStringLiteral("Dovrel"));
        EXPECT_EQ(text, QStringLiteral("写入失败"));
    }
}

} // namespace
