// The dialog helpers of the desktop layer with real dialogs, answered by the
// test helper.
#include "dovrel/notes/DesktopLayerDialogs.h"

#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "../desktop/TestShots.h"

#include <QDialog>
#include <QFileInfo>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QVariant>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every test starts without a folder chosen before.
const bool foldersForgotten = dvtest::addProcessStateReset(&forgetUserFilesFolders);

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

// What a save dialog looked like when it came up, and the file it was
// answered with.
struct SeenDialog {
    QString directory;
    Qt::WindowFlags flags;
    QRect frame;
    bool parentless = false;
};

dvtest::ModalAnswerer::Answer answerSaveWith(const QString &path, SeenDialog *seen)
{
    return [path, seen](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        seen->directory = dialog->directory().absolutePath();
        seen->flags = dialog->windowFlags();
        seen->frame = dialog->geometry();
        seen->parentless = dialog->parentWidget() == nullptr;
        dvtest::saveTestShot(dialog->grab().toImage(), QStringLiteral("export-dialog-from-desktop-layer"));
        dialog->setDirectory(QFileInfo(path).absolutePath());
        if (QWidget *focused = dialog->focusWidget()) {
            focused->clearFocus();
        }
        dialog->selectFile(QFileInfo(path).fileName());
        static_cast<QDialog *>(dialog)->accept();
    };
}

// The export dialogs of the desktop layer start in the user's documents (else
// the home folder), later where the user went last; never in the program's
// own folder. They are framed windows of their own, centred on the window
// that opened them.
TEST(DesktopLayerDialogsTest, SaveDialogsStartInTheUsersFoldersFramedAndCentredOnTheOpener)
{
    dvtest::TestEnv env;
    const QString home = QString::fromStdString(env.home());
    QWidget layer;
    layer.setProperty("dvDesktopLayer", true);
    layer.setGeometry(0, 0, 1200, 760);
    QWidget opener(&layer);
    opener.setGeometry(250, 150, 300, 300);
    layer.show();
    const QPoint openerCentre = opener.mapToGlobal(opener.rect().center());

    // No documents folder set up: the home folder.
    const QString elsewhere = home + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    SeenDialog seen;
    {
        dvtest::ModalAnswerer answerer(answerSaveWith(elsewhere + QStringLiteral("/a.txt"), &seen),
                                       dvtest::ModalAnswerer::closeMenu());
        EXPECT_EQ(getSaveFileNameFromDesktopLayer(&opener, QStringLiteral("导出"), QString(), QStringLiteral("*.txt")),
                  elsewhere + QStringLiteral("/a.txt"));
    }
    EXPECT_EQ(seen.directory, home);
    EXPECT_NE(seen.directory, QDir::currentPath());
    EXPECT_TRUE(seen.parentless);
    EXPECT_FALSE(seen.flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
    EXPECT_EQ((seen.flags & Qt::WindowType_Mask), Qt::Dialog);
    // Centred on its opener as far as the screen lets it (the test's screen
    // is narrower than the dialog).
    EXPECT_TRUE(seen.frame.contains(openerCentre));
    EXPECT_LE(std::abs(seen.frame.center().y() - openerCentre.y()), 2)
        << openerCentre.x() << "," << openerCentre.y() << " " << seen.frame.x() << "," << seen.frame.y() << " "
        << seen.frame.width() << "x" << seen.frame.height();

    // The next one starts where the user went.
    {
        dvtest::ModalAnswerer answerer(answerSaveWith(elsewhere + QStringLiteral("/b.txt"), &seen),
                                       dvtest::ModalAnswerer::closeMenu());
        getSaveFileNameFromDesktopLayer(&opener, QStringLiteral("导出"), QString(), QStringLiteral("*.txt"));
    }
    EXPECT_EQ(seen.directory, elsewhere);

    // That folder gone, the documents folder of user-dirs.dirs.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Dokumente")));
    ASSERT_TRUE(dvtest::writeFile(env.configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    const QString documents = home + QStringLiteral("/Dokumente");
    {
        dvtest::ModalAnswerer answerer(answerSaveWith(documents + QStringLiteral("/c.txt"), &seen),
                                       dvtest::ModalAnswerer::closeMenu());
        getSaveFileNameFromDesktopLayer(&opener, QStringLiteral("导出"), QString(), QStringLiteral("*.txt"));
    }
    EXPECT_EQ(seen.directory, documents);
}

} // namespace
