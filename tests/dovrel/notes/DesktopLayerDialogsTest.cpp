// The dialog helpers of the desktop layer with real dialogs, answered by the
// test helper.
#include "dovrel/notes/DesktopLayerDialogs.h"

#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QVariant>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(DesktopLayerDialogsTest, WarningBoxIsAModalBoxWithoutParentTitledWithTheProduct)
{
    QPointer<QWidget> seen;
    dvtest::ModalAnswerer answerer(
        [&seen](QWidget *w) {
            seen = w;
            dvtest::ModalAnswerer::acceptDialog()(w);
        },
        dvtest::ModalAnswerer::closeMenu());
    QWidget window;
    showWarningBox(&window, QStringLiteral("出错了"));
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTitles()[0], QStringLiteral("Dovrel"));
    EXPECT_EQ(answerer.dialogTexts()[0], QStringLiteral("出错了"));
}

TEST(DesktopLayerDialogsTest, DialogFromTheDesktopLayerIsEnlargedAndPlacedOverItsAnchor)
{
    QWidget layer;
    layer.setProperty("dvDesktopLayer", true);
    layer.setGeometry(0, 0, 1000, 700);
    QWidget anchor(&layer);
    anchor.setGeometry(100, 100, 50, 50);
    layer.show();
    EXPECT_TRUE(isOnDesktopLayer(&anchor));
    EXPECT_FALSE(isOnDesktopLayer(nullptr));

    {
        QFileDialog dialog;
        dialog.resize(300, 200);
        QSize shownSize;
        dvtest::ModalAnswerer answerer(
            [&shownSize](QWidget *w) {
                shownSize = w->size();
                dvtest::ModalAnswerer::rejectDialog()(w);
            },
            dvtest::ModalAnswerer::closeMenu());
        EXPECT_EQ(execDialogFromDesktopLayer(&dialog, &anchor), 0);
        EXPECT_EQ(answerer.dialogCount(), 1) << "modal from its first show";
        EXPECT_GE(shownSize.width(), 820);
        EXPECT_GE(shownSize.height(), 560);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(execDialogFromDesktopLayer(nullptr, &anchor), 0);
    }

    // Elsewhere the dialog keeps its size and is only run.
    QWidget plain;
    QDialog small;
    small.resize(200, 100);
    dvtest::ModalAnswerer accepting;
    EXPECT_EQ(execDialogFromDesktopLayer(&small, &plain), 1);
    EXPECT_EQ(small.size(), QSize(200, 100));
}

} // namespace
